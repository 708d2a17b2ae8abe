// What the data folder holds (the catalog), kept up to date by what changed:
// when to look and where. The windows only hear the outcome.
//
// - The first look walks the whole data folder; after that only the folders
//   that changed are listed again: those the file system watcher named after
//   a burst of events has settled (or, in a storm that does not pause, at
//   intervals), and, when a window asks (showNotes), those
//   whose stamps differ from when they were listed. A walk of everything
//   remains for what one folder cannot tell: a data folder that another
//   program renamed away and made anew, and a change that moves which of two
//   paths (links) reaches a folder.
// - A folder of more than largeFolder entries is listed on a thread of its
//   own (FolderLister): listing it takes longer than a frame. Its changes are
//   reported when that listing comes back; until then the list shows what it
//   showed. So are small folders beyond what one look lists on the window's
//   thread, and a folder new to the list is listed after the look that found
//   it (NoteCatalog::takeUnlisted), in either place.
// - After a burst of many changes, the memory they freed is handed back to
//   the system (on the lister's thread) once the folders are quiet, and the
//   watcher says so (manyChangesSettled): the search then gives back what it
//   kept of texts that went and the room its tables grew by.
// - Watching waits until the list is on screen: the kernel marks every file
//   of a watched folder, which takes a while for a large one. A folder that
//   changed before its watch was set is found by its stamp.
// - Files written where they are (appended to, rewritten, copied over, made
//   readable) leave their folder's entries as they were: the watcher names
//   them, and their entries are reported replaced, so their texts are read
//   again. Where it cannot name them (the system dropped events, a folder it
//   could not watch), the notes' versions decide (Changes::unsure).
// - Folders the watcher cannot watch (a limit of the system) are looked at by
//   their stamps every few seconds instead.
// - A data folder that another program renamed away and made anew is watched
//   again (the working folder is watched too).
// - Quillet's own saves change nothing in the list (their entry stays).
#pragma once

#include "list/notecatalog.h"
#include "store/notestore.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>

#include <map>
#include <string>
#include <utility>
#include <vector>

class FolderLister;
class FolderWatch;
class QTimer;

class ChangeWatcher : public QObject {
    Q_OBJECT

public:
    // More entries than this, and listing a folder would keep the window busy
    // for longer than a frame: it is listed in the background.
    static constexpr std::size_t largeFolder = 20'000;
    // Lists folders of more than `entries` in the background from now on
    // (tests, which cannot wait for tens of thousands of files to be made).
    void setLargeFolder(std::size_t entries)
    {
        backgroundFrom = entries;
        catalog.keepListingsOver(entries);
    }

    explicit ChangeWatcher(QObject* parent = nullptr);
    ~ChangeWatcher() override;

    // The notes as last looked at, in the data folder (notestore::dataPrefix()).
    const NoteCatalog& notes() const { return catalog; }

    // Brings the notes up to date with the data folder: the first time (or
    // after the data folder was replaced) by a walk of everything, afterwards
    // by listing the folders whose stamps changed.
    void lookNow();
    // The same after Quillet itself wrote this file (a found path): only its
    // folder is looked at; the file system watcher tells of what other
    // programs change meanwhile.
    void lookAfterOwnWrite(const std::string& foundPath);
    // Whether large folders are still being listed in the background.
    bool listingInBackground() const;

    // The window that shows the list holds the watches back until it has
    // painted what the first walk found, and then lets them go (at the
    // latest a second after it held them).
    void holdWatching();
    void releaseWatching();
    // Whether every folder the list shows is watched (or could not be).
    bool watching() const { return !watchingHeld && !watchPending; }

signals:
    // The notes changed (the catalog tells how they are now).
    void notesChanged(const NoteCatalog::Changes& changes);
    // The folders the watcher named were looked at, once its events had
    // settled: a note file replaced by a rename may only show up as such a
    // change of its folder.
    void foldersLookedAt();
    // A burst of many changes is over (the folders quiet for a second): the
    // memory it freed or left unused can go back to the system.
    void manyChangesSettled();

private:
    void walkEverything();
    void relist(std::vector<std::string> folders, NoteCatalog::Changes&& changes = {});
    void takeListing(const std::string& folder, FolderDiff& diff);
    void takeListingsIn();
    enum class Look { Walk, ByChanges };
    void report(NoteCatalog::Changes&& changes, Look look = Look::ByChanges);
    void folderEvent(const QString& folder);
    void lookSoon();
    void filesWritten(const QString& folder, const QStringList& names);
    void lookAtFolders();
    NoteCatalog::Changes takeWrittenFiles();
    NoteCatalog::Changes lookAfterLostEvents();
    void lookAtUnwatched();
    void watchFolders();
    QStringList forgetWatchesOfReplacedFolders(const std::vector<NoteCatalog::SearchedFolder>& searched);
    void watchAllAnew();

    NoteCatalog catalog;
    FolderWatch* folderWatcher;
    QTimer* folderSettleTimer;
    QTimer* unwatchedTimer;
    QTimer* memoryReturnTimer;
    std::size_t changedSinceMemoryReturned = 0; // entries added, removed and replaced
    QElapsedTimer firstUnlookedEvent; // since the first event the folders' next look answers
    FolderLister* lister;
    // Listings back from the background, to be taken in together.
    std::vector<std::pair<std::string, FolderDiff>> fromLister;
    std::size_t backgroundFrom = largeFolder;
    bool walked = false;
    bool watchPending = false; // the folders are watched once the list is shown
    bool watchingHeld = false;
    QSet<QString> changedFolders; // named by the watcher since the last look
    std::map<QString, QSet<QString>> writtenFiles; // by folder: files written since the last look
    bool eventsWereLost = false;
    QSet<QString> unwatched; // folders the watcher could not take
    std::vector<NoteCatalog::SearchedFolder> watchedFolders; // with the identities they had when watched
    bool workingFolderChanged = false; // `data` itself may be another folder now
};
