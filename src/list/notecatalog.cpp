#include "list/notecatalog.h"

#include "list/filematch.h"

#include <algorithm>
#include <bitset>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace {

using notestore::separator;

std::string withoutTrailingSeparator(const std::string& path)
{
    return !path.empty() && (path.back() == '/' || path.back() == separator) ? path.substr(0, path.size() - 1) : path;
}

} // namespace

struct NoteCatalog::Folder {
    enum class State {
        Searched, // listed; its files are entries
        Unlisted, // found in its parent's listing, to be listed (takeUnlisted)
        Unreadable, // cannot be listed (now): nothing of it is listed
        Duplicate, // reached before by another path (a link): searched there
        TooDeep, // below the deepest level the walk searches
    };

    std::string relative; // "" for the data folder, else "a/b/" with the platform's separator
    int level = 0;
    State state = State::Unreadable;
    notestore::FolderStamp stamp; // of its listing
    std::uint64_t listing = 0; // the number of the listing its files come from
    std::vector<NoteId> files; // enumeration order
    // A short hash of each file's name, in the order of `files`: made when
    // files written in place are first looked for here, so that later looks
    // compare names only where the hashes agree; dropped whenever `files`
    // changes.
    std::vector<std::uint16_t> nameHashes;
    std::vector<std::unique_ptr<Folder>> children; // every subfolder, enumeration order

    std::string_view name() const
    {
        const std::string_view path(relative.data(), relative.empty() ? 0 : relative.size() - 1);
        const std::size_t slash = path.find_last_of(separator);
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    }
};

void NoteCatalog::Changes::merge(Changes&& more)
{
    added.insert(added.end(), more.added.begin(), more.added.end());
    removed.insert(removed.end(), more.removed.begin(), more.removed.end());
    replaced.insert(replaced.end(), more.replaced.begin(), more.replaced.end());
    unsure.insert(unsure.end(), more.unsure.begin(), more.unsure.end());
    orderChanged = orderChanged || more.orderChanged;
    foldersChanged = foldersChanged || more.foldersChanged;
}

NoteCatalog::NoteCatalog(std::string prefix, std::chrono::nanoseconds recentSpan)
    : prefix_(std::move(prefix))
    , recentSpan_(recentSpan)
{
}

NoteCatalog::~NoteCatalog() = default;

// ------------------------------------------------------------------ entries

NoteCatalog::NoteId NoteCatalog::addEntry(Folder& folder, std::string&& name, std::uint64_t version, Changes& changes)
{
    const auto id = static_cast<NoteId>(records_.size());
    records_.push_back({std::move(name), &folder, version});
    ++live_;
    changes.added.push_back(id);
    return id;
}

void NoteCatalog::removeEntry(NoteId id, Changes& changes)
{
    records_[id] = Record{};
    --live_;
    changes.removed.push_back(id);
}

bool NoteCatalog::contains(NoteId id) const
{
    return id < records_.size() && records_[id].folder;
}

std::string NoteCatalog::foundPath(NoteId id) const
{
    const Record& record = records_.at(id);
    return record.folder ? prefix_ + record.folder->relative + record.name : std::string();
}

void NoteCatalog::foundPath(NoteId id, std::string& path) const
{
    const Record& record = records_.at(id);
    path.clear();
    if (record.folder)
        path.append(prefix_).append(record.folder->relative).append(record.name);
}

std::string NoteCatalog::displayName(NoteId id) const
{
    const Record& record = records_.at(id);
    return record.folder ? notestore::displayName(record.folder->relative + record.name, std::string()) : std::string();
}

std::string NoteCatalog::folderOf(const std::string& foundPath) const
{
    const std::size_t nameStart = std::max(foundPath.find_last_of(separator) + 1, prefix_.size());
    return withoutTrailingSeparator(foundPath.substr(0, std::min(nameStart, foundPath.size())));
}

std::optional<NoteCatalog::NoteId> NoteCatalog::find(const std::string& foundPath) const
{
    if (foundPath.size() <= prefix_.size() || foundPath.compare(0, prefix_.size(), prefix_) != 0)
        return std::nullopt;
    const std::size_t nameStart = std::max(foundPath.find_last_of(separator) + 1, prefix_.size());
    const Folder* folder = folderAt(folderOf(foundPath));
    const std::string_view name = std::string_view(foundPath).substr(nameStart);
    if (folder)
        for (const NoteId id : folder->files)
            if (records_[id].name == name)
                return id;
    return std::nullopt;
}

NoteCatalog::Changes NoteCatalog::written(const std::string& path, const std::vector<std::string>& names) const
{
    Changes changes;
    Folder* folder = folderAt(path);
    if (!folder || names.empty())
        return changes;
    // One pass over the hashes of the folder's names, however many files were
    // written; a name is compared only where its hash is one written.
    const std::unordered_set<std::string_view> wanted(names.begin(), names.end());
    auto hashWritten = std::make_unique<std::bitset<std::numeric_limits<std::uint16_t>::max() + 1>>();
    for (const std::string& name : names)
        hashWritten->set(nameHash(name));
    const std::vector<std::uint16_t>& hashes = nameHashesOf(*folder);
    for (std::size_t place = 0; place < hashes.size(); ++place) {
        const NoteId id = folder->files[place];
        if ((*hashWritten)[hashes[place]] && wanted.contains(records_[id].name))
            changes.replaced.push_back(id);
    }
    return changes;
}

void NoteCatalog::takeNameHashes(const std::string& path, std::uint64_t listing, std::vector<std::uint16_t>&& hashes)
{
    Folder* folder = folderAt(path);
    if (folder && folder->listing == listing && hashes.size() == folder->files.size())
        folder->nameHashes = std::move(hashes);
}

const std::vector<std::uint16_t>& NoteCatalog::nameHashesOf(Folder& folder) const
{
    if (folder.nameHashes.size() != folder.files.size()) {
        folder.nameHashes.clear();
        folder.nameHashes.reserve(folder.files.size());
        for (const NoteId id : folder.files)
            folder.nameHashes.push_back(nameHash(records_[id].name));
    }
    return folder.nameHashes;
}

std::vector<NoteCatalog::NoteId> NoteCatalog::filesIn(const std::string& path) const
{
    const Folder* folder = folderAt(path);
    return folder ? folder->files : std::vector<NoteId>();
}

// ------------------------------------------------------------------ order

// Each folder in search order (its files, then each subfolder depth first);
// `visit` says whether to go into the folder's subfolders.
template <typename Visit> void NoteCatalog::forEachFolderInSearchOrder(Visit&& visit) const
{
    std::vector<const Folder*> pending;
    if (root_)
        pending.push_back(root_.get());
    while (!pending.empty()) {
        const Folder* folder = pending.back();
        pending.pop_back();
        if (!visit(*folder))
            continue;
        for (auto child = folder->children.rbegin(); child != folder->children.rend(); ++child)
            pending.push_back(child->get());
    }
}

const std::vector<NoteCatalog::NoteId>& NoteCatalog::searchOrder() const
{
    if (orderKnown_)
        return order_;
    order_.clear();
    order_.reserve(live_);
    forEachFolderInSearchOrder([&](const Folder& folder) {
        order_.insert(order_.end(), folder.files.begin(), folder.files.end());
        return true;
    });
    orderKnown_ = true;
    return order_;
}

// ------------------------------------------------------------------ folders

std::string NoteCatalog::watchPath(const Folder& folder) const
{
    return withoutTrailingSeparator(prefix_ + folder.relative);
}

NoteCatalog::Folder* NoteCatalog::folderAt(const std::string& path) const
{
    const auto found = byPath_.find(path);
    return found == byPath_.end() ? nullptr : found->second;
}

std::vector<NoteCatalog::SearchedFolder> NoteCatalog::searchedFolders() const
{
    std::vector<SearchedFolder> folders;
    forEachFolderInSearchOrder([&](const Folder& folder) {
        if (folder.state != Folder::State::Searched)
            return false;
        folders.push_back({watchPath(folder), folder.stamp.identity});
        return true;
    });
    return folders;
}

std::size_t NoteCatalog::entriesIn(const std::string& path) const
{
    const Folder* folder = folderAt(path);
    return folder ? folder->files.size() + folder->children.size() : 0;
}

std::vector<std::string> NoteCatalog::foldersChangedSinceListed(const std::vector<std::string>& folders) const
{
    std::vector<std::string> changed;
    const auto look = [&](const std::string& path, const Folder& folder) {
        const notestore::FolderStamp now = notestore::folderStamp(prefix_, folder.relative);
        if (folder.stamp.changedWithin(recentSpan_) || now != folder.stamp)
            changed.push_back(path);
    };
    if (folders.empty()) {
        for (const auto& [path, folder] : byPath_)
            look(path, *folder);
    } else {
        for (const std::string& path : folders)
            if (const Folder* folder = folderAt(path))
                look(path, *folder);
    }
    return changed;
}

bool NoteCatalog::dataFolderReplaced() const
{
    const notestore::FolderStamp now = notestore::folderStamp(prefix_, std::string());
    const bool searched = root_ && root_->state == Folder::State::Searched;
    return searched ? !now.exists || now.identity != root_->stamp.identity : now.exists;
}

void NoteCatalog::noteSearched(Folder& folder)
{
    folder.state = Folder::State::Searched;
    byPath_[watchPath(folder)] = &folder;
    byIdentity_[folder.stamp.identity] = &folder;
}

// A folder new to the list is not listed within its parent's look: a storm
// that makes a hundred folders at once would keep the window busy listing
// them all. The watcher lists each in turn, now or in the background.
void NoteCatalog::leaveUnlisted(Folder& folder, Changes& changes)
{
    if (folder.level > notestore::deepestFolderLevel) {
        folder.state = Folder::State::TooDeep;
        return;
    }
    folder.state = Folder::State::Unlisted;
    const std::string path = watchPath(folder);
    byPath_[path] = &folder;
    unlisted_.push_back(path);
    changes.foldersChanged = true;
}

std::vector<std::string> NoteCatalog::takeUnlisted()
{
    return std::exchange(unlisted_, {});
}

void NoteCatalog::forgetSearched(Folder& folder)
{
    if (folder.state == Folder::State::Unlisted) {
        if (const auto at = byPath_.find(watchPath(folder)); at != byPath_.end() && at->second == &folder)
            byPath_.erase(at);
        return;
    }
    if (folder.state != Folder::State::Searched)
        return;
    if (const auto at = byPath_.find(watchPath(folder)); at != byPath_.end() && at->second == &folder)
        byPath_.erase(at);
    if (const auto at = byIdentity_.find(folder.stamp.identity); at != byIdentity_.end() && at->second == &folder)
        byIdentity_.erase(at);
}

// Every entry of the folder and its subfolders goes.
void NoteCatalog::release(Folder& folder, Changes& changes)
{
    for (const NoteId id : folder.files)
        removeEntry(id, changes);
    folder.files.clear();
    folder.nameHashes.clear();
    for (const std::unique_ptr<Folder>& child : folder.children) {
        release(*child, changes);
        if (child->state == Folder::State::Duplicate)
            --duplicates_;
    }
    folder.children.clear();
    forgetSearched(folder);
    // A folder reached by two paths is searched by the first one; once one
    // of them is gone, only a fresh walk tells which one searches it now.
    if (duplicates_ > 0 && folder.state == Folder::State::Searched)
        needsWalk_ = true;
    folder.state = Folder::State::Unreadable;
    changes.orderChanged = changes.foldersChanged = true;
}

// Whether the folder with this identity is searched already, by another path
// (a link). A folder gone (or replaced) since it was listed leaves its
// identity behind, and file systems give it to new folders: such a folder is
// let go here (its entries are gone in any case) unless `folder` lies inside
// it, where only a fresh walk can tell.
bool NoteCatalog::reachedByAnotherPath(const notestore::FolderIdentity& identity, const Folder& folder,
                                       Changes& changes)
{
    const auto found = byIdentity_.find(identity);
    if (found == byIdentity_.end())
        return false;
    Folder& other = *found->second;
    const bool around = folder.relative.compare(0, other.relative.size(), other.relative) == 0;
    const notestore::FolderStamp now = notestore::folderStamp(prefix_, other.relative);
    if (around || (now.exists && now.identity == identity))
        return true;
    release(other, changes);
    return false;
}

// Lists the folder and everything below it, by the walk's rules.
void NoteCatalog::searchInto(Folder& folder, Changes& changes)
{
    if (folder.level > notestore::deepestFolderLevel) {
        folder.state = Folder::State::TooDeep;
        return;
    }
    folder.listing = ++listings_;
    std::optional<notestore::FolderListing> listing = notestore::listFolder(prefix_, folder.relative);
    if (!listing) {
        folder.state = Folder::State::Unreadable;
        return;
    }
    if (reachedByAnotherPath(listing->stamp.identity, folder, changes)) {
        // Reached before by another path: a fresh walk searches it there. Only
        // a fresh walk knows which path comes first when the tree changed.
        folder.state = Folder::State::Duplicate;
        ++duplicates_;
        if (!walking_)
            needsWalk_ = true;
        return;
    }
    fillFolder(folder, std::move(*listing), changes);
}

void NoteCatalog::fillFolder(Folder& folder, notestore::FolderListing&& listing, Changes& changes)
{
    folder.stamp = listing.stamp;
    noteSearched(folder);
    changes.foldersChanged = changes.orderChanged = true;
    if (walking_) {
        // A fresh walk: the files a folder of the same path had keep their ids.
        if (const auto previous = previous_.find(folder.relative); previous != previous_.end()) {
            folder.files = std::move(previous->second->files);
            for (const NoteId id : folder.files)
                records_[id].folder = &folder;
            previous_.erase(previous);
        }
    }
    if (walking_ && listing.files.size() > keepListingsOver_)
        if (std::optional<LastListings::Files> kept = LastListings::remembered(folder.listing, listing))
            kept_.push_back({watchPath(folder), std::move(*kept)});
    matchFiles(folder, listing, changes);
    folder.children.clear();
    for (std::string& name : listing.subfolders) {
        auto child = std::make_unique<Folder>();
        child->relative = folder.relative + name + separator;
        child->level = folder.level + 1;
        if (walking_)
            searchInto(*child, changes);
        else
            leaveUnlisted(*child, changes);
        folder.children.push_back(std::move(child));
    }
}

// The folder's entries, as a file sequence for filematch.
struct NoteCatalog::HeldFiles {
    const std::vector<Record>& records;
    const std::vector<NoteId>& ids;
    std::size_t size() const { return ids.size(); }
    std::string_view name(std::size_t place) const { return records[ids[place]].name; }
    std::uint64_t version(std::size_t place) const { return records[ids[place]].version; }
};

// The folder's files as listed now: names that stay keep their entries.
void NoteCatalog::matchFiles(Folder& folder, notestore::FolderListing& listing, Changes& changes)
{
    takeFiles(folder, listing, filematch::match(HeldFiles{records_, folder.files}, ListedFiles{listing}), changes);
}

// The folder's files as listed now, as `match` tells them from its entries.
// The names of new entries are moved out of the listing.
void NoteCatalog::takeFiles(Folder& folder, notestore::FolderListing& listing, const filematch::Match& match,
                            Changes& changes)
{
    if (!match.keepsOrder(folder.files.size())) {
        const std::vector<NoteId> earlier = std::move(folder.files);
        folder.files.clear();
        folder.nameHashes.clear();
        folder.files.reserve(listing.files.size());
        roomForEntries(match.added());
        std::size_t place = 0;
        for (const filematch::Match::Run& run : match.runs) {
            if (run.from != filematch::Match::fresh) {
                const auto first = earlier.begin() + static_cast<std::ptrdiff_t>(run.from);
                folder.files.insert(folder.files.end(), first, first + static_cast<std::ptrdiff_t>(run.count));
                place += run.count;
                continue;
            }
            for (const std::size_t end = place + run.count; place < end; ++place)
                folder.files.push_back(
                    addEntry(folder, std::move(listing.files[place]), listing.versions[place], changes));
        }
        for (const std::size_t at : match.gone)
            removeEntry(earlier[at], changes);
        changes.orderChanged = true;
    }
    for (const std::size_t place : match.replaced) {
        const NoteId id = folder.files[place];
        records_[id].version = listing.versions[place];
        changes.replaced.push_back(id);
    }
}

// Room grows by doubling, so that a walk of many folders moves each entry
// but a few times.
void NoteCatalog::roomForEntries(std::size_t more)
{
    if (records_.capacity() < records_.size() + more)
        records_.reserve(std::max(2 * records_.capacity(), records_.size() + more));
}

void NoteCatalog::updateSubfolders(Folder& folder, std::vector<std::string>&& names, Changes& changes)
{
    std::vector<std::unique_ptr<Folder>> old = std::move(folder.children);
    const auto takeOld = [&](std::string_view name) -> std::unique_ptr<Folder> {
        for (std::unique_ptr<Folder>& child : old)
            if (child && child->name() == name)
                return std::move(child);
        return nullptr;
    };
    // Folders gone first: a folder renamed within this one is searched under
    // its new name once its old place has let it go.
    for (std::unique_ptr<Folder>& child : old) {
        if (std::find(names.begin(), names.end(), child->name()) != names.end())
            continue;
        if (child->state == Folder::State::Duplicate)
            --duplicates_;
        release(*child, changes);
        child.reset();
    }
    folder.children.clear();
    for (std::string& name : names) {
        std::unique_ptr<Folder> child = takeOld(name);
        if (!child) {
            child = std::make_unique<Folder>();
            child->relative = folder.relative + name + separator;
            child->level = folder.level + 1;
            leaveUnlisted(*child, changes);
            changes.orderChanged = changes.foldersChanged = true;
        } else if (child->state == Folder::State::Unreadable) {
            leaveUnlisted(*child, changes); // it may be readable now
        }
        folder.children.push_back(std::move(child));
    }
    if (folder.children.size() != old.size())
        changes.orderChanged = true;
}

// ------------------------------------------------------------------ looks

NoteCatalog::Changes NoteCatalog::walkAll()
{
    ++walks_;
    Changes changes;
    std::unique_ptr<Folder> previousRoot = std::move(root_);
    std::vector<Folder*> pending;
    if (previousRoot)
        pending.push_back(previousRoot.get());
    while (!pending.empty()) {
        Folder* folder = pending.back();
        pending.pop_back();
        previous_[folder->relative] = folder;
        for (const std::unique_ptr<Folder>& child : folder->children)
            pending.push_back(child.get());
    }
    byPath_.clear();
    byIdentity_.clear();
    unlisted_.clear();
    kept_.clear();
    duplicates_ = 0;
    needsWalk_ = false;

    walking_ = true;
    root_ = std::make_unique<Folder>();
    searchInto(*root_, changes);
    walking_ = false;

    // What no folder of the fresh walk took over is gone.
    for (auto& [relative, folder] : previous_)
        for (const NoteId id : folder->files)
            removeEntry(id, changes);
    previous_.clear();
    orderKnown_ = false;
    changes.orderChanged = changes.foldersChanged = true;
    return changes;
}

NoteCatalog::Changes NoteCatalog::relist(const std::string& path)
{
    const Folder* folder = folderAt(path);
    if (!folder)
        return {};
    FolderDiff now;
    now.number = ++listings_;
    now.listing = notestore::listFolder(prefix_, folder->relative);
    return apply(path, now);
}

std::optional<ListingRequest> NoteCatalog::askListing(const std::string& path)
{
    const Folder* folder = folderAt(path);
    if (!folder)
        return std::nullopt;
    return ListingRequest{path, prefix_, folder->relative, ++listings_};
}

NoteCatalog::Changes NoteCatalog::apply(const std::string& path, FolderDiff& diff)
{
    Folder* folder = folderAt(path);
    if (!folder || diff.number <= folder->listing)
        return {}; // gone, or listed again since
    const bool holdsWhatDiffIsFrom = diff.since != 0 && diff.since == folder->listing;
    folder->listing = diff.number;
    Changes changes;
    if (!diff.listing) {
        release(*folder, changes); // unreadable, or gone: its parent's listing tells
    } else if (diff.listing->stamp.identity != folder->stamp.identity) {
        // Another folder under this name: searched anew in its place.
        release(*folder, changes);
        if (reachedByAnotherPath(diff.listing->stamp.identity, *folder, changes))
            needsWalk_ = true;
        else
            fillFolder(*folder, std::move(*diff.listing), changes);
    } else {
        folder->stamp = diff.listing->stamp;
        if (holdsWhatDiffIsFrom)
            takeFiles(*folder, *diff.listing, diff.match, changes);
        else
            matchFiles(*folder, *diff.listing, changes);
        // The files are now the listing's, in its order.
        if (diff.nameHashes.size() == folder->files.size())
            folder->nameHashes = std::move(diff.nameHashes);
        updateSubfolders(*folder, std::move(diff.listing->subfolders), changes);
    }
    if (std::exchange(needsWalk_, false))
        changes.merge(walkAll());
    if (changes.orderChanged)
        orderKnown_ = false;
    return changes;
}
