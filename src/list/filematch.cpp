#include "list/filematch.h"

namespace filematch {

bool Match::keepsOrder(std::size_t earlier) const
{
    if (runs.empty())
        return earlier == 0;
    return runs.size() == 1 && runs.front().from == 0 && runs.front().count == earlier;
}

std::size_t Match::added() const
{
    std::size_t count = 0;
    for (const Run& run : runs)
        if (run.from == fresh)
            count += run.count;
    return count;
}

void Match::appendKept(std::size_t from)
{
    if (!runs.empty() && runs.back().from != fresh && runs.back().from + runs.back().count == from)
        ++runs.back().count;
    else
        runs.push_back({from, 1});
}

void Match::appendFresh()
{
    if (!runs.empty() && runs.back().from == fresh)
        ++runs.back().count;
    else
        runs.push_back({fresh, 1});
}

} // namespace filematch
