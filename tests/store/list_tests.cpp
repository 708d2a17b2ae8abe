// list: every file under the data folder; per folder its files first, in
// enumeration order, then its subfolders depth first.
#include "workfolder.h"

#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace storetest {
namespace {

using notestore::list;

// --- nothing to list -------------------------------------------------------

struct EmptyCase : NamedCase {
    void (*arrange)();
};

class ListsNothing : public WorkFolderWith<EmptyCase> { };

TEST_P(ListsNothing, WithoutErrorOrFolderCreated)
{
    GetParam().arrange();
    const bool hadData = fs::exists("data");
    EXPECT_EQ(list(prefix), std::vector<std::string>{});
    EXPECT_EQ(fs::exists("data"), hadData) << "listing must not create the data folder";
}

INSTANTIATE_TEST_SUITE_P(Folders, ListsNothing,
                         ::testing::Values(EmptyCase{{"Missing"}, [] {}},
                                           EmptyCase{{"Empty"}, [] { makeFolders("data"); }},
                                           EmptyCase{{"OnlyEmptySubfolders"},
                                                     [] {
                                                         makeFolders("data/a/b");
                                                         makeFolders("data/c");
                                                     }},
                                           EmptyCase{{"DataIsAFile"}, [] { writeBytes("data", "geen map"); }}),
                         CaseName());

// --- order -----------------------------------------------------------------

using ListOrder = WorkFolder;

// One file and at most one subfolder per folder: whatever order the file
// system enumerates in, the file must come before the subfolder's contents.
TEST_F(ListOrder, FilesBeforeSubfoldersDepthFirst)
{
    makeFolders("data/s/t/u");
    makeFolders("data/s/z");
    writeBytes("data/s/t/u/deepest", "");
    writeBytes("data/s/t/low.txt", "");
    writeBytes("data/s/mid.txt", "");
    writeBytes("data/top.txt", "");
    const std::vector<std::string> found = list(prefix);
    EXPECT_EQ(found, (std::vector<std::string>{
                         prefix + "top.txt",
                         prefix + native("s/mid.txt"),
                         prefix + native("s/t/low.txt"),
                         prefix + native("s/t/u/deepest"),
                     }));
}

// The rule, walked independently with std::filesystem over the same folders.
void expectedWalk(const std::string& folder, const std::string& shown, std::vector<std::string>& out)
{
    std::vector<std::string> subfolders;
    for (const fs::directory_entry& entry : fs::directory_iterator(u8path(folder))) {
        const std::string name = utf8(entry.path().filename());
        if (entry.is_directory())
            subfolders.push_back(name);
        else
            out.push_back(shown + name);
    }
    for (const std::string& name : subfolders)
        expectedWalk(folder + "/" + name, shown + name + separator(), out);
}

TEST_F(ListOrder, FollowsEnumerationOrderInEveryFolder)
{
    for (const char* folder : {"data/b", "data/a/x", "data/a/y/z", "data/c", "data/ä", "data/Z"})
        makeFolders(folder);
    for (const char* file : {"data/1.txt", "data/zz.txt", "data/a.txt", "data/M.txt", "data/b/2.txt", "data/b/1.txt",
                             "data/a/x/q.txt", "data/a/y/z/w.txt", "data/a/k.txt", "data/a/y/e.txt", "data/ä/ö.txt",
                             "data/Z/0", "data/c/ü.txt", "data/c/b.txt"})
        writeBytes(file, "x");

    std::vector<std::string> expected;
    expectedWalk("data", prefix, expected);
    ASSERT_EQ(expected.size(), 14u);
    EXPECT_EQ(list(prefix), expected);
}

TEST_F(ListOrder, EveryFileWhateverItsExtension)
{
    makeFolders("data");
    const std::vector<std::string> names{"a.txt",      "b.TXT",     "foto.jpg",       "geen-extensie", ".txt",
                                         ".verborgen", "x.txt.bak", "archief.tar.gz", "Café.txt"};
    std::vector<std::string> expected;
    for (const std::string& name : names) {
        writeBytes("data/" + name, "");
        expected.push_back(prefix + name);
    }
    EXPECT_EQ(sorted(list(prefix)), sorted(expected));
}

TEST_F(ListOrder, ResultsStayRelative)
{
    makeFolders("data/sub");
    writeBytes("data/sub/x.txt", "");
    const std::vector<std::string> found = list(prefix);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], prefix + "sub" + separator() + "x.txt");
    EXPECT_FALSE(u8path(found[0]).is_absolute());
}

// --- bad subfolders and links -------------------------------------------------

#ifndef _WIN32
using ListLinks = WorkFolder;

TEST_F(ListLinks, LoopsEndAndOtherFolderLinksAreFollowed)
{
    makeFolders("data/sub");
    makeFolders("elders");
    writeBytes("data/a.txt", "");
    writeBytes("data/sub/b.txt", "");
    writeBytes("elders/c.txt", "");
    fs::create_directory_symlink(".", "data/loop");
    fs::create_directory_symlink(".", "data/ook-loop");
    fs::create_directory_symlink("..", "data/sub/up");
    fs::create_directory_symlink("../sub", "data/sub/self");
    fs::create_directory_symlink(root_ / "elders", "data/naar-elders");
    fs::create_symlink("a.txt", "data/link.txt");
    fs::create_symlink("nergens.txt", "data/los.txt");

    // A link to a file is a note, also when it dangles; a link to a folder is
    // entered unless the folder it names has been searched already.
    EXPECT_EQ(sorted(list(prefix)),
              sorted({"data/a.txt", "data/link.txt", "data/los.txt", "data/sub/b.txt", "data/naar-elders/c.txt"}));
}

TEST_F(ListLinks, UnreadableSubfolderIsSkipped)
{
    makeFolders("data/eerst");
    makeFolders("data/dicht");
    makeFolders("data/laatst");
    writeBytes("data/a.txt", "");
    writeBytes("data/eerst/b.txt", "");
    writeBytes("data/dicht/geheim.txt", "");
    writeBytes("data/laatst/c.txt", "");
    ASSERT_EQ(::chmod("data/dicht", 0), 0);

    // As root every folder is readable, so the listing runs as an ordinary user.
    const ChildOutcome outcome = inChild(
        [&] {
            std::string joined;
            for (const std::string& path : list(prefix))
                joined += path + "\n";
            return joined;
        },
        true);
    ::chmod("data/dicht", 0755);
    if (outcome.skipped)
        GTEST_SKIP() << "cannot switch to an unprivileged user";
    std::vector<std::string> found;
    std::string rest = outcome.output;
    for (std::size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1))
        found.push_back(rest.substr(0, end));
    EXPECT_EQ(sorted(found), sorted({"data/a.txt", "data/eerst/b.txt", "data/laatst/c.txt"}));
}
#else
using ListLinks = WorkFolder;

// Wine cannot make links, but shows the host's links to folders as folders
// (reparse points of no known kind): data/a.txt, data/sub/b.txt,
// data/loop -> ., data/ook-loop -> . and data/sub/up -> ..
TEST_F(ListLinks, LoopingFolderLinksMadeByTheHost)
{
    const fs::path folder = hostLinkFolder("loops");
    if (folder.empty())
        GTEST_SKIP() << "no folder with links made by a Wine host";
    fs::current_path(folder);
    EXPECT_EQ(sorted(list(prefix)), sorted({"data\\a.txt", "data\\sub\\b.txt"}));
}
#endif

} // namespace
} // namespace storetest
