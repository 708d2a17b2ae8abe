// The storm's limit, with nothing of the program's code, in the working
// folder a storm left: what a fresh start needs to show the list and the
// search's answer exactly, and the answer it shows.
//
//   bench_storm_limit <word>   timed: a walk of the data folder (its paths
//                              kept), then every file read and searched for
//                              the word without regard to ASCII case, its
//                              display name too, on as many threads as this
//                              process may use cores (at most eight, as the
//                              program's readers). Prints the times, the
//                              list (the walk's names in the list's order:
//                              the reverse of the walk) and the answer (the
//                              notes whose names hold the word, then those
//                              whose texts do, each in the list's order),
//                              each counted and fingerprinted, and the files
//                              of the answer
#include "benchdata.h"
#include "benchlimits.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view dataFolder = "data";

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void printList(const char* field, const limits::ListFingerprint& list)
{
    std::printf("  \"%s\": {\"count\": %zu, \"fingerprint\": \"%016llx\"", field, list.count(),
                static_cast<unsigned long long>(list.value()));
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <word>\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> paths = limits::walkPaths(std::string(dataFolder));
    const double walked = msSince(start);
    const std::vector<unsigned char> found =
        limits::findInFiles(paths, dataFolder.size() + 1, argv[1], limits::readerThreads());
    const double total = msSince(start);

    limits::ListFingerprint list, answer;
    std::vector<std::size_t> byName, byText; // in the list's order
    for (std::size_t i = paths.size(); i-- > 0;) {
        list.add(limits::displayNameInData(paths[i]));
        if (found[i] & limits::foundInName)
            byName.push_back(i);
        else if (found[i] & limits::foundInText)
            byText.push_back(i);
    }
    byName.insert(byName.end(), byText.begin(), byText.end());
    for (const std::size_t i : byName)
        answer.add(limits::displayNameInData(paths[i]));

    std::printf("{\n  \"walk_ms\": %.3f,\n  \"ms\": %.3f,\n  \"threads\": %u,\n", walked, total,
                limits::readerThreads());
    printList("list", list);
    std::printf("},\n");
    printList("answer", answer);
    std::printf(", \"files\": [");
    for (std::size_t i = 0; i < byName.size(); ++i)
        std::printf("%s\n    %s", i ? "," : "", benchdata::jsonString(paths[byName[i]]).c_str());
    std::printf("]}\n}\n");
    return 0;
}
