// The note index's own steps on one large note, which decide how large a
// note may be and still be searched by its text: folding it when it is read,
// and the search for one word in it that every keystroke makes, next to a
// plain scan of its bytes for the same word.
#include "benchdata.h"
#include "registration.h"

#include "foldedtexts.h"
#include "textmatch.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// A word the note does not hold, so that the whole note is scanned.
const std::string absentWord = "zeldzaam";

void BM_FoldNote(benchmark::State& state)
{
    const std::string text = benchdata::bigNoteText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string folded = textmatch::folded(text);
        benchmark::DoNotOptimize(folded.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_SearchNote(benchmark::State& state)
{
    const std::string text = benchdata::bigNoteText(static_cast<std::size_t>(state.range(0)));
    FoldedTexts texts;
    texts.set(0, textmatch::folded(text));
    const textmatch::WordFinder finder(absentWord);
    for (auto _ : state) {
        int found = 0;
        texts.forEachHolding(finder, [&](FoldedTexts::Id, std::string_view) { ++found; });
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The same scan with the C library alone, over the note's own bytes.
void BM_SearchNoteLimit(benchmark::State& state)
{
    const std::string text = benchdata::bigNoteText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const void* found = ::memmem(text.data(), text.size(), absentWord.data(), absentWord.size());
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

} // namespace

int main(int argc, char** argv)
{
    registration::add("BM_FoldNote", &BM_FoldNote, 15, 5);
    registration::add("BM_SearchNote", &BM_SearchNote, 15, 20);
    registration::add("BM_SearchNoteLimit", &BM_SearchNoteLimit, 15, 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
