/*
 * Compares the words of two searches, so that the holders found for an earlier one can serve a
 * later one.
 */
#include "search/narrowing.h"

#include <algorithm>

namespace narrowing {

bool narrows(const Words& before, const Words& now)
{
    // all_of is true for no words, hence the test for empty.
    return !before.empty() && std::all_of(before.begin(), before.end(), [&](const std::string& earlier) {
        return std::any_of(now.begin(), now.end(),
                           [&](const std::string& word) { return word.find(earlier) != std::string::npos; });
    });
}

std::uint64_t wordsBeyond(const Words& before, const Words& now)
{
    std::uint64_t which = 0;
    for (std::size_t word = 0; word < now.size() && word < 64; ++word)
        if (std::find(before.begin(), before.end(), now[word]) == before.end())
            which |= std::uint64_t(1) << word;
    return which;
}

std::uint64_t allOf(std::size_t words)
{
    // Shifting by 64 would be undefined, so 64 words or more set every bit; 3 words give 7.
    return words >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << words) - 1;
}

} // namespace narrowing
