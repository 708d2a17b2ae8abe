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
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// A listing the catalog asks for (NoteCatalog::askListing).
struct ListingRequest {
    std::string folder; // as the catalog names it ("data", "data/Map")
    std::string prefix; // the data folder's (notestore::dataPrefix())
    std::string relative; // as notestore::listFolder takes it ("", "Map/")
    std::uint64_t number = 0; // listings are numbered in the order they are asked for
};

struct FolderDiff {
    std::uint64_t number = 0; // the request's
    // What the folder holds now; nothing when it could not be listed (gone,
    // or no permission).
    std::optional<notestore::FolderListing> listing;
    // The listing that `match` tells the files against (its number); 0 when
    // there was none, and the catalog matches the names itself.
    std::uint64_t since = 0;
    filematch::Match match;
};

// The folders as they were last listed here, to tell each new listing's
// difference. One per thread that lists. Keeps each folder's names (one
// block of text) and versions: a difference must be exact, so a fingerprint
// of a name will not do.
class LastListings {
public:
    FolderDiff list(const ListingRequest& request);

private:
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
    static std::optional<Files> remembered(std::uint64_t number, const notestore::FolderListing& listing);

    std::unordered_map<std::string, Files> last_; // by folder
};

// A listing's files, as filematch takes them.
struct ListedFiles {
    const notestore::FolderListing& listing;
    std::size_t size() const { return listing.files.size(); }
    std::string_view name(std::size_t place) const { return listing.files[place]; }
    std::uint64_t version(std::size_t place) const { return listing.versions[place]; }
};
