// Crash in the middle of a save: a child process saves one note over and over,
// alternating a long and a short version, and is killed with SIGKILL at a
// random moment, a few hundred times. After every kill the note must hold one
// of the two versions byte for byte, at most one temporary file may be left in
// the note's folder, and after the next save of that note (made here) none may
// be left at all.
//
// Usage: crash_save_test <child> [--kills N] [--seconds S] [--seed N]
// Exits 0 when every kill passed, 1 otherwise; prints the figures either way.
#include "store/notestore.h"
#include "versions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The store's temporary files: ".quillet-" + 16 hex digits + ".tmp".
bool isTemporaryName(const std::string& name)
{
    constexpr std::size_t digits = 16;
    const std::string head = ".quillet-", tail = ".tmp";
    if (name.size() != head.size() + digits + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<long>(head.size()), name.end() - static_cast<long>(tail.size()),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct FolderState {
    bool noteThere = false;
    std::string note;
    std::vector<std::string> temporaries; // names
    std::vector<std::uintmax_t> temporarySizes;
    std::vector<std::string> others; // anything else in the folder
};

FolderState look(const fs::path& folder, const std::string& noteName)
{
    FolderState state;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == noteName) {
            state.noteThere = true;
            state.note = readFile(entry.path());
        } else if (isTemporaryName(name) && entry.is_regular_file()) {
            state.temporaries.push_back(name);
            state.temporarySizes.push_back(entry.file_size());
        } else {
            state.others.push_back(name);
        }
    }
    return state;
}

// Failures by kind, with the first few messages of each.
class Failures {
public:
    void add(const std::string& kind, const std::string& detail)
    {
        auto& [count, examples] = byKind_[kind];
        if (++count <= 3)
            examples.push_back(detail);
    }
    bool any() const { return !byKind_.empty(); }
    void print() const
    {
        for (const auto& [kind, entry] : byKind_) {
            std::printf("FAIL %s: %d time(s)\n", kind.c_str(), entry.first);
            for (const std::string& e : entry.second)
                std::printf("     e.g. %s\n", e.c_str());
        }
    }

private:
    std::map<std::string, std::pair<int, std::vector<std::string>>> byKind_;
};

struct Child {
    pid_t pid = -1;
    int ready = -1; // read end of the child's standard output
};

Child startChild(const std::string& program)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        std::exit(1);
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

bool waitReady(const Child& child, int timeoutMs)
{
    pollfd p{child.ready, POLLIN, 0};
    char byte = 0;
    return ::poll(&p, 1, timeoutMs) == 1 && ::read(child.ready, &byte, 1) == 1 && byte == 'r';
}

std::string describeStatus(int status)
{
    if (WIFEXITED(status))
        return "exited with " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("ended by signal ") + ::strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <child> [--kills N] [--seconds S] [--seed N]\n", argv[0]);
        return 2;
    }
    const std::string childProgram = fs::absolute(argv[1]).string();
    int kills = 300;
    double budgetSeconds = 50;
    std::uint64_t seed = std::random_device{}();
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--kills")
            kills = std::atoi(argv[i + 1]);
        else if (option == "--seconds")
            budgetSeconds = std::atof(argv[i + 1]);
        else if (option == "--seed")
            seed = std::strtoull(argv[i + 1], nullptr, 10);
    }
    // Fewer kills than this (a very slow machine running out of time) prove too little.
    const int minimumKills = std::min(kills, 50);

    char pattern[] = "quillet-crash-XXXXXX";
    const fs::path base = fs::temp_directory_path();
    std::string templ = (base / pattern).string();
    if (!::mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = templ;
    fs::current_path(work);

    const std::string prefix = notestore::dataPrefix();
    const std::string title = crashtest::kTitle;
    const std::string noteName = title + ".txt";
    const fs::path folder = work / "data";
    const std::string longText = crashtest::longVersion();
    const std::string shortText = crashtest::shortVersion();

    // How long one round of the child takes here, to spread the kills over it.
    const auto calibrationStart = Clock::now();
    for (int i = 0; i < 2; ++i) {
        notestore::write(prefix, title, longText);
        notestore::write(prefix, title, shortText);
    }
    const double round = secondsSince(calibrationStart) / 2;
    const auto maxDelay =
        std::chrono::microseconds(std::clamp<std::int64_t>(static_cast<std::int64_t>(round * 2e6), 2000, 200000));
    std::printf("crash test: folder %s, seed %llu, one round (long + short save) %.1f ms, kill after 0-%lld us\n",
                work.c_str(), static_cast<unsigned long long>(seed), round * 1e3,
                static_cast<long long>(maxDelay.count()));
    std::fflush(stdout);

    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::int64_t> delay(0, maxDelay.count());
    Failures failures;
    int done = 0, heldLong = 0, heldShort = 0, leftTemporary = 0, leftPartial = 0;
    bool stopped = false;
    const auto start = Clock::now();

    while (done < kills && secondsSince(start) < budgetSeconds && !stopped) {
        const std::string which = "kill " + std::to_string(done + 1);
        Child child = startChild(childProgram);
        const bool ready = waitReady(child, 10000);
        if (ready)
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child.pid, SIGKILL);
        int status = 0;
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) { }
        ::close(child.ready);
        if (!ready || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
            failures.add("the child did not keep saving until killed",
                         which + ": " + (ready ? "" : "never became ready, ") + describeStatus(status));
            stopped = true; // nothing more can be learned
            break;
        }
        ++done;

        // What the kill left behind.
        FolderState after = look(folder, noteName);
        if (!after.noteThere)
            failures.add("note missing after a kill", which);
        else if (after.note == longText)
            ++heldLong;
        else if (after.note == shortText)
            ++heldShort;
        else
            failures.add("note holds neither version after a kill",
                         which + ": " + std::to_string(after.note.size()) + " bytes");
        if (!after.others.empty())
            failures.add("unexpected file in the note's folder after a kill", which + ": " + after.others.front());
        if (after.temporaries.size() > 1)
            failures.add("more than one temporary file after a kill",
                         which + ": " + std::to_string(after.temporaries.size()));
        if (!after.temporaries.empty()) {
            ++leftTemporary;
            const std::uintmax_t size = after.temporarySizes.front();
            if (size != longText.size() && size != shortText.size())
                ++leftPartial;
        }

        // The next save of the note, made here.
        try {
            notestore::write(prefix, title, shortText);
        } catch (const notestore::Error& e) {
            failures.add("the next save failed", which + ": " + e.what());
        }
        FolderState next = look(folder, noteName);
        if (!next.noteThere || next.note != shortText)
            failures.add("the next save did not store the text", which);
        if (!next.temporaries.empty()) {
            failures.add("temporary file of the killed save still there after the next save",
                         which + ": " + next.temporaries.front());
            // Cleared so that the next kill is judged on its own.
            for (const std::string& name : next.temporaries)
                fs::remove(folder / name);
        }
        if (!next.others.empty())
            failures.add("unexpected file in the note's folder after the next save",
                         which + ": " + next.others.front());
    }

    std::printf("crash test: %d kills in %.1f s; note held the long version %d times, the short one %d times; "
                "%d kills left a temporary file (%d of them partly written)\n",
                done, secondsSince(start), heldLong, heldShort, leftTemporary, leftPartial);
    if (!stopped && done < minimumKills)
        failures.add("too few kills in the time allowed",
                     std::to_string(done) + " of at least " + std::to_string(minimumKills));
    // Without a single kill inside a save the run proved nothing.
    if (!stopped && done >= minimumKills && leftTemporary == 0)
        failures.add("no kill landed in the middle of a save", std::to_string(done) + " kills");
    failures.print();

    fs::current_path(base);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    if (failures.any())
        return 1;
    std::printf("crash test: all %d kills survived\n", done);
    return 0;
}
