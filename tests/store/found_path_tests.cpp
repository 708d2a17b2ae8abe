// Notes by the path the list found: each entry opens, saves and deletes the
// very file that was listed, whatever its name; bytes after a Ctrl-Z survive
// a save; a path outside the data folder is refused by every operation.
#include "workfolder.h"

#include <algorithm>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace storetest {
namespace {

using namespace std::string_literals;
using notestore::Error;

// The list entry of a file under data/ ('/' standing for the separator).
::testing::AssertionResult isListed(const std::string& prefix, const std::string& relative)
{
    const std::vector<std::string> found = notestore::list(prefix);
    const std::string entry = prefix + native(relative);
    if (std::count(found.begin(), found.end(), entry) == 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << entry << " is not listed once";
}

// --- any name ------------------------------------------------------------------

struct FileCase : NamedCase {
    std::string file; // under data/
};

class FoundFile : public WorkFolderWith<FileCase> { };

TEST_P(FoundFile, IsReadAndSavedAsTheVeryFileListed)
{
    const std::string file = "data/" + GetParam().file;
    makeFolders("data/map");
    writeBytes(file, "eerste regel\ntweede");
    writeBytes("data/buur.txt", "blijft");
    const std::string folder = utf8(u8path(file).parent_path());
    const std::vector<std::string> namesBefore = namesIn(folder);
    const std::string found = prefix + native(GetParam().file);
    ASSERT_TRUE(isListed(prefix, GetParam().file));

    EXPECT_EQ(notestore::size(prefix, notestore::FoundPath(found)), std::optional<std::uint64_t>(19));
    const notestore::NoteContent note = notestore::read(prefix, notestore::FoundPath(found));
    EXPECT_EQ(note.text, "eerste regel\r\ntweede\r\n");
    EXPECT_EQ(note.tail, "");
    EXPECT_TRUE(notestore::exists(prefix, notestore::FoundPath(found)));
    EXPECT_TRUE(notestore::unchangedSince(prefix, notestore::FoundPath(found), note.state));

    const notestore::FileState saved = notestore::write(prefix, notestore::FoundPath(found), note.text + "derde");
    EXPECT_EQ(readBytes(file), "eerste regel\r\ntweede\r\nderde\r\n");
    EXPECT_EQ(saved, notestore::read(prefix, notestore::FoundPath(found)).state);
    EXPECT_EQ(readBytes("data/buur.txt"), "blijft");
    EXPECT_EQ(namesIn(folder), namesBefore) << "a file was made or lost beside the note";

    notestore::remove(prefix, notestore::FoundPath(found));
    EXPECT_FALSE(notestore::exists(prefix, notestore::FoundPath(found)));
    EXPECT_EQ(notestore::size(prefix, notestore::FoundPath(found)), std::nullopt);
    EXPECT_FALSE(isListed(prefix, GetParam().file));
    EXPECT_EQ(readBytes("data/buur.txt"), "blijft");
}

INSTANTIATE_TEST_SUITE_P(Names, FoundFile,
                         ::testing::Values(FileCase{{"OtherExtension"}, "readme.md"},
                                           FileCase{{"NoExtension"}, "geen-extensie"}, FileCase{{"OnlyTxt"}, ".txt"},
                                           FileCase{{"TxtTwice"}, "a.txt.txt"}, FileCase{{"UpperCaseTxt"}, "Hoofd.TXT"},
                                           FileCase{{"TwoExtensions"}, "archief.tar.gz"},
                                           FileCase{{"InSubfolder"}, "map/diep.md"},
                                           FileCase{{"StoreLikeButLonger"}, ".quillet-0123456789abcdef0.tmp"},
                                           FileCase{{"NonAscii"}, "Crème brûlée 日本語.md"}),
                         CaseName());

#ifndef _WIN32
// Names no title could give: bytes that are not UTF-8, a line break, a
// backslash, and on this platform any character but '/' and NUL.
INSTANTIATE_TEST_SUITE_P(Posix, FoundFile,
                         ::testing::Values(FileCase{{"NotUtf8"}, "caf\xe9.txt"},
                                           FileCase{{"LineFeed"}, "regel\nbreuk.txt"},
                                           FileCase{{"Backslash"}, "a\\b.txt"}, FileCase{{"ColonAndStar"}, "x:y*.txt"}),
                         CaseName());
#endif

using FoundPaths = WorkFolder;

// "x" and "x.txt" have the same display name, yet each entry is its own note.
TEST_F(FoundPaths, SameDisplayNameTwoNotes)
{
    makeFolders("data");
    writeBytes("data/x", "zonder\r\n");
    writeBytes("data/x.txt", "met\r\n");
    const std::vector<std::string> found = sorted(notestore::list(prefix));
    ASSERT_EQ(found, sorted({prefix + "x", prefix + "x.txt"}));
    EXPECT_EQ(notestore::displayName(found[0], prefix), notestore::displayName(found[1], prefix));

    EXPECT_EQ(notestore::read(prefix, notestore::FoundPath(prefix + "x")).text, "zonder\r\n");
    EXPECT_EQ(notestore::read(prefix, notestore::FoundPath(prefix + "x.txt")).text, "met\r\n");
    notestore::write(prefix, notestore::FoundPath(prefix + "x"), "nieuw");
    EXPECT_EQ(readBytes("data/x"), "nieuw\r\n");
    EXPECT_EQ(readBytes("data/x.txt"), "met\r\n");
}

// A save of a note whose folder went away fails; it never makes the folder again.
TEST_F(FoundPaths, SaveNeverCreatesTheDataFolder)
{
    makeFolders("data");
    writeBytes("data/x.txt", "oud\r\n");
    const std::string found = prefix + "x.txt";
    ASSERT_TRUE(isListed(prefix, "x.txt"));
    fs::rename("data", "weg");

    EXPECT_EQ(reasonOf([&] { notestore::write(prefix, notestore::FoundPath(found), "nieuw"); }),
              Error::Reason::NotFound);
    EXPECT_EQ(reasonOf([&] { notestore::read(prefix, notestore::FoundPath(found)); }), Error::Reason::NotFound);
    EXPECT_FALSE(notestore::exists(prefix, notestore::FoundPath(found)));
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"weg"});
    EXPECT_EQ(readBytes("weg/x.txt"), "oud\r\n");
}

TEST_F(FoundPaths, ChangedByAnotherProgramIsSeen)
{
    makeFolders("data");
    writeBytes("data/x.md", "een\r\n");
    const std::string found = prefix + "x.md";
    const notestore::FileState loaded = notestore::read(prefix, notestore::FoundPath(found)).state;
    EXPECT_TRUE(notestore::unchangedSince(prefix, notestore::FoundPath(found), loaded));
    writeBytes("data/x.md", "twee\r\n");
    EXPECT_FALSE(notestore::unchangedSince(prefix, notestore::FoundPath(found), loaded));
    fs::remove("data/x.md");
    EXPECT_FALSE(notestore::unchangedSince(prefix, notestore::FoundPath(found), loaded));
    EXPECT_TRUE(notestore::unchangedSince(prefix, notestore::FoundPath(found), notestore::FileState{}));
}

// --- bytes after a Ctrl-Z --------------------------------------------------------

struct TailCase : NamedCase {
    std::string bytes; // the file as another program left it
    std::string text; // what readFound gives as text
    std::string tail; // ... and as tail
    std::string edited; // the text the user saves
    std::string saved; // the file afterwards
};

class CtrlZTail : public WorkFolderWith<TailCase> { };

TEST_P(CtrlZTail, SurvivesASave)
{
    const TailCase& c = GetParam();
    makeFolders("data");
    writeBytes("data/x.txt", c.bytes);
    const std::string found = prefix + "x.txt";

    const notestore::NoteContent note = notestore::read(prefix, notestore::FoundPath(found));
    EXPECT_EQ(note.text, c.text);
    EXPECT_EQ(note.tail, c.tail);
    EXPECT_EQ(notestore::read(prefix, "x"), c.text) << "the text is what read() gives";

    notestore::write(prefix, notestore::FoundPath(found), c.edited, note.tail);
    EXPECT_EQ(readBytes("data/x.txt"), c.saved);
    EXPECT_EQ(notestore::read(prefix, notestore::FoundPath(found)).tail, c.tail) << "a second read sees the same tail";
}

INSTANTIATE_TEST_SUITE_P(
    Files, CtrlZTail,
    ::testing::Values(
        TailCase{{"AfterALine"},
                 "melk\r\n\x1a\r\ngeheim",
                 "melk\r\n",
                 "\x1a\r\ngeheim",
                 "melk\r\nbrood\r\n",
                 "melk\r\nbrood\r\n\x1a\r\ngeheim"},
        TailCase{{"InsideALine"},
                 "melk\x1a"
                 "geheim",
                 "melk\r\n",
                 "\x1a"
                 "geheim",
                 "melk\r\nkaas",
                 "melk\r\nkaas\r\n\x1a"
                 "geheim"},
        TailCase{{"OnlyTheByte"}, "a\r\n\x1a", "a\r\n", "\x1a", "b\r\n", "b\r\n\x1a"},
        TailCase{{"SeveralBytes26"},
                 "a\x1a"
                 "b\x1a"
                 "c\n",
                 "a\r\n",
                 "\x1a"
                 "b\x1a"
                 "c\n",
                 "a\r\n",
                 "a\r\n\x1a"
                 "b\x1a"
                 "c\n"},
        TailCase{{"FirstByte"},
                 "\x1a"
                 "alles",
                 "",
                 "\x1a"
                 "alles",
                 "nieuw",
                 "nieuw\r\n\x1a"
                 "alles"},
        TailCase{{"BinaryTail"}, "x\r\n\x1a\0\xff\r"s, "x\r\n", "\x1a\0\xff\r"s, "y", "y\r\n\x1a\0\xff\r"s},
        TailCase{{"NoTail"}, "a\nb", "a\r\nb\r\n", "", "a\r\nb\r\n", "a\r\nb\r\n"}),
    CaseName());

// A note in the form this program saves comes back byte for byte when saved unchanged.
TEST_F(FoundPaths, UnchangedSaveKeepsEveryByte)
{
    const std::string bytes = "melk\r\nbrood\r\n\x1a\r\ngeheim\r\n";
    makeFolders("data");
    writeBytes("data/x.txt", bytes);
    const std::string found = prefix + "x.txt";
    const notestore::NoteContent note = notestore::read(prefix, notestore::FoundPath(found));
    const notestore::FileState saved = notestore::write(prefix, notestore::FoundPath(found), note.text, note.tail);
    EXPECT_EQ(readBytes("data/x.txt"), bytes);
    EXPECT_EQ(saved, note.state);
}

// --- reading up to a size ----------------------------------------------------------

struct UpToCase : NamedCase {
    std::uint64_t largest;
    bool read; // whether the text comes back
};

class ReadUpTo : public WorkFolderWith<UpToCase> { };

// A file larger than asked for is not read; one up to that size is read as
// readFound reads it (the size counts the file's bytes, tail included).
TEST_P(ReadUpTo, ReadsOnlyFilesUpToTheSize)
{
    makeFolders("data");
    writeBytes("data/x.txt", "a\nb\x1a"
                             "staart"); // 10 bytes
    const std::string found = prefix + "x.txt";
    const std::optional<notestore::NoteContent> note =
        notestore::readUpTo(prefix, notestore::FoundPath(found), GetParam().largest);
    ASSERT_EQ(note.has_value(), GetParam().read);
    if (note) {
        const notestore::NoteContent whole = notestore::read(prefix, notestore::FoundPath(found));
        EXPECT_EQ(note->text, whole.text);
        EXPECT_EQ(note->tail, whole.tail);
        EXPECT_EQ(note->state, whole.state);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadUpTo,
                         ::testing::Values(UpToCase{{"Larger"}, 1000, true}, UpToCase{{"Exactly"}, 10, true},
                                           UpToCase{{"OneByteLess"}, 9, false}, UpToCase{{"Nothing"}, 0, false}),
                         CaseName());

TEST_F(FoundPaths, ReadingUpToASizeReportsAMissingFile)
{
    makeFolders("data");
    EXPECT_EQ(reasonOf([&] { notestore::readUpTo(prefix, notestore::FoundPath(prefix + "weg.txt"), 100); }),
              Error::Reason::NotFound);
}

// --- paths that are no list entries -------------------------------------------------

struct RefusedCase : NamedCase {
    std::string path; // '/' stands for the separator; "<abs>" for the working folder
};

class RefusedFoundPath : public WorkFolderWith<RefusedCase> {
protected:
    std::string path() const
    {
        const std::string& p = GetParam().path;
        return p.rfind("<abs>", 0) == 0 ? absolute(native(p.substr(5))) : native(p);
    }
};

TEST_P(RefusedFoundPath, EveryOperationRefuses)
{
    writeBytes("buiten.txt", "blijft");
    makeFolders("data/map");
    writeBytes("data/x.txt", "binnen");
    const std::string p = path();

    EXPECT_EQ(reasonOf([&] { notestore::read(prefix, notestore::FoundPath(p)); }), Error::Reason::RefusedName);
    EXPECT_EQ(reasonOf([&] { notestore::readUpTo(prefix, notestore::FoundPath(p), 100); }), Error::Reason::RefusedName);
    EXPECT_EQ(reasonOf([&] { notestore::write(prefix, notestore::FoundPath(p), "overschreven"); }),
              Error::Reason::RefusedName);
    EXPECT_EQ(reasonOf([&] { notestore::remove(prefix, notestore::FoundPath(p)); }), Error::Reason::RefusedName);
    EXPECT_FALSE(notestore::exists(prefix, notestore::FoundPath(p)));
    EXPECT_FALSE(notestore::unchangedSince(prefix, notestore::FoundPath(p), notestore::FileState{}));
    EXPECT_EQ(notestore::size(prefix, notestore::FoundPath(p)), std::nullopt);

    EXPECT_EQ(readBytes("buiten.txt"), "blijft");
    EXPECT_EQ(readBytes("data/x.txt"), "binnen");
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"buiten.txt", "data"}));
    EXPECT_EQ(namesIn("data"), (std::vector<std::string>{"map", "x.txt"}));
    EXPECT_EQ(namesIn("data/map"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Everywhere, RefusedFoundPath,
    ::testing::Values(RefusedCase{{"OutsideThePrefix"}, "buiten.txt"}, RefusedCase{{"PrefixAlone"}, "data/"},
                      RefusedCase{{"PrefixWithoutSeparator"}, "data"}, RefusedCase{{"Folder"}, "data/map/"},
                      RefusedCase{{"DotDot"}, "data/../buiten.txt"},
                      RefusedCase{{"DotDotFromSubfolder"}, "data/map/../../buiten.txt"},
                      RefusedCase{{"BackslashDotDot"}, "data/..\\buiten.txt"},
                      RefusedCase{{"Absolute"}, "<abs>data/x.txt"},
                      RefusedCase{{"RootAfterPrefix"}, "data//buiten.txt"}, RefusedCase{{"Nul"}, "data/x\0.txt"s}),
    CaseName());

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Windows, RefusedFoundPath,
                         ::testing::Values(RefusedCase{{"Drive"}, "data/C:/buiten.txt"},
                                           RefusedCase{{"Device"}, "data/con.txt"}),
                         CaseName());
#endif

// --- deleting --------------------------------------------------------------------

TEST_F(FoundPaths, RemovingWhatIsGoneIsNoFailure)
{
    makeFolders("data");
    EXPECT_NO_THROW(notestore::remove(prefix, notestore::FoundPath(prefix + "weg.txt")));
    EXPECT_NO_THROW(notestore::remove(prefix, notestore::FoundPath(prefix + native("map/weg.txt"))));
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{});
}

TEST_F(FoundPaths, RemovingAFolderIsReported)
{
    makeFolders("data/map.txt");
    EXPECT_EQ(reasonOf([&] { notestore::remove(prefix, notestore::FoundPath(prefix + "map.txt")); }),
              Error::Reason::IsAFolder);
    EXPECT_TRUE(fs::is_directory("data/map.txt"));
}

#ifdef _WIN32
// Another program holds the file without sharing it.
TEST_F(FoundPaths, FileInUseIsReported)
{
    makeFolders("data");
    writeBytes("data/x.txt", "vast\r\n");
    const HANDLE held = CreateFileW(L"data\\x.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(reasonOf([&] { notestore::remove(prefix, notestore::FoundPath("data\\x.txt")); }), Error::Reason::InUse);
    EXPECT_EQ(reasonOf([&] { notestore::read(prefix, notestore::FoundPath("data\\x.txt")); }), Error::Reason::InUse);
    CloseHandle(held);
    EXPECT_EQ(readBytes("data/x.txt"), "vast\r\n");
}

TEST_F(FoundPaths, ReadOnlyFileIsNotDeleted)
{
    makeFolders("data");
    writeBytes("data/x.txt", "blijft\r\n");
    ASSERT_TRUE(SetFileAttributesW(L"data\\x.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(reasonOf([&] { notestore::remove(prefix, notestore::FoundPath("data\\x.txt")); }),
              Error::Reason::NoPermission);
    SetFileAttributesW(L"data\\x.txt", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readBytes("data/x.txt"), "blijft\r\n");
}
#else
// As an ordinary user (root may delete anywhere): the folder forbids it.
TEST_F(FoundPaths, FailedDeletionIsReported)
{
    makeFolders("data");
    writeBytes("data/x.txt", "blijft\r\n");
    ASSERT_EQ(::chmod("data", 0555), 0);
    const ChildOutcome outcome = inChild(
        [&]() -> std::string {
            try {
                notestore::remove(prefix, notestore::FoundPath("data/x.txt"));
                return "deleted";
            } catch (const Error& error) {
                return error.reason() == Error::Reason::NoPermission ? "no permission" : error.what();
            }
        },
        true);
    ::chmod("data", 0755);
    if (outcome.skipped)
        GTEST_SKIP() << "cannot switch to an unprivileged user";
    EXPECT_EQ(outcome.output, "no permission");
    EXPECT_EQ(readBytes("data/x.txt"), "blijft\r\n");
}
#endif

} // namespace
} // namespace storetest
