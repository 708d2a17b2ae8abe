// The note store next to its limits: list + displayName of a whole tree,
// read of a big note, and a durable save of a big note.
#include "benchdata.h"
#include "benchlimits.h"
#include "checks.h"
#include "registration.h"

#include "store/notestore.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What showNotes asks of the store: the found paths and their display names.
std::vector<std::string> storeNames()
{
    const std::string prefix = notestore::dataPrefix();
    const std::vector<std::string> found = notestore::list(prefix);
    std::vector<std::string> names;
    names.reserve(found.size());
    for (const std::string& path : found)
        names.push_back(notestore::displayName(path, prefix));
    return names;
}

// Called before the timing loop by the store's benchmark and the limit's alike, so both run in the
// same tree. On false the caller returns without entering its loop.
bool enterTree(benchmark::State& state)
{
    // Has to come before the check: the limit walks the relative path "data", which resolves
    // against the working folder set here.
    fs::current_path(benchdata::tree(static_cast<std::size_t>(state.range(0))));
    // The two vectors are compared element by element, so the same names in another order, or one
    // name listed twice, count as a difference.
    return checks::once(
        state, "list", [] { return storeNames() == limits::walkNames("data"); },
        "the store's list differs from the limit's walk");
}

void BM_StoreList(benchmark::State& state)
{
    if (!enterTree(state))
        return;
    for (auto _ : state) {
        // Made inside the loop, so freeing the names is timed along with building them; the
        // limit's loop does the same.
        std::vector<std::string> names = storeNames();
        benchmark::DoNotOptimize(names.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StoreListLimit(benchmark::State& state)
{
    if (!enterTree(state))
        return;
    for (auto _ : state) {
        std::vector<std::string> names = limits::walkNames("data");
        benchmark::DoNotOptimize(names.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Fills both out-parameters before the check reads them. `file` is relative to the folder entered
// here, so it is good only until the working folder changes again.
bool enterBigNote(benchmark::State& state, std::string& title, std::string& file)
{
    const auto mebibytes = static_cast<std::size_t>(state.range(0));
    fs::current_path(benchdata::bigNotes(mebibytes));
    title = benchdata::bigNoteTitle(mebibytes);
    file = "data/" + title + ".txt";
    return checks::once(
        state, "read", [&] { return notestore::read(notestore::dataPrefix(), title) == limits::readLinesCrLf(file); },
        "the store's text differs from the limit's");
}

void BM_StoreRead(benchmark::State& state)
{
    std::string title, file;
    if (!enterBigNote(state, title, file))
        return;
    // Fetched once ahead of the loop, so the timing covers the read alone; storeNames, by
    // contrast, asks for the prefix in each timed pass.
    const std::string prefix = notestore::dataPrefix();
    for (auto _ : state) {
        std::string text = notestore::read(prefix, title);
        benchmark::DoNotOptimize(text.data());
    }
    // Counted from the nominal size, not from the text returned: with range(0) at 10, each
    // iteration adds 10 << 20 = 10485760 bytes.
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

void BM_StoreReadLimit(benchmark::State& state)
{
    std::string title, file;
    if (!enterBigNote(state, title, file))
        return;
    for (auto _ : state) {
        std::string text = limits::readLinesCrLf(file);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

void BM_StoreWrite(benchmark::State& state)
{
    const auto mebibytes = static_cast<std::size_t>(state.range(0));
    const std::string text = benchdata::bigNoteText(mebibytes);
    const std::string title = benchdata::bigNoteTitle(mebibytes);
    fs::current_path(benchdata::scratch("store-write"));
    const std::string prefix = notestore::dataPrefix();
    if (checks::failedBefore(state, "save"))
        return;
    notestore::write(prefix, title, text); // each timed save replaces a note
    for (auto _ : state)
        notestore::write(prefix, title, text);
    // The real length of the text, cast because iterations() is signed and size() is not.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    // The limit writes exactly these bytes: the saved note holds them too.
    checks::holds(state, "save", benchdata::readFile("data/" + title + ".txt") == text,
                  "the saved note differs from the bytes the limit writes");
}

// Leaves the working folder as it is: the save and the read back after the loop both use the path
// built from `folder`.
void BM_StoreWriteLimit(benchmark::State& state)
{
    const auto mebibytes = static_cast<std::size_t>(state.range(0));
    const std::string text = benchdata::bigNoteText(mebibytes);
    const std::string name = benchdata::bigNoteTitle(mebibytes) + ".txt";
    const std::string folder = benchdata::scratch("limit-write") + "/data";
    if (checks::failedBefore(state, "limit save"))
        return;
    // Untimed, so that each timed write finds the file already there, as in BM_StoreWrite.
    limits::durableWrite(folder, name, text);
    for (auto _ : state)
        limits::durableWrite(folder, name, text);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    checks::holds(state, "limit save", benchdata::readFile(folder + "/" + name) == text,
                  "the limit's file differs from the bytes it wrote");
}

using registration::add;

// Store and limit are registered with the same numbers, which keeps their figures comparable; a
// change to one belongs in the other too.
void registerAll()
{
    // The first element spells out std::pair because the list's element type is deduced from it;
    // the bare braces after it only convert to that type.
    for (auto [name, function] :
         {std::pair{"BM_StoreList", &BM_StoreList}, {"BM_StoreListLimit", &BM_StoreListLimit}}) {
        add(name, function, 10000, 20);
        add(name, function, 100000, 3);
    }
    for (auto [name, function] :
         {std::pair{"BM_StoreRead", &BM_StoreRead}, {"BM_StoreReadLimit", &BM_StoreReadLimit}}) {
        add(name, function, 1, 50);
        add(name, function, 10, 10);
        add(name, function, 15, 3);
    }
    add("BM_StoreWrite", &BM_StoreWrite, 10, 5);
    add("BM_StoreWriteLimit", &BM_StoreWriteLimit, 10, 5);
}

} // namespace

int main(int argc, char** argv)
{
    // Taken before any benchmark runs, since enterTree, enterBigNote and BM_StoreWrite each move
    // the process to another folder and none moves it back.
    const fs::path home = fs::current_path();
    registerAll();
    benchmark::Initialize(&argc, argv);
    // Initialize has taken the library's own flags out of argv by now, so whatever is left is
    // unknown and ends the program with 2 before anything is run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::current_path(home);
    // A failed check shows in the exit status, 1 instead of 0, so a caller need not search the
    // printed figures for it.
    return checks::anyFailed() ? 1 : 0;
}
