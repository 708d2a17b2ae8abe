// The real program in a real X server: starts quillet under Xvfb in a fresh
// working folder holding a few notes, waits for its main window to appear
// with the caption "Quillet", asks it to close the way a window manager does
// (a WM_DELETE_WINDOW message), and checks that the program ends by itself
// with status 0 and that the working folder, notes included, is exactly as it
// was: same files, same bytes, same modification times.
//
// Usage: scripts/with-xvfb real_window_test <quillet>
// Runs on the X server named by DISPLAY. Exits 0 on success, 1 on failure,
// 77 (skipped) when there is no X server.
#include "x11windows.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSkipped = 77;

bool failed = false;

void fail(const std::string& message)
{
    std::printf("FAIL: %s\n", message.c_str());
    failed = true;
}

// ------------------------------------------------------------ the folder

struct Entry {
    char type = '?'; // f(ile), d(irectory), l(ink)
    std::string bytes;
    std::int64_t mtimeNs = 0;
    mode_t mode = 0;
    bool operator==(const Entry&) const = default;
};

std::map<std::string, Entry> snapshot(const fs::path& root)
{
    std::map<std::string, Entry> result;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        struct stat st;
        if (::lstat(item.path().c_str(), &st) != 0)
            continue;
        Entry entry;
        entry.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        entry.mode = st.st_mode;
        if (S_ISDIR(st.st_mode)) {
            entry.type = 'd';
        } else if (S_ISLNK(st.st_mode)) {
            entry.type = 'l';
            entry.bytes = fs::read_symlink(item.path()).string();
        } else {
            entry.type = 'f';
            std::ifstream in(item.path(), std::ios::binary);
            entry.bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        result[fs::relative(item.path(), root).string()] = entry;
    }
    return result;
}

void compareSnapshots(const std::map<std::string, Entry>& before, const std::map<std::string, Entry>& after)
{
    for (const auto& [path, entry] : before) {
        const auto it = after.find(path);
        if (it == after.end())
            fail("gone after the run: " + path);
        else if (it->second.type != entry.type || it->second.bytes != entry.bytes)
            fail("contents changed: " + path);
        else if (it->second.mtimeNs != entry.mtimeNs || it->second.mode != entry.mode)
            fail("rewritten or its mode changed (same bytes): " + path);
    }
    for (const auto& [path, entry] : after)
        if (!before.count(path))
            fail("new after the run: " + path);
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// ------------------------------------------------------------ processes

pid_t spawn(const std::vector<std::string>& args, const fs::path& folder, const std::vector<std::string>& env,
            int keepFd = -1)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (!folder.empty() && ::chdir(folder.c_str()) != 0)
        _exit(126);
    for (const std::string& assignment : env) {
        const std::size_t eq = assignment.find('=');
        ::setenv(assignment.substr(0, eq).c_str(), assignment.substr(eq + 1).c_str(), 1);
    }
    if (keepFd >= 0)
        ::fcntl(keepFd, F_SETFD, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
}

// The exit status once the process has ended, or nothing if it is still running after `limit`.
std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return -1;
        if (Clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

std::string describe(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + ::strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// ------------------------------------------------------------ X

using x11windows::TopLevelWindow;

// The top-level windows on show, their names read up to 16 KiB.
std::vector<TopLevelWindow> visibleTopWindows(Display* display)
{
    return x11windows::topLevelWindowsOnShow(display, 4096);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <quillet>\n", argv[0]);
        return 2;
    }
    const std::string quillet = fs::absolute(argv[1]).string();
    const char* const displayVariable = std::getenv("DISPLAY");
    if (!displayVariable || !*displayVariable) {
        std::printf("no X server (DISPLAY is not set): skipped\n");
        return kSkipped;
    }
    const std::string displayName = displayVariable;

    // A working folder with a few notes of different kinds.
    std::string templ = (fs::temp_directory_path() / "quillet-e2e-XXXXXX").string();
    if (!::mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = templ;
    writeFile(work / "data" / "Boodschappen.txt", "Melk\r\nBrood\r\n");
    writeFile(work / "data" / "Caf\xC3\xA9 de Paris.txt", "Adres: Rue 1\nTel 012\rzonder einde");
    writeFile(work / "data" / "werk" / "Planning.txt", "Maandag\r\n\x1Anooit gelezen\r\n");
    writeFile(work / "data" / "Oud (Windows-1252).txt", "Z\xE9\xE9r oud\r\n");
    writeFile(work / "data" / "leeg.txt", "");
    const auto before = snapshot(work);

    std::printf("X server %s, working folder %s\n", displayName.c_str(), work.c_str());

    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) {
        fail("cannot connect to " + displayName);
        fs::remove_all(work);
        return 1;
    }
    XSetErrorHandler(x11windows::ignoreErrors); // windows may vanish while we look

    const pid_t program = spawn({quillet}, work, {"DISPLAY=" + displayName, "QT_QPA_PLATFORM=xcb"});
    const auto started = Clock::now();

    // Wait for the main window.
    std::optional<TopLevelWindow> mainWindow;
    std::optional<int> endedEarly;
    std::vector<TopLevelWindow> seen;
    while (Clock::now() - started < 30s) {
        if ((endedEarly = waitFor(program, 0ms)))
            break;
        seen = visibleTopWindows(display);
        if (!seen.empty()) {
            // Give a second window (none should come) a moment to show up too.
            std::this_thread::sleep_for(300ms);
            seen = visibleTopWindows(display);
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    const double appearedAfter = std::chrono::duration<double>(Clock::now() - started).count();

    if (endedEarly) {
        fail("quillet ended before showing a window: " + describe(*endedEarly));
    } else if (seen.empty()) {
        fail("no window appeared within 30 s");
    } else {
        for (const TopLevelWindow& w : seen)
            std::printf("window 0x%lx: _NET_WM_NAME \"%s\", WM_NAME \"%s\"\n", w.id,
                        w.netWmName.value_or("(none)").c_str(), w.wmName.value_or("(none)").c_str());
        if (seen.size() != 1)
            fail("expected only the main window on screen, found " + std::to_string(seen.size()) + " windows");
        const TopLevelWindow& w = seen.front();
        if (w.netWmName != "Quillet" && !(!w.netWmName && w.wmName == "Quillet"))
            fail("the main window's caption is not exactly \"Quillet\"");
        else if (w.wmName && *w.wmName != "Quillet")
            fail("the main window's WM_NAME is not exactly \"Quillet\"");
        else
            mainWindow = w;
    }

    if (mainWindow) {
        std::printf("main window \"Quillet\" appeared after %.2f s\n", appearedAfter);
        if (!x11windows::takesDeleteWindow(display, mainWindow->id))
            fail("the main window does not take WM_DELETE_WINDOW");
        x11windows::requestClose(display, mainWindow->id);
        const auto closed = Clock::now();
        const std::optional<int> status = waitFor(program, 15000ms);
        if (!status) {
            fail("quillet still running 15 s after its main window was asked to close");
        } else {
            std::printf("quillet ended %.2f s after the close request: %s\n",
                        std::chrono::duration<double>(Clock::now() - closed).count(), describe(*status).c_str());
            if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
                fail("quillet did not end with status 0: " + describe(*status));
        }
    }
    if (waitFor(program, 0ms) == std::nullopt) {
        ::kill(program, SIGKILL);
        waitFor(program, 5000ms);
    }
    XCloseDisplay(display);

    compareSnapshots(before, snapshot(work));
    std::error_code ignored;
    fs::remove_all(work, ignored);
    if (failed)
        return 1;
    std::printf("the working folder is unchanged (%zu entries)\n", before.size());
    return 0;
}
