// The other program of the storm benchmark: it changes the notes while the
// program's windows show them, each change as fast as the file system
// allows (no fsync), in the working folder's data/.
//
//   bench_storm_maker prepare           makes the storm's tree (stormplan.h)
//   bench_storm_maker <storm> <round>   one storm (a, b, c or d); each round
//                                       makes, rewrites and removes other
//                                       notes. Prints when it began and ended
//                                       (CLOCK_MONOTONIC, nanoseconds) and how
//                                       many changes it made
#include "benchdata.h"
#include "benchlimits.h"
#include "stormplan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

long long monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A number with at least `digits` digits, leading zeros added.
std::string padded(std::size_t number, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*zu", digits, number);
    return text;
}

const char* word(std::size_t i)
{
    return stormplan::words[i % std::size(stormplan::words)];
}

std::string noteText(std::size_t i)
{
    return "Notitie " + std::to_string(i) + " over " + word(i) +
           "\r\nNiet vergeten: bellen, mailen en de lijst bijwerken.\r\nKlaar.\r\n";
}

// ------------------------------------------------------------------ prepare

int prepare()
{
    fs::remove_all("data");
    fs::create_directories("data");
    std::vector<std::string> subfolders;
    for (int i = 1; i <= 40; ++i)
        subfolders.push_back("data/Map " + padded(static_cast<std::size_t>(i), 2));
    for (std::size_t i = 0; i < 10; ++i)
        subfolders.push_back(subfolders[i] + "/Archief");
    for (const std::string& folder : subfolders)
        fs::create_directories(folder);
    const std::string moving = std::string("data/") + stormplan::movingFolder[0];
    fs::create_directories(moving);
    fs::create_directories(std::string("data/") + stormplan::untouchedFolder);
    benchdata::writeWhole(std::string("data/") + stormplan::openNote + ".txt", "Deze notitie blijft open.\r\n");

    std::size_t n = 0;
    const auto note = [&](const std::string& folder) {
        benchdata::writeWhole(folder + "/Notitie " + padded(n, 6) + " " + word(n * 7) + ".txt", noteText(n));
        ++n;
    };
    for (std::size_t i = 0; i < stormplan::topNotes; ++i)
        note("data");
    for (const std::string& folder : subfolders)
        for (std::size_t i = 0; i < stormplan::subfolderNotes; ++i)
            note(folder);
    for (std::size_t i = 0; i < stormplan::movingNotes; ++i)
        note(moving);
    std::printf("%zu\n", n + 1);
    return 0;
}

// ------------------------------------------------------------------ storms

// The notes a storm may rewrite or remove: all but the open note's and those
// of the folder storm d moves, in a fixed order. `also` names folders to
// leave out too.
std::vector<std::string> notesToTouch(const std::vector<std::string>& also = {})
{
    std::vector<std::string> left;
    std::vector<std::string> skipped{std::string("data/") + stormplan::untouchedFolder + "/",
                                     std::string("data/") + stormplan::movingFolder[0] + "/",
                                     std::string("data/") + stormplan::movingFolder[1] + "/"};
    for (const std::string& folder : also)
        skipped.push_back(folder + "/");
    for (std::string& path : limits::walkPaths("data")) {
        const bool skip = std::any_of(skipped.begin(), skipped.end(),
                                      [&](const std::string& folder) { return path.starts_with(folder); });
        if (!skip)
            left.push_back(std::move(path));
    }
    std::sort(left.begin(), left.end());
    return left;
}

// `count` of these paths, spread evenly over them.
std::vector<std::string> spread(const std::vector<std::string>& paths, std::size_t count)
{
    if (paths.size() < count)
        throw std::runtime_error("too few notes left for the storm");
    std::vector<std::string> picked;
    for (std::size_t i = 0; i < count; ++i)
        picked.push_back(paths[i * paths.size() / count]);
    return picked;
}

std::string madeFolder(int round, std::size_t i)
{
    return "data/Storm " + std::to_string(round) + "-" + padded(i, 2);
}

struct Storm {
    long long began = 0;
    std::size_t changes = 0;
};

// a: 10 000 notes made, a hundred in each of 50 new folders and 50 there
// (the data folder among them), one folder after the other by turns.
void makeNotes(int round, Storm& storm)
{
    std::vector<std::string> folders{"data"};
    for (int i = 1; i <= 40; ++i)
        folders.push_back("data/Map " + padded(static_cast<std::size_t>(i), 2));
    for (std::size_t i = 1; i <= 9; ++i)
        folders.push_back("data/Map " + padded(i, 2) + "/Archief");
    storm.began = monotonicNs();
    for (std::size_t i = 0; i < 50; ++i, ++storm.changes) {
        folders.push_back(madeFolder(round, i));
        fs::create_directory(folders.back());
    }
    for (std::size_t i = 0; i < 10'000; ++i, ++storm.changes) {
        const std::string name = "/Storm " + std::to_string(round) + "-" + padded(i, 5) + " " + word(i * 3) + ".txt";
        benchdata::writeWhole(folders[i % folders.size()] + name, "Storm " + std::to_string(round) + ", notitie " +
                                                                      std::to_string(i) + " over " + word(i + 1) +
                                                                      "\r\nGemaakt terwijl de lijst open was.\r\n");
    }
}

// b: 20 000 notes given another text, by turns written where they are and
// replaced by a rename.
void rewriteNotes(int round, Storm& storm)
{
    const std::vector<std::string> notes = spread(notesToTouch(), 20'000);
    storm.began = monotonicNs();
    for (std::size_t i = 0; i < notes.size(); ++i, ++storm.changes) {
        const std::string text = "Herschreven in ronde " + std::to_string(round) + " (" + std::to_string(i) +
                                 "): nu over " + word(i + 2 + static_cast<std::size_t>(round)) + ".\r\n";
        if (i % 2 == 0) {
            benchdata::writeWhole(notes[i], text, true);
        } else {
            const std::string temporary = fs::path(notes[i]).parent_path().string() + "/.storm.tmp";
            benchdata::writeWhole(temporary, text);
            if (::rename(temporary.c_str(), notes[i].c_str()) != 0)
                throw std::runtime_error("cannot rename over " + notes[i]);
        }
    }
}

// c: 10 000 notes removed, and halfway two of the folders storm a made, with
// all they hold.
void removeNotes(int round, Storm& storm)
{
    const std::vector<std::string> folders{madeFolder(round, 0), madeFolder(round, 1)};
    const std::vector<std::string> notes = spread(notesToTouch(folders), 10'000);
    storm.began = monotonicNs();
    for (std::size_t i = 0; i < notes.size(); ++i, ++storm.changes) {
        if (::unlink(notes[i].c_str()) != 0)
            throw std::runtime_error("cannot remove " + notes[i]);
        if (i == notes.size() / 2)
            for (const std::string& folder : folders)
                storm.changes += fs::remove_all(folder);
    }
}

// d: the folder of 5 000 notes renamed, from whichever of its two names it
// has to the other.
void moveFolder(Storm& storm)
{
    const bool first = fs::exists(std::string("data/") + stormplan::movingFolder[0]);
    const std::string from = std::string("data/") + stormplan::movingFolder[first ? 0 : 1];
    const std::string to = std::string("data/") + stormplan::movingFolder[first ? 1 : 0];
    storm.began = monotonicNs();
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw std::runtime_error("cannot rename " + from);
    storm.changes = 1;
}

int storm(char which, int round)
{
    Storm storm;
    switch (which) {
    case 'a': makeNotes(round, storm); break;
    case 'b': rewriteNotes(round, storm); break;
    case 'c': removeNotes(round, storm); break;
    case 'd': moveFolder(storm); break;
    default: return 2;
    }
    const long long ended = monotonicNs();
    std::printf("{\"began\": %lld, \"ended\": %lld, \"changes\": %zu}\n", storm.began, ended, storm.changes);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 2 && std::strcmp(argv[1], "prepare") == 0)
            return prepare();
        if (argc == 3 && std::strlen(argv[1]) == 1)
            return storm(argv[1][0], std::atoi(argv[2]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_storm_maker: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: %s prepare | <a|b|c|d> <round>\n", argv[0]);
    return 2;
}
