// listFolder: one folder's own files and subfolders in enumeration order, and
// folderStamp, what tells a folder changed without reading it. Walked one
// folder at a time by the rules of list(), the folders give exactly list().
#include "workfolder.h"

#include <chrono>
#include <unordered_set>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace storetest {
namespace {

using notestore::FolderIdentity;
using notestore::FolderListing;
using notestore::listFolder;

struct IdentityHash {
    std::size_t operator()(const FolderIdentity& id) const noexcept
    {
        return std::hash<std::uint64_t>()(id.file ^ id.volume);
    }
};

// list() composed of listFolder: per folder its files, then each subfolder
// depth first; a folder met twice (by identity) is searched once; below the
// deepest level no subfolders.
void walk(const std::string& prefix, const std::string& relative, int level,
          std::unordered_set<FolderIdentity, IdentityHash>& searched, std::vector<std::string>& found)
{
    const std::optional<FolderListing> listing = listFolder(prefix, relative);
    if (!listing || !searched.insert(listing->stamp.identity).second)
        return;
    for (const std::string& file : listing->files)
        found.push_back(prefix + relative + file);
    if (level >= notestore::deepestFolderLevel)
        return;
    for (const std::string& subfolder : listing->subfolders)
        walk(prefix, relative + subfolder + separator(), level + 1, searched, found);
}

std::vector<std::string> walkedOneFolderAtATime(const std::string& prefix)
{
    std::unordered_set<FolderIdentity, IdentityHash> searched;
    std::vector<std::string> found;
    walk(prefix, "", 0, searched, found);
    return found;
}

std::vector<std::string> fileNames(const FolderListing& listing)
{
    EXPECT_EQ(listing.versions.size(), listing.files.size()) << "one version per file";
    return listing.files;
}

// --- one folder ------------------------------------------------------------

using OneFolder = WorkFolder;

TEST_F(OneFolder, OwnFilesAndSubfoldersOnly)
{
    makeFolders("data/map/diep");
    makeFolders("data/leeg");
    writeBytes("data/a.txt", "a");
    writeBytes("data/Café.txt", "b");
    writeBytes("data/.quillet-0123456789abcdef.tmp", "half");
    writeBytes("data/.syncthing.c.txt.tmp", "onderweg");
    writeBytes("data/map/b.txt", "c");
    writeBytes("data/map/diep/c.txt", "d");

    const std::optional<FolderListing> top = listFolder(prefix, "");
    ASSERT_TRUE(top);
    EXPECT_EQ(sorted(fileNames(*top)), sorted({"a.txt", "Café.txt"}));
    EXPECT_EQ(sorted(top->subfolders), sorted({"leeg", "map"}));

    const std::optional<FolderListing> map = listFolder(prefix, "map" + separator());
    ASSERT_TRUE(map);
    EXPECT_EQ(fileNames(*map), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(map->subfolders, std::vector<std::string>{"diep"});
}

TEST_F(OneFolder, InTheOrderTheFileSystemEnumerates)
{
    makeFolders("data/z");
    makeFolders("data/b");
    for (const char* name : {"q.txt", "a.txt", "m.txt", "Z.txt", "é.txt"})
        writeBytes(std::string("data/") + name, "x");
    std::vector<std::string> files, folders;
    for (const fs::directory_entry& entry : fs::directory_iterator("data"))
        (entry.is_directory() ? folders : files).push_back(utf8(entry.path().filename()));

    const std::optional<FolderListing> listing = listFolder(prefix, "");
    ASSERT_TRUE(listing);
    EXPECT_EQ(fileNames(*listing), files);
    EXPECT_EQ(listing->subfolders, folders);
}

struct MissingCase : NamedCase {
    const char* relative; // '/' for the separator
    void (*arrange)();
};

class NothingToList : public WorkFolderWith<MissingCase> { };

TEST_P(NothingToList, GivesNoListingAndNoStamp)
{
    GetParam().arrange();
    const std::string relative = native(GetParam().relative);
    EXPECT_FALSE(listFolder(prefix, relative));
    EXPECT_FALSE(notestore::folderStamp(prefix, relative).exists);
}

INSTANTIATE_TEST_SUITE_P(Folders, NothingToList,
                         ::testing::Values(MissingCase{{"NoDataFolder"}, "", [] {}},
                                           MissingCase{{"DataIsAFile"}, "", [] { writeBytes("data", "geen map"); }},
                                           MissingCase{{"NoSuchSubfolder"}, "weg/", [] { makeFolders("data"); }},
                                           MissingCase{{"SubfolderIsAFile"},
                                                       "notitie.txt/",
                                                       [] {
                                                           makeFolders("data");
                                                           writeBytes("data/notitie.txt", "x");
                                                       }}),
                         CaseName());

// --- what tells a change -----------------------------------------------------

// Sets a folder's write time an hour back.
void ageFolder(const std::string& folder)
{
#ifdef _WIN32
    // The C++ library cannot set a folder's times on Windows.
    HANDLE handle = CreateFileW(u8path(folder).c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{};
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    time.QuadPart -= 36'000'000'000ull; // an hour in 100 ns ticks
    const FILETIME earlier{time.LowPart, time.HighPart};
    const bool set = SetFileTime(handle, nullptr, nullptr, &earlier) != 0;
    CloseHandle(handle);
    ASSERT_TRUE(set);
#else
    fs::last_write_time(u8path(folder), fs::file_time_type::clock::now() - std::chrono::hours(1));
#endif
}

using Changes = WorkFolder;

// A file replaced by a rename (how sync engines and many editors save) is
// another file under the same name; one left alone keeps its version.
TEST_F(Changes, ReplacedFileGetsAnotherVersion)
{
    makeFolders("data");
    writeBytes("data/vast.txt", "blijft");
    writeBytes("data/a.txt", "oud");
    const std::optional<FolderListing> before = listFolder(prefix, "");
    writeBytes("data/a.txt.nieuw", "een heel andere, langere tekst");
    fs::rename(u8path("data/a.txt.nieuw"), u8path("data/a.txt"));
    const std::optional<FolderListing> after = listFolder(prefix, "");
    ASSERT_TRUE(before && after);
    const auto versionOf = [](const FolderListing& listing, const std::string& name) {
        for (std::size_t at = 0; at < listing.files.size(); ++at)
            if (listing.files[at] == name)
                return listing.versions.at(at);
        ADD_FAILURE() << name << " not listed";
        return std::uint64_t{0};
    };
    EXPECT_NE(versionOf(*before, "a.txt"), versionOf(*after, "a.txt"));
    EXPECT_EQ(versionOf(*before, "vast.txt"), versionOf(*after, "vast.txt"));
}

// A folder whose times lie in the past: its stamp is settled, and any new
// entry gives another stamp.
TEST_F(Changes, NewEntryChangesASettledStamp)
{
    makeFolders("data/map");
    ageFolder("data/map");
    const notestore::FolderStamp settled = notestore::folderStamp(prefix, "map" + separator());
    ASSERT_TRUE(settled.exists);
    EXPECT_EQ(settled, notestore::folderStamp(prefix, "map" + separator())) << "nothing changed";
#ifndef _WIN32
    // A status change (POSIX ctime) cannot be set back: only its write time was.
    EXPECT_TRUE(settled.changedWithin(notestore::coarsestTimestamp));
#else
    EXPECT_FALSE(settled.changedWithin(notestore::coarsestTimestamp));
#endif
    writeBytes("data/map/nieuw.txt", "x");
    const notestore::FolderStamp changed = notestore::folderStamp(prefix, "map" + separator());
    EXPECT_NE(settled, changed);
    const std::optional<FolderListing> listing = listFolder(prefix, "map" + separator());
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->stamp, changed) << "the listing's stamp is the folder's";
}

TEST_F(Changes, AFolderMadeAnewIsAnotherFolder)
{
    makeFolders("data/map");
    const notestore::FolderStamp first = notestore::folderStamp(prefix, "map" + separator());
    makeFolders("data/ander");
    fs::remove(u8path("data/map"));
    fs::rename(u8path("data/ander"), u8path("data/map"));
    const notestore::FolderStamp second = notestore::folderStamp(prefix, "map" + separator());
    ASSERT_TRUE(first.exists && second.exists);
    EXPECT_NE(first.identity, second.identity);
}

// --- the walk ----------------------------------------------------------------

struct TreeCase : NamedCase {
    void (*arrange)(const fs::path& root);
};

class OneFolderAtATime : public WorkFolderWith<TreeCase> { };

TEST_P(OneFolderAtATime, GivesExactlyWhatListGives)
{
    GetParam().arrange(root_);
    const std::vector<std::string> expected = notestore::list(prefix);
    EXPECT_EQ(walkedOneFolderAtATime(prefix), expected);
}

void manyFoldersAndFiles(const fs::path&)
{
    for (int folder = 0; folder < 12; ++folder) {
        const std::string path = "data/map " + std::to_string(folder) + (folder % 3 == 0 ? "/onder/diep" : "");
        makeFolders(path);
        for (int file = 0; file < 7; ++file)
            writeBytes(path + "/notitie " + std::to_string(file) + ".txt", "x");
    }
    for (int file = 0; file < 40; ++file)
        writeBytes("data/los " + std::to_string(file), "y");
    writeBytes("data/.quillet-0123456789abcdef.tmp", "half");
}

INSTANTIATE_TEST_SUITE_P(Trees, OneFolderAtATime,
                         ::testing::Values(TreeCase{{"NoDataFolder"}, [](const fs::path&) {}},
                                           TreeCase{{"OnlyEmptyFolders"},
                                                    [](const fs::path&) {
                                                        makeFolders("data/a/b");
                                                        makeFolders("data/c");
                                                    }},
                                           TreeCase{{"ManyFoldersAndFiles"}, manyFoldersAndFiles},
                                           TreeCase{{"UnicodeNames"},
                                                    [](const fs::path&) {
                                                        makeFolders("data/Ideeën/Über");
                                                        writeBytes("data/Ideeën/café.txt", "x");
                                                        writeBytes("data/Ideeën/Über/日記.txt", "y");
                                                        writeBytes("data/ß.txt", "z");
                                                    }}
#ifndef _WIN32
                                           ,
                                           TreeCase{{"FolderLinksAndLoops"},
                                                    [](const fs::path& root) {
                                                        makeFolders("data/sub");
                                                        makeFolders("elders/onder");
                                                        writeBytes("data/a.txt", "");
                                                        writeBytes("data/sub/b.txt", "");
                                                        writeBytes("elders/c.txt", "");
                                                        writeBytes("elders/onder/d.txt", "");
                                                        fs::create_directory_symlink(".", "data/loop");
                                                        fs::create_directory_symlink("..", "data/sub/up");
                                                        fs::create_directory_symlink(root / "elders",
                                                                                     "data/naar-elders");
                                                        fs::create_directory_symlink(root / "elders",
                                                                                     "data/sub/ook-naar-elders");
                                                        fs::create_symlink("nergens.txt", "data/los.txt");
                                                    }}
#endif
                                           ),
                         CaseName());

} // namespace
} // namespace storetest
