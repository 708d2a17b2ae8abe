// What was typed survives the ends a user does not choose. Each run starts the
// program's windows in a child process (recovery_child) in a fresh working
// folder with one note and a per-user data location of its own, and checks
// the bytes on disk afterwards.
//
//   recovery_test CHILD signals        SIGTERM, SIGHUP and SIGINT while text is typed: the child saves
//                                      it as on quitting, without a question (a note changed elsewhere
//                                      meanwhile keeps both versions), and ends with status 0; text in
//                                      the new-note window stays in the recovery journal
//   recovery_test CHILD crash [N [S]]  N times (default 20; seed S, random when not given, printed):
//                                      SIGKILL at a random moment while typing, then a start that answers
//                                      Ja to the offer: the recovered text is what was typed, at least
//                                      everything typed 2 s before the kill; the note's file is never
//                                      touched
//   recovery_test CHILD live           a child types and stays alive: a second start in the same folder
//                                      is asked nothing and leaves its record as it is; once the first
//                                      is killed, a start is offered its text
//
// Exits 0 on success, 1 on failure.
#include "typedtext.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

bool failed = false;

void fail(const std::string& message)
{
    std::printf("FAIL: %s\n", message.c_str());
    failed = true;
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::vector<fs::path> filesUnder(const fs::path& folder, const std::string& extension = {})
{
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && (extension.empty() || it->path().extension() == extension))
            files.push_back(it->path());
    return files;
}

// A fresh working folder holding data/a.txt, and a per-user data location.
struct Workplace {
    fs::path root;
    Workplace()
    {
        std::string name = (fs::temp_directory_path() / "quillet-recovery-XXXXXX").string();
        if (!::mkdtemp(name.data()))
            std::abort();
        root = name;
        writeFile(root / "work" / "data" / "a.txt", "melk\r\n");
        fs::create_directories(root / "user");
    }
    ~Workplace() { fs::remove_all(root); }
    fs::path work() const { return root / "work"; }
    fs::path note(const std::string& name = "a.txt") const { return work() / "data" / name; }
    std::vector<fs::path> records() const { return filesUnder(root / "user", ".recovery"); }
};

// The child, its output read line by line.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& arguments, const Workplace& place)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            std::abort();
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            if (::chdir(place.work().c_str()) != 0)
                ::_exit(126);
            ::setenv("XDG_DATA_HOME", (place.root / "user").c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        output = out[0];
    }
    ~Child()
    {
        if (pid > 0 && !status) {
            ::kill(pid, SIGKILL);
            waitForEnd(5s);
        }
        ::close(output);
    }

    // The next line, or nothing when none came in time (or the child ended).
    std::optional<std::string> line(std::chrono::milliseconds timeout)
    {
        const auto end = Clock::now() + timeout;
        for (;;) {
            if (const std::size_t newline = buffer.find('\n'); newline != std::string::npos) {
                std::string text = buffer.substr(0, newline);
                buffer.erase(0, newline + 1);
                return text;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{output, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1)
                return std::nullopt;
            char bytes[4096];
            const ssize_t n = ::read(output, bytes, sizeof bytes);
            if (n <= 0)
                return std::nullopt;
            buffer.append(bytes, static_cast<std::size_t>(n));
        }
    }

    bool waitFor(const std::string& wanted, std::chrono::milliseconds timeout)
    {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end)
            if (const auto text = line(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now())))
                if (*text == wanted)
                    return true;
        return false;
    }

    void signal(int number) { ::kill(pid, number); }

    std::optional<int> waitForEnd(std::chrono::milliseconds timeout)
    {
        const auto end = Clock::now() + timeout;
        while (!status) {
            int raw = 0;
            if (::waitpid(pid, &raw, WNOHANG) == pid)
                status = raw;
            else if (Clock::now() >= end)
                break;
            else
                std::this_thread::sleep_for(20ms);
        }
        return status;
    }

private:
    pid_t pid = -1;
    int output = -1;
    std::string buffer;
    std::optional<int> status;
};

std::string describe(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + ::strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// ------------------------------------------------------------------ signals

enum class Situation { Typed, ChangedElsewhere, NewNoteWindow };

void signalWhile(const std::string& child, int number, Situation situation)
{
    const std::string what = std::string(::strsignal(number)) + ", " +
                             (situation == Situation::Typed              ? "typed text"
                              : situation == Situation::ChangedElsewhere ? "note changed elsewhere"
                                                                         : "new-note window");
    Workplace place;
    constexpr int typed = 12;
    Child program(child,
                  situation == Situation::NewNoteWindow
                      ? std::vector<std::string>{"new", "Nieuw", "nog niet opgeslagen"}
                      : std::vector<std::string>{"type", "a", std::to_string(typed), "5"},
                  place);
    if (!program.waitFor("ready", 30s)) {
        fail(what + ": the child never got ready");
        return;
    }
    if (situation == Situation::ChangedElsewhere)
        writeFile(place.note(), "van elders\r\n");
    program.signal(number);
    const std::optional<int> status = program.waitForEnd(20s);
    if (!status) {
        fail(what + ": still running 20 s after the signal (a question box?)");
        return;
    }
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        fail(what + ": ended with " + describe(*status));
    const std::string typedNote = "melk\r\n" + typedtext::first(typed) + "\r\n";
    switch (situation) {
    case Situation::Typed:
        if (readFile(place.note()) != typedNote)
            fail(what + ": the note holds \"" + readFile(place.note()) + "\"");
        if (!place.records().empty())
            fail(what + ": a recovery file is left although the text was saved");
        break;
    case Situation::ChangedElsewhere:
        if (readFile(place.note()) != "van elders\r\n")
            fail(what + ": the other program's text was overwritten");
        if (readFile(place.note("a (kopie).txt")) != typedNote)
            fail(what + ": the typed text is not in \"a (kopie).txt\"");
        break;
    case Situation::NewNoteWindow: {
        const std::vector<fs::path> records = place.records();
        if (fs::exists(place.note("Nieuw.txt")))
            fail(what + ": the new note was saved without the user pressing Opslaan");
        if (records.size() != 1 || readFile(records.front()).find("nog niet opgeslagen") == std::string::npos)
            fail(what + ": the typed new note is not in the recovery journal");
        break;
    }
    }
    std::printf("%s: %s\n", what.c_str(), describe(*status).c_str());
}

// What a start that answers Ja to every offer found: how many questions it was
// asked and the note window's text after them (nothing when no note was open).
struct Recovered {
    std::optional<int> asked;
    std::optional<std::string> text;
    bool answered = false; // "text" or "none" came
};

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

Recovered recoverIn(const std::string& child, const Workplace& place)
{
    Recovered found;
    Child recovering(child, {"recover"}, place);
    while (const auto text = recovering.line(30s)) {
        if (text->rfind("asked ", 0) == 0)
            found.asked = std::atoi(text->c_str() + 6);
        if (text->rfind("text ", 0) == 0 || *text == "none") {
            found.answered = true;
            if (*text != "none")
                found.text = fromHex(text->substr(5));
            break;
        }
    }
    recovering.waitForEnd(10s);
    return found;
}

// -------------------------------------------------------------------- crash

void killWhileTyping(const std::string& child, std::mt19937& random, int round)
{
    Workplace place;
    std::vector<Clock::time_point> typedAt; // when the child said it typed each character
    Clock::time_point killedAt;
    {
        Child typing(child, {"type", "a", "1000000", "20"}, place);
        std::uniform_int_distribution<int> after(1200, 3500);
        const auto killAt = Clock::now() + std::chrono::milliseconds(after(random));
        bool started = false;
        while (Clock::now() < killAt) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(killAt - Clock::now());
            const std::optional<std::string> text = typing.line(std::max(left, 1ms));
            if (!text)
                continue;
            if (text->rfind("typed ", 0) == 0) {
                typedAt.push_back(Clock::now());
                started = true;
            }
        }
        if (!started) {
            fail("round " + std::to_string(round) + ": the child typed nothing");
            return;
        }
        typing.signal(SIGKILL);
        killedAt = Clock::now();
        typing.waitForEnd(10s);
    }
    if (readFile(place.note()) != "melk\r\n")
        fail("round " + std::to_string(round) + ": the note's file was written to");
    if (filesUnder(place.work() / "data").size() != 1)
        fail("round " + std::to_string(round) + ": something beside the note was left in the data folder");

    const Recovered answer = recoverIn(child, place);
    std::size_t safe = 0; // characters typed at least 2 s before the kill
    while (safe < typedAt.size() && typedAt[safe] <= killedAt - 2s)
        ++safe;
    if (!answer.text) {
        if (safe > 0)
            fail("round " + std::to_string(round) + ": nothing recovered, " + std::to_string(safe) +
                 " characters were typed 2 s before the kill");
        return;
    }
    const std::string& recovered = *answer.text;
    const std::string start = "melk\r\n";
    const std::size_t count = recovered.size() >= start.size() ? recovered.size() - start.size() : 0;
    if (recovered.rfind(start, 0) != 0 || recovered != start + typedtext::first(static_cast<int>(count)))
        fail("round " + std::to_string(round) + ": recovered \"" + recovered + "\" is not what was typed");
    else if (count < safe || count > typedAt.size())
        fail("round " + std::to_string(round) + ": recovered " + std::to_string(count) + " characters; typed " +
             std::to_string(typedAt.size()) + ", of which " + std::to_string(safe) + " 2 s before the kill");
    std::printf("round %d: typed %zu, %zu of them 2 s before the kill, recovered %zu\n", round, typedAt.size(), safe,
                count);
}

// --------------------------------------------------------------------- live

// The record that holds `text`, once the journal wrote it (within a second or two).
std::optional<fs::path> recordHolding(const Workplace& place, const std::string& text, std::chrono::seconds timeout)
{
    const auto end = Clock::now() + timeout;
    for (;;) {
        for (const fs::path& record : place.records())
            if (const std::string bytes = readFile(record);
                bytes.size() >= text.size() && bytes.compare(bytes.size() - text.size(), text.size(), text) == 0)
                return record;
        if (Clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

void secondStartBesideALiveOne(const std::string& child)
{
    Workplace place;
    constexpr int typed = 12;
    const std::string typedText = "melk\r\n" + typedtext::first(typed);
    Child first(child, {"type", "a", std::to_string(typed), "5"}, place);
    if (!first.waitFor("ready", 30s)) {
        fail("live: the first child never got ready");
        return;
    }
    const std::optional<fs::path> record = recordHolding(place, typedText, 10s);
    if (!record) {
        fail("live: the first child's text never reached the recovery journal");
        return;
    }
    const std::string recorded = readFile(*record);

    const Recovered beside = recoverIn(child, place);
    if (!beside.answered || beside.asked != 0 || beside.text)
        fail("live: a start beside the running child was asked " + std::to_string(beside.asked.value_or(-1)) +
             " questions" + (beside.text ? " and opened \"" + *beside.text + "\"" : std::string()));
    if (!fs::exists(*record) || readFile(*record) != recorded)
        fail("live: the running child's record was removed or changed by the other start");

    first.signal(SIGKILL);
    if (!first.waitForEnd(10s))
        fail("live: the first child outlived SIGKILL");
    const Recovered after = recoverIn(child, place);
    if (after.asked != 1 || after.text != typedText)
        fail("live: after the kill a start was asked " + std::to_string(after.asked.value_or(-1)) +
             " questions and recovered \"" + after.text.value_or("nothing") + "\"");
    std::printf("live: beside the running child asked %d, after its kill asked %d\n", beside.asked.value_or(-1),
                after.asked.value_or(-1));
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CHILD signals | crash [ROUNDS [SEED]] | live\n", argv[0]);
        return 2;
    }
    const std::string child = fs::absolute(argv[1]).string();
    const std::string scenario = argv[2];
    if (scenario == "signals") {
        for (const int number : {SIGTERM, SIGHUP, SIGINT})
            for (const Situation situation : {Situation::Typed, Situation::ChangedElsewhere, Situation::NewNoteWindow})
                signalWhile(child, number, situation);
    } else if (scenario == "crash") {
        const int rounds = argc > 3 ? std::atoi(argv[3]) : 20;
        const unsigned seed =
            argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : std::random_device{}();
        std::printf("seed %u (give it after the rounds to repeat the kill times)\n", seed);
        std::mt19937 random(seed);
        for (int round = 1; round <= rounds; ++round)
            killWhileTyping(child, random, round);
    } else if (scenario == "live") {
        secondStartBesideALiveOne(child);
    } else {
        std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
        return 2;
    }
    return failed ? 1 : 0;
}
