// A folder listed away from the catalog's thread (a large one takes longer
// than a frame) comes back as a FolderDiff: what it holds now and, where the
// lister still knew its last listing of it, how its files differ from that
// one. The catalog takes it in (NoteCatalog::apply) and decides whether the
// difference holds for what it has: the lister never sees the catalog.
// Plain C++ over the note store.
#pragma once

#include "list/filematch.h"
#include "store/notestore.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A listing the catalog asks for (NoteCatalog::askListing).
struct ListingRequest {
    std::string folder; // as the catalog names it ("data", "data/Map")
    std::string prefix; // the data folder's (notestore::dataPrefix())
    std::string relative; // as notestore::listFolder takes it ("", "Map/")
    std::uint64_t number = 0; // listings are numbered in the order they are asked for
};

// A short hash of a file's name: the catalog compares names only where the
// hashes agree when it looks for files written in place.
inline std::uint16_t nameHash(std::string_view name)
{
    return static_cast<std::uint16_t>(std::hash<std::string_view>()(name));
}

struct FolderDiff {
    std::uint64_t number = 0; // the request's
    // What the folder holds now; nothing when it could not be listed (gone,
    // or no permission).
    std::optional<notestore::FolderListing> listing;
    // The listing that `match` tells the files against (its number); 0 when
    // there was none, and the catalog matches the names itself.
    std::uint64_t since = 0;
    filematch::Match match;
    // nameHash of each of the listing's files, in its order, made on the
    // lister's thread so that the catalog need not hash a large folder's names.
    std::vector<std::uint16_t> nameHashes;
};

// The folders as they were last listed here, to tell each new listing's
// difference. One per thread that lists. Keeps each folder's names (one
// block of text) and versions: a difference must be exact, so a fingerprint
// of a name will not do.
class LastListings {
public:
    FolderDiff list(const ListingRequest& request);

    // A listing as kept here: its number, its folder's identity, its files.
    struct Files {
        std::uint64_t number = 0;
        notestore::FolderIdentity identity;
        std::string names; // one after another
        std::vector<std::uint32_t> ends; // where each name ends in `names`
        std::vector<std::uint64_t> versions;

        std::size_t size() const { return ends.size(); }
        std::string_view name(std::size_t place) const;
        std::uint64_t version(std::size_t place) const { return versions[place]; }
    };
    // The listing with this number as kept here; nothing for a folder whose
    // names take more than the offsets reach.
    static std::optional<Files> remembered(std::uint64_t number, const notestore::FolderListing& listing);
    // Takes a listing made elsewhere (the catalog's walk) as the folder's
    // last one here. Returns the nameHash of each of its files.
    std::vector<std::uint16_t> adopt(const std::string& folder, Files files);

private:
    std::unordered_map<std::string, Files> last_; // by folder
};

// A listing's files, as filematch takes them.
struct ListedFiles {
    const notestore::FolderListing& listing;
    std::size_t size() const { return listing.files.size(); }
    std::string_view name(std::size_t place) const { return listing.files[place]; }
    std::uint64_t version(std::size_t place) const { return listing.versions[place]; }
};
