// Many folded texts side by side (see textmatch.h), each known by a note's
// id, so that finding a word in all of them is one fast scan over memory
// instead of one search per note. The search keeps one of these for the names
// (on the GUI thread) and the note index one for the texts (on its thread);
// each is used by one thread only.
//
// The texts lie one after the other in blocks, each ended by
// textmatch::separator, which no word holds, so that no match spans two texts.
// A replaced or removed text leaves its bytes behind until such leftovers make
// up an eighth of what is kept; then the blocks are written anew without them.
#pragma once

#include "text/textmatch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class FoldedTexts {
public:
    using Id = std::uint32_t;

    // Sets the folded text of `id`, replacing what it had.
    void set(Id id, std::string_view foldedText);
    void remove(Id id);
    bool contains(Id id) const;
    // The folded text of `id` (empty when there is none).
    std::string_view text(Id id) const;
    // Adds every text of `other` (texts filled on another thread), which
    // replace those of the same ids here.
    void take(FoldedTexts&& other);
    // Gives back memory kept for texts to come (after a fill).
    void shrink();
    // Writes the texts anew without what replaced and removed ones left
    // behind, and gives back memory kept for texts to come: for when a burst
    // of changes is over.
    void giveBackRoom();

    // Calls found(id, text) once for every text that holds the word.
    template <typename Found> void forEachHolding(const textmatch::WordFinder& word, Found&& found) const;

    std::size_t size() const { return live_; }
    // Above every id that has a text.
    std::size_t idLimit() const { return places_.size(); }
    // The memory these texts take, bookkeeping included.
    std::size_t bytes() const;

private:
    static constexpr std::uint32_t nowhere = UINT32_MAX;
    struct Entry {
        std::uint32_t offset; // in its block
        Id id;
    };
    struct Block {
        std::string bytes;
        std::vector<Entry> entries; // by offset
    };
    struct Place {
        std::uint32_t block = nowhere;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };

    bool holds(std::uint32_t block, const Entry& entry) const
    {
        return entry.id < places_.size() && places_[entry.id].block == block &&
               places_[entry.id].offset == entry.offset;
    }
    void forget(Id id);
    Block& blockWithRoomFor(std::size_t size);
    void compactWhenWasteful();
    void compact();

    std::vector<Block> blocks_;
    std::vector<Place> places_; // by id
    std::size_t live_ = 0;
    std::size_t liveBytes_ = 0;
    std::size_t deadBytes_ = 0;
};

template <typename Found> void FoldedTexts::forEachHolding(const textmatch::WordFinder& word, Found&& found) const
{
    for (std::uint32_t b = 0; b < blocks_.size(); ++b) {
        const Block& block = blocks_[b];
        const std::string_view bytes = block.bytes;
        std::size_t entry = 0;
        const bool allLive = deadBytes_ == 0; // no text replaced or removed: every entry counts
        for (std::size_t at = word.find(bytes); at != std::string_view::npos;) {
            // The text that holds `at`, then on from the text after it.
            while (entry + 1 < block.entries.size() && block.entries[entry + 1].offset <= at)
                ++entry;
            const Entry& holder = block.entries[entry];
            const bool last = entry + 1 == block.entries.size();
            const std::size_t end = last ? bytes.size() : block.entries[entry + 1].offset;
            if (allLive || holds(b, holder))
                found(holder.id, bytes.substr(holder.offset, end - 1 - holder.offset)); // without its separator
            if (last)
                break;
            at = word.find(bytes, end);
        }
    }
}
