// What a note held when it was read or written, and whether another program
// has changed it since; the folders a listing searched; the temporary file
// of a save that did not finish.
#include "workfolder.h"

#include <algorithm>
#include <chrono>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace storetest {
namespace {

using notestore::FileState;
using notestore::unchangedSince;

using NoteState = WorkFolder;

TEST_F(NoteState, ReadAndWriteDescribeTheSameBytes)
{
    const FileState written = notestore::write(prefix, "a", "melk");
    FileState read;
    EXPECT_EQ(notestore::read(prefix, "a", &read), "melk\r\n");
    EXPECT_TRUE(written.exists);
    EXPECT_EQ(written.size, 6u);
    EXPECT_EQ(read, written);
    EXPECT_TRUE(unchangedSince(prefix, "a", written));
}

TEST_F(NoteState, StateIsOfTheRawBytesNotTheText)
{
    // Two files that read as the same text are still different files.
    makeFolders("data");
    writeBytes(note("lf"), "a\nb\n");
    writeBytes(note("crlf"), "a\r\nb\r\n");
    FileState lf, crlf;
    EXPECT_EQ(notestore::read(prefix, "lf", &lf), notestore::read(prefix, "crlf", &crlf));
    EXPECT_NE(lf, crlf);
}

struct Change : NamedCase {
    const char* after; // what another program leaves; nullptr: it removes the note
    bool unchanged;
};

class ChangedByAnotherProgram : public WorkFolderWith<Change> { };

TEST_P(ChangedByAnotherProgram, IsSeen)
{
    const Change& change = GetParam();
    FileState loaded;
    makeFolders("data");
    writeBytes(note("a"), "melk\r\nbrood\r\n");
    notestore::read(prefix, "a", &loaded);
    if (change.after)
        writeBytes(note("a"), change.after);
    else
        fs::remove(u8path(note("a")));
    EXPECT_EQ(unchangedSince(prefix, "a", loaded), change.unchanged);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedByAnotherProgram,
                         ::testing::Values(Change{{"RewrittenSameBytes"}, "melk\r\nbrood\r\n", true},
                                           Change{{"SameSizeOtherBytes"}, "Melk\r\nbrood\r\n", false},
                                           Change{{"OneByteMore"}, "melk\r\nbrood\r\n\r", false},
                                           Change{{"Emptied"}, "", false}, Change{{"Removed"}, nullptr, false}),
                         CaseName());

// A file's version: what tells the search that a note must be read again.
struct VersionChange : NamedCase {
    void (*change)(const std::string& file);
    bool same;
};

class VersionOfANote : public WorkFolderWith<VersionChange> { };

TEST_P(VersionOfANote, ChangesWithEveryWrite)
{
    const VersionChange& row = GetParam();
    makeFolders("data");
    writeBytes(note("a"), "melk\r\n");
    const notestore::NoteContent read = notestore::read(prefix, notestore::FoundPath(note("a")));
    ASSERT_EQ(notestore::version(prefix, notestore::FoundPath(note("a"))), read.version);
    // File times are as fine as the system's clock tick: a change must come after the next one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    row.change(note("a"));
    const std::optional<notestore::FileVersion> now = notestore::version(prefix, notestore::FoundPath(note("a")));
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(*now == read.version, row.same);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionOfANote,
    ::testing::Values(
        VersionChange{{"ReadAgain"}, [](const std::string& file) { readBytes(file); }, true},
        VersionChange{{"SameSizeWrittenInPlace"}, [](const std::string& file) { writeBytes(file, "Melk\r\n"); }, false},
        VersionChange{{"SameBytesWrittenInPlace"},
                      [](const std::string& file) { writeBytes(file, "melk\r\n"); },
                      false},
        VersionChange{{"ReplacedByARename"},
                      [](const std::string& file) {
                          writeBytes(file + ".nieuw", "kaas\r\n");
                          fs::rename(u8path(file + ".nieuw"), u8path(file));
                      },
                      false},
        VersionChange{{"RemovedAndMadeAnewWithTheSameBytes"},
                      [](const std::string& file) {
                          fs::remove(u8path(file));
                          writeBytes(file, "melk\r\n");
                      },
                      false},
        VersionChange{{"ModificationTimeSetBack"},
                      [](const std::string& file) {
                          const fs::file_time_type before = fs::last_write_time(u8path(file));
                          writeBytes(file, "Melk\r\n");
                          fs::last_write_time(u8path(file), before);
                      },
                      false}),
    CaseName());

TEST_F(NoteState, NoVersionForWhatIsNoNote)
{
    makeFolders("data/map.txt");
    EXPECT_FALSE(notestore::version(prefix, notestore::FoundPath(note("nergens"))).has_value());
    EXPECT_FALSE(notestore::version(prefix, notestore::FoundPath(note("map"))).has_value());
    writeBytes("buiten.txt", "x");
    EXPECT_FALSE(notestore::version(prefix, notestore::FoundPath("buiten.txt")).has_value());
    EXPECT_FALSE(notestore::version(prefix, notestore::FoundPath(prefix + native("../buiten.txt"))).has_value());
}

TEST_F(NoteState, MissingNoteMatchesOnlyAMissingState)
{
    FileState missing; // exists == false
    EXPECT_TRUE(unchangedSince(prefix, "nergens", missing));
    notestore::write(prefix, "nergens", "nu wel");
    EXPECT_FALSE(unchangedSince(prefix, "nergens", missing));
}

TEST_F(NoteState, MissingStateDoesNotMatchAnEmptyNoteOrAFolder)
{
    // Nothing to read under the name is not the same as nothing there.
    const FileState missing;
    makeFolders("data");
    writeBytes(note("leeg"), "");
    EXPECT_FALSE(unchangedSince(prefix, "leeg", missing));
    makeFolders("data/map.txt");
    EXPECT_FALSE(unchangedSince(prefix, "map", missing));
    FileState known;
    notestore::read(prefix, "leeg", &known);
    EXPECT_TRUE(unchangedSince(prefix, "leeg", known));
}

TEST_F(NoteState, ListReportsTheFoldersItSearched)
{
    makeFolders("data/oud/ouder");
    makeFolders("data/leeg");
    writeBytes("data/oud/a.txt", "x");
    std::vector<std::string> folders;
    notestore::list(prefix, &folders);
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front(), "data");
    EXPECT_EQ(sorted(folders), sorted({"data", prefix + "leeg", prefix + "oud", prefix + native("oud/ouder")}));
}

TEST_F(NoteState, ListOfMissingFolderSearchedNothing)
{
    std::vector<std::string> folders;
    EXPECT_TRUE(notestore::list(prefix, &folders).empty());
    EXPECT_TRUE(folders.empty());
}

#ifndef _WIN32
TEST_F(NoteState, NextSaveTakesOverTheTemporaryFileOfAnUnfinishedOne)
{
    notestore::write(prefix, "a", "eerste");
    notestore::write(prefix, "b", "tweede");
    const std::vector<std::string> before = namesIn("data");
    const pid_t child = fork();
    if (child == 0) {
        // The file-size limit kills the child in the middle of writing its
        // temporary file, as a crash would: no clean-up runs.
        rlimit limit{4, 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
        try {
            notestore::write(prefix, "a", std::string(1000, 'y'));
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> after = namesIn("data");
    ASSERT_EQ(after.size(), before.size() + 1) << "the killed save left its temporary file";
    EXPECT_EQ(readBytes(note("a")), "eerste\r\n");
    EXPECT_EQ(sorted(notestore::list(prefix)), sorted({note("a"), note("b")}))
        << "the left-over temporary file is listed";

    notestore::write(prefix, "a", "derde");
    EXPECT_EQ(readBytes(note("a")), "derde\r\n");
    EXPECT_EQ(namesIn("data"), before) << "the next save of the note took its temporary file over";
}
#endif

} // namespace
} // namespace storetest
