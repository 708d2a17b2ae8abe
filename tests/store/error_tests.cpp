// Every failure carries a reason the window can put into the user's words,
// the path as the user reads it and the system's own text as the fallback.
#include "workfolder.h"

#include <sstream>

#ifndef _WIN32
#include <csignal>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace storetest {
namespace {

using namespace std::string_literals;
using notestore::Error;
using Reason = notestore::Error::Reason;
using Action = notestore::Error::Action;

#ifdef _WIN32
constexpr Action kReadingAFolder = Action::Open; // Windows refuses to open a folder as a file
#else
constexpr Action kReadingAFolder = Action::Read; // POSIX opens it, then refuses to read it
#endif

struct FailureCase : NamedCase {
    void (*arrange)();
    void (*act)(const std::string& prefix);
    std::string path; // what the error names, "<prefix>" at its start standing for the prefix
    Reason reason;
    Action action; // what the store was doing
};

class Failure : public WorkFolderWith<FailureCase> { };

TEST_P(Failure, CarriesReasonPathAndSystemText)
{
    const FailureCase& c = GetParam();
    constexpr std::string_view mark = "<prefix>";
    const std::string path = c.path.starts_with(mark) ? prefix + c.path.substr(mark.size()) : c.path;
    c.arrange();
    try {
        c.act(prefix);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.reason(), c.reason) << error.what();
        EXPECT_EQ(error.action(), c.action) << error.what();
        EXPECT_EQ(error.path(), path);
        EXPECT_FALSE(error.systemText().empty());
        EXPECT_TRUE(namesPathAndReason(error, path));
        EXPECT_NE(std::string(error.what()).find(error.systemText()), std::string::npos) << error.what();
    }
}

void nothing() { }
void dataFolder()
{
    makeFolders("data");
}

INSTANTIATE_TEST_SUITE_P(
    Everywhere, Failure,
    ::testing::Values(FailureCase{{"MissingNote"},
                                  dataFolder,
                                  [](const std::string& p) { notestore::read(p, "weg"); },
                                  "<prefix>weg.txt",
                                  Reason::NotFound,
                                  Action::Open},
                      FailureCase{{"MissingFoundFile"},
                                  dataFolder,
                                  [](const std::string& p) { notestore::read(p, notestore::FoundPath(p + "weg.md")); },
                                  "<prefix>weg.md",
                                  Reason::NotFound,
                                  Action::Open},
                      FailureCase{{"MissingSubfolder"},
                                  dataFolder,
                                  [](const std::string& p) { notestore::write(p, "map/x", "t"); },
                                  "<prefix>map/x.txt",
                                  Reason::NotFound,
                                  Action::Save},
                      FailureCase{{"ReadingAFolder"},
                                  [] { makeFolders("data/x.txt"); },
                                  [](const std::string& p) { notestore::read(p, "x"); },
                                  "<prefix>x.txt",
                                  Reason::IsAFolder,
                                  kReadingAFolder},
                      FailureCase{{"SavingOverAFolder"},
                                  [] { makeFolders("data/x.txt/binnen"); },
                                  [](const std::string& p) { notestore::write(p, "x", "t"); },
                                  "<prefix>x.txt",
                                  Reason::IsAFolder,
                                  Action::Save},
                      FailureCase{{"NameTooLong"},
                                  nothing,
                                  [](const std::string& p) { notestore::write(p, std::string(300, 'n'), "t"); },
                                  "<prefix>" + std::string(300, 'n') + ".txt",
                                  Reason::NameTooLong,
                                  Action::Save},
                      FailureCase{{"RefusedTitle"},
                                  nothing,
                                  [](const std::string& p) { notestore::write(p, "../x", "t"); },
                                  "<prefix>../x.txt",
                                  Reason::RefusedName,
                                  Action::UseName},
                      FailureCase{{"TitleWithLineBreak"},
                                  nothing,
                                  [](const std::string& p) { notestore::write(p, "a\nb", "t"); },
                                  "<prefix>a\nb.txt",
                                  Reason::RefusedName,
                                  Action::UseName},
                      FailureCase{{"FoundPathOutsideData"},
                                  nothing,
                                  [](const std::string& p) {
                                      notestore::write(p, notestore::FoundPath("elders.txt"), "t");
                                  },
                                  "elders.txt",
                                  Reason::RefusedName,
                                  Action::UseName}),
    CaseName());

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(Posix, Failure,
                         ::testing::Values(FailureCase{{"Pipe"},
                                                       [] {
                                                           makeFolders("data");
                                                           ASSERT_EQ(::mkfifo("data/x.txt", 0600), 0);
                                                       },
                                                       [](const std::string& p) { notestore::read(p, "x"); },
                                                       "<prefix>x.txt",
                                                       Reason::NotARegularFile,
                                                       Action::Read}),
                         CaseName());
#endif

using ErrorText = WorkFolder;

TEST_F(ErrorText, PathIsValidUtf8ForTheUser)
{
    try {
        notestore::read(prefix, "caf\xe9 \xc3\xa9");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.path(), native("data/caf\xef\xbf\xbd \xc3\xa9.txt")) << "the stray byte reads as U+FFFD";
        EXPECT_TRUE(namesPathAndReason(error, native("data/caf\xe9 \xc3\xa9.txt"))) << "what() keeps the bytes";
    }
    try {
        notestore::write(prefix, "a\0b"s, "t");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.path(), native("data/a\\0b.txt"));
    }
}

TEST_F(ErrorText, CallersOwnError)
{
    const Error error("geen vrije titel");
    EXPECT_EQ(error.reason(), Reason::Other);
    EXPECT_EQ(error.path(), "");
    EXPECT_EQ(error.systemText(), "geen vrije titel");
    EXPECT_STREQ(error.what(), "geen vrije titel");
    const Error copy = error; // an exception is copied when thrown and caught
    EXPECT_EQ(copy.systemText(), error.systemText());
}

#ifndef _WIN32
// --- failures that need another user, a limit or another file system (POSIX) ---

// A private tmpfs over data/, seen by this (child) process only: in a mount
// namespace of its own, as root or in a user namespace of its own.
bool mountPrivateTmpfs(unsigned long flags)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("quillet-test", "data", "tmpfs", flags, "size=16k") == 0;
}

struct LimitCase : NamedCase {
    bool unprivileged;
    bool (*prepare)(); // in the child; false when this system does not allow it
    Reason reason;
};

class FailureInChild : public WorkFolderWith<LimitCase> { };

TEST_P(FailureInChild, CarriesItsReason)
{
    const LimitCase& c = GetParam();
    notestore::write(prefix, "x", "de oude tekst");
    if (c.unprivileged) {
        ASSERT_EQ(::chmod("data/x.txt", 0444), 0);
        ASSERT_EQ(::chmod("data", 0555), 0);
    }
    const ChildOutcome outcome = inChild(
        [&]() -> std::string {
            if (!c.prepare())
                return "skip";
            try {
                notestore::write(prefix, "x", std::string(100000, 'n'));
                return "no error";
            } catch (const Error& error) {
                std::ostringstream reason;
                PrintTo(error.reason(), &reason);
                return reason.str();
            }
        },
        c.unprivileged);
    ::chmod("data", 0755);
    if (outcome.skipped || outcome.output == "skip")
        GTEST_SKIP() << "this system does not allow it";
    EXPECT_EQ(outcome.output, ::testing::PrintToString(c.reason));
    EXPECT_EQ(readBytes(note("x")), "de oude tekst\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FailureInChild,
    ::testing::Values(LimitCase{{"NoPermission"}, true, [] { return true; }, Reason::NoPermission},
                      LimitCase{{"FileSizeLimit"},
                                false,
                                [] {
                                    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
                                    const rlimit limit{4096, 4096};
                                    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
                                },
                                Reason::TooLarge},
                      LimitCase{{"DiskFull"}, false, [] { return mountPrivateTmpfs(0); }, Reason::DiskFull},
                      LimitCase{{"ReadOnlyFileSystem"},
                                false,
                                [] { return mountPrivateTmpfs(MS_RDONLY); },
                                Reason::ReadOnlyFileSystem}),
    CaseName());
#endif

} // namespace
} // namespace storetest
