// Which entries held each of the last searches, so that a search need not
// look at every entry again: the names on the GUI thread keep one of these
// (a search is a whole query), the note index one for the texts (a search is
// one word). A search typed on, each of whose earlier words is part of a word
// now, is looked for only among the holders of the earlier one, while they are
// few; a search made before (taking a key back) is known without a look. The
// owner forgets it all at every change of what is searched: holders kept from
// before would miss or keep entries that changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace narrowing {

using Words = std::vector<std::string>;

// Whether every entry that holds all of `now` holds all of `before`: each
// word before is part of a word now.
bool narrows(const Words& before, const Words& now);
// The words of `now` (bit i: word i) that are not among `before` as they
// are: the only ones the holders of `before` are still to be looked at for.
std::uint64_t wordsBeyond(const Words& before, const Words& now);
// Every one of so many words (bit i: word i).
std::uint64_t allOf(std::size_t words);

enum class Step {
    SearchAll, // no search kept helps: look at every entry
    SearchAmong, // only the holders given can hold every word
    Known, // the holders given are the answer
};

// How much is kept.
struct Bounds {
    std::size_t searches; // the last so many searches
    std::optional<std::size_t> holdersPerEntry; // their holders together at most so many times the entries
};

} // namespace narrowing

// `Holders` is a set of entries with size(), the number of entries it holds.
template <typename Holders> class Narrowing {
public:
    using Words = narrowing::Words;
    using Step = narrowing::Step;

    struct Plan {
        Step step = Step::SearchAll;
        const Holders* holders = nullptr; // for SearchAmong and Known; valid until the next remember or forget
        std::uint64_t wordsToCheck = 0; // the words (bit i: word i) still to look for in them, or in all
    };

    explicit Narrowing(narrowing::Bounds bounds)
        : bounds(bounds)
    {
    }

    // How to find the holders of every word of `words` among `entries` entries.
    Plan plan(const Words& words, std::size_t entries) const;
    // Keeps the holders of `words` just found, forgetting the oldest searches
    // beyond the bounds; returns them as kept.
    const Holders& remember(Words words, Holders holders, std::size_t entries);
    void forget() { searches.clear(); }

private:
    struct Search {
        Words words;
        Holders holders;
    };

    // A few more holders than the bound, so that a handful of entries can
    // still keep several searches.
    static constexpr std::size_t leeway = 64;

    narrowing::Bounds bounds;
    std::deque<Search> searches; // the latest last
};

template <typename Holders>
typename Narrowing<Holders>::Plan Narrowing<Holders>::plan(const Words& words, std::size_t entries) const
{
    const Search* narrowest = nullptr;
    for (const Search& earlier : searches) {
        if (!narrowing::narrows(earlier.words, words))
            continue;
        if (narrowing::wordsBeyond(earlier.words, words) == 0)
            return {Step::Known, &earlier.holders, 0};
        if (!narrowest || earlier.holders.size() < narrowest->holders.size())
            narrowest = &earlier;
    }
    // Among the earlier holders only while they are few: a look at each of
    // many entries costs more than one scan of them all.
    if (narrowest && narrowest->holders.size() < entries / 4)
        return {Step::SearchAmong, &narrowest->holders, narrowing::wordsBeyond(narrowest->words, words)};
    return {Step::SearchAll, nullptr, narrowing::allOf(words.size())};
}

template <typename Holders>
const Holders& Narrowing<Holders>::remember(Words words, Holders holders, std::size_t entries)
{
    const std::size_t mostHolders =
        bounds.holdersPerEntry ? *bounds.holdersPerEntry * entries + leeway : std::numeric_limits<std::size_t>::max();
    std::size_t kept = holders.size();
    for (const Search& earlier : searches)
        kept += earlier.holders.size();
    while (!searches.empty() && (searches.size() >= bounds.searches || kept > mostHolders)) {
        kept -= searches.front().holders.size();
        searches.pop_front();
    }
    searches.push_back({std::move(words), std::move(holders)});
    return searches.back().holders;
}
