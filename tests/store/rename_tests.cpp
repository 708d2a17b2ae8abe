// Renaming a listed note: it gets the new title's file (keeping its kind of
// name), folders in the title are made, and a rename never replaces a file:
// not a note of that name, not a folder, not a file that turns up meanwhile.
#include "workfolder.h"

#include <map>

namespace storetest {
namespace {

using notestore::Error;
using Reason = notestore::Error::Reason;

// Every file under data/ with its bytes ('/' as the separator).
std::map<std::string, std::string> filesUnderData()
{
    std::map<std::string, std::string> files;
    if (!fs::exists("data"))
        return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator("data"))
        if (entry.is_regular_file()) {
            std::string relative = utf8(fs::relative(entry.path(), "data"));
            std::replace(relative.begin(), relative.end(), '\\', '/');
            files[relative] = readBytes(utf8(entry.path()));
        }
    return files;
}

struct RenameCase : NamedCase {
    std::map<std::string, std::string> before; // under data/
    std::string file; // the one renamed, under data/
    std::string title; // its new title ('/' for the separator)
    std::optional<Reason> refused; // nothing: the rename goes through
    std::string renamed; // its file afterwards, under data/ (when not refused)
};

class Rename : public WorkFolderWith<RenameCase> { };

TEST_P(Rename, GivesTheNewNameOrChangesNothing)
{
    const RenameCase& c = GetParam();
    makeFolders("data");
    for (const auto& [name, bytes] : c.before) {
        makeFolders(utf8(u8path("data/" + name).parent_path()));
        writeBytes("data/" + name, bytes);
    }
    const notestore::FoundPath file(prefix + native(c.file));
    if (c.refused) {
        EXPECT_EQ(reasonOf([&] { notestore::rename(prefix, file, native(c.title)); }), *c.refused);
        EXPECT_EQ(filesUnderData(), c.before) << "nothing changed";
        return;
    }
    const notestore::FoundPath renamed = notestore::rename(prefix, file, native(c.title));
    EXPECT_EQ(renamed.path, prefix + native(c.renamed));
    std::map<std::string, std::string> expected = c.before;
    const std::string bytes = expected.at(c.file);
    expected.erase(c.file);
    expected[c.renamed] = bytes;
    EXPECT_EQ(filesUnderData(), expected);
    const std::vector<std::string> listed = notestore::list(prefix);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), renamed.path), 1) << "listed once, under its new name";
}

const std::map<std::string, std::string> twoNotes{{"boodschappen.txt", "melk\r\n"}, {"werk.txt", "plan\r\n"}};

INSTANTIATE_TEST_SUITE_P(
    Everywhere, Rename,
    ::testing::Values(
        RenameCase{{"NewTitle"}, twoNotes, "boodschappen.txt", "lijst", {}, "lijst.txt"},
        RenameCase{{"ChangeOfCase"}, twoNotes, "boodschappen.txt", "Boodschappen", {}, "Boodschappen.txt"},
        RenameCase{{"SameTitle"}, twoNotes, "werk.txt", "werk", {}, "werk.txt"},
        RenameCase{{"IntoANewSubfolder"}, twoNotes, "werk.txt", "archief/2026/werk", {}, "archief/2026/werk.txt"},
        RenameCase{{"OutOfASubfolder"}, {{"oud/lijst.txt", "a\r\n"}}, "oud/lijst.txt", "lijst", {}, "lijst.txt"},
        RenameCase{{"OtherExtensionKept"}, {{"foto.jpg", "\xff\xd8"}}, "foto.jpg", "vakantie", {}, "vakantie.jpg"},
        RenameCase{{"OtherExtensionTyped"}, {{"foto.jpg", "\xff\xd8"}}, "foto.jpg", "vakantie.jpg", {}, "vakantie.jpg"},
        RenameCase{{"NoExtension"}, {{"LEESMIJ", "x"}}, "LEESMIJ", "lees mij", {}, "lees mij"},
        RenameCase{{"TxtNoteWithDots"}, {{"a.txt.txt", "x"}}, "a.txt.txt", "b.txt", {}, "b.txt.txt"},
        RenameCase{{"ATaken"}, twoNotes, "boodschappen.txt", "werk", Reason::AlreadyExists, {}},
        RenameCase{{"AFolderHasTheName"},
                   {{"a.txt", "a"}, {"b.txt/binnen.txt", "b"}},
                   "a.txt",
                   "b",
                   Reason::AlreadyExists,
                   {}},
        RenameCase{{"LeavesTheDataFolder"}, twoNotes, "werk.txt", "../werk", Reason::RefusedName, {}},
        RenameCase{{"LineBreakInTitle"}, twoNotes, "werk.txt", "we\nrk", Reason::RefusedName, {}},
        RenameCase{{"Gone"}, twoNotes, "weg.txt", "ergens", Reason::NotFound, {}}),
    CaseName());

#ifndef _WIN32
// Two names that differ in case only are two notes here: neither replaces the other.
INSTANTIATE_TEST_SUITE_P(
    CaseSensitive, Rename,
    ::testing::Values(RenameCase{
        {"CaseTwinTaken"}, {{"a.txt", "klein"}, {"A.txt", "groot"}}, "a.txt", "A", Reason::AlreadyExists, {}}));
#else
// Windows ignores case: another note that differs in case is the same name.
INSTANTIATE_TEST_SUITE_P(
    CaseInsensitive, Rename,
    ::testing::Values(
        RenameCase{{"TakenInOtherCase"}, twoNotes, "boodschappen.txt", "WERK", Reason::AlreadyExists, {}},
        RenameCase{{"ExtensionInOtherCase"}, {{"foto.JPG", "x"}}, "foto.JPG", "vakantie.jpg", {}, "vakantie.jpg"}));
#endif

using RenameLink = WorkFolder;

#ifndef _WIN32
// A note that is a symbolic link stays a link to the same file: the entry
// in the data folder is what is renamed.
TEST_F(RenameLink, MovesTheLinkNotItsTarget)
{
    makeFolders("data");
    writeBytes("elders.txt", "doel");
    fs::create_symlink("../elders.txt", "data/link.txt");
    const notestore::FoundPath renamed = notestore::rename(prefix, notestore::FoundPath(prefix + "link.txt"), "nieuw");
    EXPECT_EQ(renamed.path, prefix + "nieuw.txt");
    EXPECT_TRUE(fs::is_symlink("data/nieuw.txt"));
    EXPECT_EQ(readBytes("data/nieuw.txt"), "doel");
    EXPECT_FALSE(fs::exists(fs::symlink_status("data/link.txt")));
}
#endif

} // namespace
} // namespace storetest
