/*
 * Keeps many texts in large blocks, appending each new one to the last block. places_ says where
 * an id's current text lies, and an entry in a block counts only while holds() finds the two
 * agreeing, so dropping a text leaves its block untouched. The live and dead byte counts,
 * separators included, decide when compact() rewrites the blocks. set, remove and take all end
 * with that check.
 */
#include "text/foldedtexts.h"

#include <algorithm>
#include <utility>

namespace {

// New blocks get room for about a sixteenth of what is kept, within these
// bounds, so that the room kept for texts to come stays small.
constexpr std::size_t smallestBlock = 64 * 1024;
constexpr std::size_t largestBlock = 16 * 1024 * 1024;

} // namespace

bool FoldedTexts::contains(Id id) const
{
    return id < places_.size() && places_[id].block != nowhere;
}

// The view points into a block, so it is good only until a change or a shrink moves the bytes. An
// empty text and a missing one look alike here; contains() tells them apart.
std::string_view FoldedTexts::text(Id id) const
{
    if (!contains(id))
        return {};
    const Place place = places_[id];
    return std::string_view(blocks_[place.block].bytes).substr(place.offset, place.size);
}

void FoldedTexts::forget(Id id)
{
    if (!contains(id))
        return;
    const std::size_t size = places_[id].size + std::size_t(1);
    liveBytes_ -= size;
    deadBytes_ += size;
    --live_;
    places_[id] = Place{};
}

FoldedTexts::Block& FoldedTexts::blockWithRoomFor(std::size_t size)
{
    // Only the last block is filled, and within its reserved room, so appending does not move its
    // bytes. With 3,200,000 live bytes a new block gets 200,000; with none, 65,536; a longer text
    // gets its own size.
    if (blocks_.empty() || blocks_.back().bytes.capacity() - blocks_.back().bytes.size() < size) {
        Block block;
        block.bytes.reserve(std::max(size, std::clamp(liveBytes_ / 16, smallestBlock, largestBlock)));
        blocks_.push_back(std::move(block));
    }
    return blocks_.back();
}

void FoldedTexts::set(Id id, std::string_view foldedText)
{
    forget(id);
    if (id >= places_.size())
        places_.resize(static_cast<std::size_t>(id) + 1);
    Block& block = blockWithRoomFor(foldedText.size() + 1);
    const Place place{static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.bytes.size()),
                      static_cast<std::uint32_t>(foldedText.size())};
    block.bytes.append(foldedText).push_back(textmatch::separator);
    block.entries.push_back({place.offset, id});
    places_[id] = place;
    ++live_;
    liveBytes_ += foldedText.size() + 1;
    compactWhenWasteful();
}

void FoldedTexts::remove(Id id)
{
    forget(id);
    compactWhenWasteful();
}

void FoldedTexts::take(FoldedTexts&& other)
{
    for (std::uint32_t b = 0; b < other.blocks_.size(); ++b) {
        Block& block = other.blocks_[b];
        // Whole blocks move over, so offsets stay and only block numbers change: with 3 blocks
        // here, the first one taken becomes number 3.
        const auto here = static_cast<std::uint32_t>(blocks_.size());
        for (const Entry& entry : block.entries) {
            if (!other.holds(b, entry))
                continue;
            forget(entry.id);
            if (entry.id >= places_.size())
                places_.resize(static_cast<std::size_t>(entry.id) + 1);
            places_[entry.id] = Place{here, entry.offset, other.places_[entry.id].size};
            ++live_;
        }
        blocks_.push_back(std::move(block));
    }
    liveBytes_ += other.liveBytes_;
    deadBytes_ += other.deadBytes_;
    other = FoldedTexts{};
    compactWhenWasteful();
}

void FoldedTexts::shrink()
{
    for (Block& block : blocks_) {
        block.bytes.shrink_to_fit();
        block.entries.shrink_to_fit();
    }
    places_.shrink_to_fit();
}

std::size_t FoldedTexts::bytes() const
{
    std::size_t total = places_.capacity() * sizeof(Place) + blocks_.capacity() * sizeof(Block);
    for (const Block& block : blocks_)
        total += block.bytes.capacity() + block.entries.capacity() * sizeof(Entry);
    return total;
}

// Sets a lower bar than compactWhenWasteful: a 64th instead of an eighth, and no fixed minimum.
void FoldedTexts::giveBackRoom()
{
    // Writing the texts anew copies them all: worth it once those that went
    // make up a noticeable part.
    if (deadBytes_ > 0 && deadBytes_ >= (liveBytes_ + deadBytes_) / 64)
        compact();
    else
        shrink();
}

void FoldedTexts::compactWhenWasteful()
{
    // The fixed minimum spares a small store from being rewritten again and again. With 700,000
    // live bytes, 100,000 dead ones are enough: 800,000 / 8.
    if (deadBytes_ >= smallestBlock && deadBytes_ >= (liveBytes_ + deadBytes_) / 8)
        compact();
}

// The live texts copied into new blocks, in the order they lie.
void FoldedTexts::compact()
{
    FoldedTexts compact;
    // Keeps idLimit() as it was, even when the highest ids have no text left.
    compact.places_.resize(places_.size());
    for (std::uint32_t b = 0; b < blocks_.size(); ++b) {
        const Block& from = blocks_[b];
        for (const Entry& entry : from.entries) {
            if (!holds(b, entry))
                continue;
            const Place place = places_[entry.id];
            const std::size_t withSeparator = place.size + std::size_t(1);
            // This may add a block, so the block number below is taken only after it.
            Block& to = compact.blockWithRoomFor(withSeparator);
            const auto offset = static_cast<std::uint32_t>(to.bytes.size());
            to.bytes.append(from.bytes, place.offset, withSeparator);
            to.entries.push_back({offset, entry.id});
            compact.places_[entry.id] = Place{static_cast<std::uint32_t>(compact.blocks_.size() - 1), offset, place.size};
            ++compact.live_;
            compact.liveBytes_ += withSeparator;
        }
    }
    compact.shrink();
    *this = std::move(compact);
}
