// The note index's own steps on one large note, which decide how large a
// note may be and still be searched by its text: folding it when it is read,
// and the search for one word in it that every keystroke makes, next to a
// plain scan of its bytes for the same word.
#include "benchdata.h"
#include "benchlimits.h"
#include "checks.h"
#include "registration.h"

#include "text/foldedtexts.h"
#include "text/textmatch.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// A word the note does not hold, so that the whole note is scanned; and one
// it holds, so that the checks also see a search that finds.
const std::string absentWord = "zeldzaam";
const std::string presentWord = "trema";

// How many of the texts (here one) hold the word, by the index's search.
int indexCount(const FoldedTexts& texts, const std::string& word)
{
    const textmatch::WordFinder finder(word);
    int found = 0;
    texts.forEachHolding(finder, [&](FoldedTexts::Id, std::string_view) { ++found; });
    return found;
}

// The same count the plain way: memmem over the note's own bytes.
int plainCount(const std::string& text, const std::string& word)
{
    return ::memmem(text.data(), text.size(), word.data(), word.size()) ? 1 : 0;
}

void BM_FoldNote(benchmark::State& state)
{
    const std::string text = benchdata::bigNoteText(static_cast<std::size_t>(state.range(0)));
    if (!checks::once(
            state, "fold", [&] { return textmatch::folded(text) == limits::foldPlain(text); },
            "the folded note differs from the note folded the plain way"))
        return;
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
    if (!checks::once(
            state, "search",
            [&] {
                return indexCount(texts, absentWord) == plainCount(text, absentWord) &&
                       indexCount(texts, presentWord) == plainCount(text, presentWord) &&
                       plainCount(text, presentWord) == 1;
            },
            "the index's count of the texts holding a word differs from memmem's"))
        return;
    const textmatch::WordFinder finder(absentWord);
    int found = 0;
    for (auto _ : state) {
        found = 0;
        texts.forEachHolding(finder, [&](FoldedTexts::Id, std::string_view) { ++found; });
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    checks::holds(state, "search timed", found == plainCount(text, absentWord),
                  "the timed search's count differs from memmem's");
}

// The same scan with the C library alone, over the note's own bytes.
void BM_SearchNoteLimit(benchmark::State& state)
{
    const std::string text = benchdata::bigNoteText(static_cast<std::size_t>(state.range(0)));
    const void* found = nullptr;
    for (auto _ : state) {
        found = ::memmem(text.data(), text.size(), absentWord.data(), absentWord.size());
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    checks::holds(state, "search limit", found == nullptr, "memmem found a word the note does not hold");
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
    return checks::anyFailed() ? 1 : 0;
}
