#include "list/folderdiff.h"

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
    Files now = remembered(request.number, *diff.listing);
    const auto before = last_.find(request.folder);
    if (before != last_.end() && before->second.identity == now.identity) {
        diff.since = before->second.number;
        diff.match = filematch::match(before->second, ListedFiles{*diff.listing});
    }
    last_.insert_or_assign(request.folder, std::move(now));
    return diff;
}

LastListings::Files LastListings::remembered(std::uint64_t number, const notestore::FolderListing& listing)
{
    Files files{number, listing.stamp.identity, {}, {}, listing.versions};
    std::size_t length = 0;
    for (const std::string& name : listing.files)
        length += name.size();
    files.names.reserve(length);
    files.ends.reserve(listing.files.size());
    for (const std::string& name : listing.files) {
        files.names += name;
        files.ends.push_back(files.names.size());
    }
    return files;
}

std::string_view LastListings::Files::name(std::size_t place) const
{
    const std::size_t start = place == 0 ? 0 : ends[place - 1];
    return std::string_view(names).substr(start, ends[place] - start);
}
