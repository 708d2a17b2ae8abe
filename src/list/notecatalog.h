// What the data folder holds, kept up to date one folder at a time: the
// folders as a tree, each with its own files and subfolders in enumeration
// order, and every file as an entry with an id that stays the same while the
// file keeps its name. The search order (list()'s order: per folder its files,
// then each subfolder depth first) is read off the tree, so looking again at
// one folder that changed gives exactly what a fresh walk of the whole data
// folder gives, at the cost of that folder alone.
//
// A fresh walk is needed where one folder tells too little: at the start, when
// the data folder itself was replaced, and where links make one folder
// reachable by two paths and a change could move which path searches it.
//
// Every listing of a folder is numbered in the order it was asked for, and a
// folder keeps the number of the listing its files come from. A listing is
// taken in only when it is newer than that one: an older one could undo a
// change the newer one saw. A listing taken elsewhere (folderdiff.h) tells
// its difference from the one taken there before; the difference is applied
// as it is where the folder holds that one, and otherwise the names are
// matched anew. Plain C++ over the note store; used on the GUI thread.
#pragma once

#include "list/folderdiff.h"
#include "store/notestore.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class NoteCatalog {
public:
    using NoteId = std::uint32_t;

    // What a look changed.
    struct Changes {
        std::vector<NoteId> added; // new entries, files renamed to their name included
        std::vector<NoteId> removed; // entries whose file is gone (or renamed away)
        std::vector<NoteId> replaced; // entries whose name now holds another file, or whose file was written
        std::vector<NoteId> unsure; // entries whose files may have been written unseen: their versions tell
        bool orderChanged = false; // the search order is not what it was
        bool foldersChanged = false; // other folders are searched than before
        bool empty() const
        {
            return added.empty() && removed.empty() && replaced.empty() && unsure.empty() && !orderChanged &&
                   !foldersChanged;
        }
        void merge(Changes&& more);
    };

    // A folder changed within `recentSpan` of its listing is listed again
    // whatever its stamp says: a further change may have left the stamp as it
    // was. Only tests shorten it, to see the stamps compared.
    explicit NoteCatalog(std::string prefix = notestore::dataPrefix(),
                         std::chrono::nanoseconds recentSpan = notestore::coarsestTimestamp);
    ~NoteCatalog();
    NoteCatalog(const NoteCatalog&) = delete;
    NoteCatalog& operator=(const NoteCatalog&) = delete;

    const std::string& prefix() const { return prefix_; }
    // How many walks of everything were made: the first, and each fallback.
    std::size_t walks() const { return walks_; }

    // Everything from a fresh walk. Entries whose files are still there keep
    // their ids.
    Changes walkAll();

    // Lists one searched folder (as searchedFolders() names it) again, now.
    // Falls back to a walk of everything where one folder tells too little.
    Changes relist(const std::string& folder);
    // A listing of a searched folder to be taken elsewhere; nothing when the
    // folder is not searched.
    std::optional<ListingRequest> askListing(const std::string& folder);
    // Takes in a listing of the folder taken elsewhere, as relist() does. The
    // names of new entries are moved out of it; what is left the caller
    // frees, where that costs nothing.
    Changes apply(const std::string& folder, FolderDiff& diff);
    // A walk keeps a copy of each listing of a folder of more than `files`
    // files (takeKeptListings), for the lister to tell later listings of it
    // as differences: it never saw this one.
    void keepListingsOver(std::size_t files) { keepListingsOver_ = files; }
    struct KeptListing {
        std::string folder; // as searchedFolders() names it
        LastListings::Files files;
    };
    std::vector<KeptListing> takeKeptListings() { return std::exchange(kept_, {}); }
    // The nameHash of each file of the folder's listing with this number, made
    // elsewhere; taken where the folder still holds that listing.
    void takeNameHashes(const std::string& folder, std::uint64_t listing, std::vector<std::uint16_t>&& hashes);
    // The entries of a searched folder among these file names, as replaced:
    // their files were written where they are. Names that are no entry (yet)
    // are left to the folder's next listing.
    Changes written(const std::string& folder, const std::vector<std::string>& names) const;
    // Folders found in a look since the last call that are still to be
    // listed (relist or apply), parents before their subfolders. A fresh walk
    // lists every folder it finds.
    std::vector<std::string> takeUnlisted();
    // The entries of a searched folder, in enumeration order.
    std::vector<NoteId> filesIn(const std::string& folder) const;

    // The folders searched, as paths the file system takes ("data",
    // "data/Map"), data folder first, with their identities.
    struct SearchedFolder {
        std::string path;
        notestore::FolderIdentity identity;
    };
    std::vector<SearchedFolder> searchedFolders() const;
    // How many entries (files and subfolders) a searched folder has.
    std::size_t entriesIn(const std::string& folder) const;
    // Of these searched folders (all when none are given), those whose stamp
    // differs from the one their listing had, or whose listing was so recent
    // that a change could have left the stamp as it was.
    std::vector<std::string> foldersChangedSinceListed(const std::vector<std::string>& folders = {}) const;
    // The folder (as foldersChangedSinceListed names it) a found path lies in.
    std::string folderOf(const std::string& foundPath) const;
    // Whether the data folder is another one (or appeared, or went) since the walk.
    bool dataFolderReplaced() const;

    // The entries in search order.
    const std::vector<NoteId>& searchOrder() const;
    std::size_t size() const { return live_; }
    bool contains(NoteId id) const;
    // An upper bound of every id given so far.
    NoteId idLimit() const { return static_cast<NoteId>(records_.size()); }

    std::string foundPath(NoteId id) const;
    // The same into `path`, whose memory is used again.
    void foundPath(NoteId id, std::string& path) const;
    // The list's entry: the path below the data folder without one ".txt".
    std::string displayName(NoteId id) const;
    // The entry with this found path, if any (a look at its folder's files).
    std::optional<NoteId> find(const std::string& foundPath) const;

private:
    struct Folder;
    struct Record {
        std::string name; // in its folder
        Folder* folder = nullptr; // none: the entry is gone
        std::uint64_t version = 0;
    };

    void fillFolder(Folder& folder, notestore::FolderListing&& listing, Changes& changes);
    void searchInto(Folder& folder, Changes& changes);
    void release(Folder& folder, Changes& changes);
    bool reachedByAnotherPath(const notestore::FolderIdentity& identity, const Folder& folder, Changes& changes);
    struct HeldFiles;
    void matchFiles(Folder& folder, notestore::FolderListing& listing, Changes& changes);
    void takeFiles(Folder& folder, notestore::FolderListing& listing, const filematch::Match& match, Changes& changes);
    void roomForEntries(std::size_t more);
    const std::vector<std::uint16_t>& nameHashesOf(Folder& folder) const;
    void updateSubfolders(Folder& folder, std::vector<std::string>&& names, Changes& changes);
    NoteId addEntry(Folder& folder, std::string&& name, std::uint64_t version, Changes& changes);
    void removeEntry(NoteId id, Changes& changes);
    void leaveUnlisted(Folder& folder, Changes& changes);
    void noteSearched(Folder& folder);
    void forgetSearched(Folder& folder);
    template <typename Visit> void forEachFolderInSearchOrder(Visit&& visit) const;
    std::string watchPath(const Folder& folder) const;
    Folder* folderAt(const std::string& path) const;

    std::string prefix_;
    std::chrono::nanoseconds recentSpan_;
    std::unique_ptr<Folder> root_;
    std::vector<Record> records_; // by id
    std::size_t live_ = 0;
    std::size_t walks_ = 0;
    std::uint64_t listings_ = 0; // listings asked for
    bool needsWalk_ = false; // set where one folder told too little
    bool walking_ = false; // in a fresh walk: a folder reached twice is no surprise
    std::unordered_map<std::string, Folder*> previous_; // during a fresh walk: the folders before it, by relative path
    std::size_t duplicates_ = 0; // folders reached again by another path (links)
    std::unordered_map<std::string, Folder*> byPath_; // searched and unlisted folders by watchPath
    std::vector<std::string> unlisted_; // found since takeUnlisted, by watchPath
    std::size_t keepListingsOver_ = SIZE_MAX;
    std::vector<KeptListing> kept_; // since takeKeptListings
    std::unordered_map<notestore::FolderIdentity, Folder*, notestore::FolderIdentityHash> byIdentity_;
    mutable std::vector<NoteId> order_;
    mutable bool orderKnown_ = false;
};
