#include "list/folderdiff.h"

#include <limits>
#include <utility>

FolderDiff LastListings::list(const ListingRequest& request)
{
    FolderDiff diff;
    diff.number = request.number;
    diff.listing = notestore::listFolder(request.prefix, request.relative);
    if (!diff.listing) {
        last_.erase(request.folder);
        return diff;
    }
    if (const auto before = last_.find(request.folder); before != last_.end()) {
        if (before->second.identity == diff.listing->stamp.identity) {
            diff.since = before->second.number;
            diff.match = filematch::match(before->second, ListedFiles{*diff.listing});
        }
        last_.erase(before); // before the new one is made: a large folder's names are not kept twice
    }
    if (std::optional<Files> now = remembered(request.number, *diff.listing))
        last_.emplace(request.folder, std::move(*now));
    diff.nameHashes.reserve(diff.listing->files.size());
    for (const std::string& name : diff.listing->files)
        diff.nameHashes.push_back(nameHash(name));
    return diff;
}

std::vector<std::uint16_t> LastListings::adopt(const std::string& folder, Files files)
{
    std::vector<std::uint16_t> hashes;
    hashes.reserve(files.size());
    for (std::size_t place = 0; place < files.size(); ++place)
        hashes.push_back(nameHash(files.name(place)));
    last_.insert_or_assign(folder, std::move(files));
    return hashes;
}

// Nothing for a folder whose names take more than the offsets reach: the
// catalog then matches its names itself.
std::optional<LastListings::Files> LastListings::remembered(std::uint64_t number,
                                                            const notestore::FolderListing& listing)
{
    std::uint64_t length = 0;
    for (const std::string& name : listing.files)
        length += name.size();
    if (length > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    Files files{number, listing.stamp.identity, {}, {}, listing.versions};
    files.names.reserve(length);
    files.ends.reserve(listing.files.size());
    for (const std::string& name : listing.files) {
        files.names += name;
        files.ends.push_back(static_cast<std::uint32_t>(files.names.size()));
    }
    return files;
}

std::string_view LastListings::Files::name(std::size_t place) const
{
    const std::size_t start = place == 0 ? 0 : ends[place - 1];
    return std::string_view(names).substr(start, ends[place] - start);
}
