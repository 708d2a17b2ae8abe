// Which of a folder's files stay, come, go or are replaced between two
// listings of it, told by their names. A file keeps its entry while its name
// stays, so that the list keeps its place; another file under that name (a
// save by a rename) keeps the entry too, replaced. Pure: no file is touched.
//
// Each side offers size(), name(place) and version(place). Names are unique
// within one folder; given a name twice, the match still continues each
// earlier file at most once.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace filematch {

template <typename Files>
concept FileSequence = requires(const Files& files, std::size_t place)
{
    {
        files.size()
        } -> std::convertible_to<std::size_t>;
    {
        files.name(place)
        } -> std::convertible_to<std::string_view>;
    {
        files.version(place)
        } -> std::convertible_to<std::uint64_t>;
};

struct Match {
    // Where a run of files now comes from: `count` earlier files that stood
    // next to each other in this order from place `from` on, or, where
    // `from` is `fresh`, `count` new files.
    static constexpr std::size_t fresh = SIZE_MAX;
    struct Run {
        std::size_t from = 0;
        std::size_t count = 0;
        bool operator==(const Run&) const = default;
    };

    std::vector<Run> runs; // the files now, in their order
    std::vector<std::size_t> gone; // earlier places that no file now continues, ascending
    std::vector<std::size_t> replaced; // places now whose name stays with another version, ascending

    // Whether the files now are the `earlier` files in their order (their
    // versions aside).
    bool keepsOrder(std::size_t earlier) const;
    // How many files are new.
    std::size_t added() const;

    void appendKept(std::size_t from);
    void appendFresh();
};

// How far ahead the earlier files are compared before their names are looked
// up by hashing: a change mostly leaves the enumeration order of the other
// files as it was, so a short look ahead finds where they go on.
inline constexpr std::size_t lookAhead = 32;

template <FileSequence Earlier, FileSequence Now> Match match(const Earlier& earlier, const Now& now)
{
    Match result;
    const std::size_t before = earlier.size();
    if (before == 0) { // a folder new to the list: every file is new
        if (now.size() > 0)
            result.runs.push_back({Match::fresh, now.size()});
        return result;
    }
    std::vector<char> kept(before, 0);
    std::unordered_map<std::string_view, std::size_t> byName; // filled only where looking ahead fails
    const auto keep = [&](std::size_t at, std::size_t place) {
        kept[at] = 1;
        if (earlier.version(at) != now.version(place))
            result.replaced.push_back(place);
        result.appendKept(at);
    };
    std::size_t next = 0; // the earlier file expected next
    for (std::size_t place = 0; place < now.size(); ++place) {
        const std::string_view name = now.name(place);
        while (next < before && kept[next])
            ++next;
        if (next < before && earlier.name(next) == name) {
            keep(next++, place);
            continue;
        }
        const std::size_t horizon = std::min(before, next + 1 + lookAhead);
        std::size_t ahead = next + 1;
        while (ahead < horizon && earlier.name(ahead) != name)
            ++ahead;
        if (ahead < horizon && !kept[ahead]) {
            keep(ahead, place);
            next = ahead + 1; // the files passed over may still come, found by name
            continue;
        }
        if (byName.empty()) {
            byName.reserve(before);
            for (std::size_t at = 0; at < before; ++at)
                byName.emplace(earlier.name(at), at);
        }
        const auto found = byName.find(name);
        if (found != byName.end() && !kept[found->second])
            keep(found->second, place);
        else
            result.appendFresh();
    }
    for (std::size_t at = 0; at < before; ++at)
        if (!kept[at])
            result.gone.push_back(at);
    return result;
}

} // namespace filematch
