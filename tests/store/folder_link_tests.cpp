// Links to folders: a data folder that is itself a link, and links to folders
// inside it, are followed; a folder reached twice is listed once, by the first
// path in search order; found paths keep the link's name and reach the file
// behind it.
#include "workfolder.h"

#include <algorithm>
#include <random>

namespace storetest {
namespace {

using notestore::list;

// A text of its own each run, so an earlier run cannot make a check pass.
std::string freshText()
{
    return "nieuw " + std::to_string(std::random_device()());
}

// The entry is read through its found path and a save reaches `target`.
void expectReadAndSavedThrough(const std::string& prefix, const std::string& found, const std::string& target,
                               const std::string& before)
{
    EXPECT_EQ(notestore::read(prefix, notestore::FoundPath(found)).text, before);
    const std::string text = freshText();
    notestore::write(prefix, notestore::FoundPath(found), text);
    EXPECT_EQ(readBytes(target), text + "\r\n") << "the save did not reach the file behind the link";
}

#ifndef _WIN32
using FolderLinks = WorkFolder;

TEST_F(FolderLinks, DataFolderThatIsALink)
{
    makeFolders("echt/sub");
    writeBytes("echt/a.txt", "a\r\n");
    writeBytes("echt/sub/b.txt", "b\r\n");
    fs::create_directory_symlink("echt", "data");

    std::vector<std::string> folders;
    EXPECT_EQ(sorted(list(prefix, &folders)), sorted({"data/a.txt", "data/sub/b.txt"}));
    EXPECT_EQ(folders, (std::vector<std::string>{"data", "data/sub"}));
    expectReadAndSavedThrough(prefix, "data/sub/b.txt", "echt/sub/b.txt", "b\r\n");
    EXPECT_TRUE(fs::is_symlink("data"));
    EXPECT_EQ(namesIn("echt/sub"), std::vector<std::string>{"b.txt"}) << "a temporary file stayed behind";
}

TEST_F(FolderLinks, LinkInsideKeepsItsName)
{
    makeFolders("data");
    makeFolders("elders");
    writeBytes("data/eigen.txt", "eigen\r\n");
    writeBytes("elders/x.txt", "x\r\n");
    fs::create_directory_symlink("../elders", "data/map");
    fs::create_directory_symlink("../data", "elders/terug"); // back to a folder already searched

    EXPECT_EQ(sorted(list(prefix)), sorted({"data/eigen.txt", "data/map/x.txt"}));
    expectReadAndSavedThrough(prefix, "data/map/x.txt", "elders/x.txt", "x\r\n");
    EXPECT_TRUE(fs::is_symlink("data/map"));
    EXPECT_EQ(notestore::displayName("data/map/x.txt", prefix), "map/x");
}

// Three names for one folder: whichever the walk meets first is the one listed.
TEST_F(FolderLinks, FolderReachedTwiceIsListedOnceByTheFirstPath)
{
    makeFolders("data/echt");
    writeBytes("data/echt/n.txt", "n");
    fs::create_directory_symlink("echt", "data/alias1");
    fs::create_directory_symlink("echt", "data/alias2");

    // The walk takes a folder's subfolders in the order the file system enumerates them.
    std::string first;
    for (const fs::directory_entry& entry : fs::directory_iterator("data"))
        if (first.empty())
            first = utf8(entry.path().filename());
    std::vector<std::string> folders;
    EXPECT_EQ(list(prefix, &folders), std::vector<std::string>{"data/" + first + "/n.txt"});
    EXPECT_EQ(folders, (std::vector<std::string>{"data", "data/" + first}));
}
#else
using FolderLinks = WorkFolder;

// Folders the build made with the host's links (Wine shows them, cannot make them):
// linked-data: data -> echte-data, holding a.txt and sub/b.txt.
TEST_F(FolderLinks, DataFolderThatIsAHostLink)
{
    const fs::path folder = hostLinkFolder("linked-data");
    if (folder.empty())
        GTEST_SKIP() << "no folder with links made by a Wine host";
    fs::current_path(folder);
    EXPECT_EQ(sorted(list(prefix)), sorted({"data\\a.txt", "data\\sub\\b.txt"}));
    EXPECT_EQ(notestore::read(prefix, notestore::FoundPath("data\\a.txt")).text, "a\r\n");
    const std::string before = readBytes("echte-data/sub/b.txt"); // an earlier run's text
    expectReadAndSavedThrough(prefix, "data\\sub\\b.txt", "echte-data/sub/b.txt", before);
}

// folder-link: data/eigen.txt, data/map -> ../elders, elders/x.txt, elders/terug -> ../data.
TEST_F(FolderLinks, HostLinkInsideKeepsItsName)
{
    const fs::path folder = hostLinkFolder("folder-link");
    if (folder.empty())
        GTEST_SKIP() << "no folder with links made by a Wine host";
    fs::current_path(folder);
    EXPECT_EQ(sorted(list(prefix)), sorted({"data\\eigen.txt", "data\\map\\x.txt"}));
    const std::string before = readBytes("elders/x.txt"); // an earlier run's text
    expectReadAndSavedThrough(prefix, "data\\map\\x.txt", "elders/x.txt", before);
}
#endif

} // namespace
} // namespace storetest
