// Failed saves: the error names the note and the reason, the old note stays
// whole and no temporary file is left behind.
#include "workfolder.h"

#include <string>
#include <system_error>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace storetest {
namespace {

using notestore::write;

using FailedSave = WorkFolder;

// The rename fails: a folder holds the note's name.
TEST_F(FailedSave, NoteNameTakenByFolder)
{
    makeFolders("data/x.txt/binnen");
    try {
        write(prefix, "x", "tekst");
        FAIL() << "no error";
    } catch (const notestore::Error& error) {
        EXPECT_TRUE(namesPathAndReason(error, note("x")));
    }
    EXPECT_TRUE(fs::is_directory("data/x.txt/binnen"));
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{"x.txt"}) << "temporary file left behind";
}

TEST_F(FailedSave, DataIsAFile)
{
    writeBytes("data", "geen map");
    EXPECT_THROW(write(prefix, "x", "tekst"), notestore::Error);
    EXPECT_EQ(readBytes("data"), "geen map");
}

#ifndef _WIN32
// Runs one write in a child process under the given conditions and returns
// "ok" or the error's text.
std::string writeInChild(const std::string& prefix, const std::string& title, const std::string& text,
                         bool unprivileged, rlim_t sizeLimit, ChildOutcome* outcome)
{
    *outcome = inChild(
        [&]() -> std::string {
            if (sizeLimit != RLIM_INFINITY) {
                std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
                const rlimit limit{sizeLimit, sizeLimit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return "setrlimit failed";
            }
            try {
                write(prefix, title, text);
                return "ok";
            } catch (const notestore::Error& error) {
                return std::string("error: ") + error.what();
            }
        },
        unprivileged);
    return outcome->output;
}

struct SizeCase : NamedCase {
    std::size_t textSize;
    bool fits;
};

class FileSizeLimit : public WorkFolderWith<SizeCase> { };

TEST_P(FileSizeLimit, TooLargeKeepsOldNote)
{
    write(prefix, "x", "de oude tekst");
    const std::string text(GetParam().textSize, 'n');
    ChildOutcome outcome;
    const std::string result = writeInChild(prefix, "x", text, false, 4096, &outcome);
    if (GetParam().fits) {
        EXPECT_EQ(result, "ok");
        EXPECT_EQ(readBytes(note("x")), text + "\r\n");
    } else {
        EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
        EXPECT_NE(result.find(std::generic_category().message(EFBIG)), std::string::npos) << result;
        EXPECT_NE(result.find("\"" + note("x") + "\""), std::string::npos) << result;
        EXPECT_EQ(readBytes(note("x")), "de oude tekst\r\n");
    }
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{"x.txt"}) << "temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileSizeLimit,
                         ::testing::Values(SizeCase{{"Fits"}, 1000, true}, SizeCase{{"CrLfCrossesLimit"}, 4095, false},
                                           SizeCase{{"FarTooLarge"}, 100000, false}),
                         CaseName());

// Runs as an ordinary user (root may write anywhere).
// The save failed for want of permission; the old note and nothing else is there.
void expectRefusedAndOldNoteWhole(const std::string& result)
{
    EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
    EXPECT_NE(result.find(std::generic_category().message(EACCES)), std::string::npos) << result;
    EXPECT_EQ(readBytes(notestore::dataPrefix() + "x.txt"), "de oude tekst\r\n");
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{"x.txt"});
}

TEST_F(FailedSave, ReadOnlyDataFolder)
{
    write(prefix, "x", "de oude tekst");
    ASSERT_EQ(::chmod("data", 0555), 0);
    ChildOutcome outcome;
    const std::string result = writeInChild(prefix, "x", "nieuw", true, RLIM_INFINITY, &outcome);
    ::chmod("data", 0755);
    if (outcome.skipped)
        GTEST_SKIP() << "cannot switch to an unprivileged user";
    expectRefusedAndOldNoteWhole(result);
}

// The folder is writable, the note itself is not: it is not replaced.
TEST_F(FailedSave, ReadOnlyNote)
{
    write(prefix, "x", "de oude tekst");
    ASSERT_EQ(::chmod("data/x.txt", 0444), 0);
    ASSERT_EQ(::chmod("data", 0777), 0);
    ChildOutcome outcome;
    const std::string result = writeInChild(prefix, "x", "nieuw", true, RLIM_INFINITY, &outcome);
    if (outcome.skipped)
        GTEST_SKIP() << "cannot switch to an unprivileged user";
    expectRefusedAndOldNoteWhole(result);
}
#endif

} // namespace
} // namespace storetest
