#include "list/changewatcher.h"

#include "list/folderlister.h"
#include "list/folderwatch.h"

#include <QTimer>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// How long the folders must be quiet before they are looked at again, and
// how long a storm of changes that never pauses waits at most.
constexpr int folderQuietTime = 50; // ms
constexpr int folderSettleTime = 300; // ms
// What the window's thread lists of small folders in one look, in entries
// (about 0.5 µs each): the rest is listed in the background.
constexpr std::size_t listedHereAtMost = 8'000;
// After a burst of this many changes, the memory it freed goes back to the
// system once the folders are quiet for a while.
constexpr std::size_t manyChanges = 1'000;
constexpr int memoryReturnDelay = 1000; // ms
constexpr int watchingHeldAtMost = 1000; // ms
// How often folders the watcher could not take are looked at.
constexpr int unwatchedInterval = 2000;

const QString workingFolder = QStringLiteral(".");

// Makes the watcher watch exactly `wanted`, touching only what differs.
// Returns the folders it could not watch.
QStringList watchExactly(FolderWatch& watcher, const QSet<QString>& wanted)
{
    const QStringList watchedList = watcher.folders();
    const QSet<QString> watched(watchedList.cbegin(), watchedList.cend());
    const QSet<QString> gone = QSet<QString>(watched).subtract(wanted);
    const QSet<QString> added = QSet<QString>(wanted).subtract(watched);
    if (!gone.isEmpty())
        watcher.removeFolders(gone.values());
    return added.isEmpty() ? QStringList() : watcher.addFolders(added.values());
}

} // namespace

ChangeWatcher::ChangeWatcher(QObject* parent)
    : QObject(parent)
    , folderWatcher(new FolderWatch(this))
    , folderSettleTimer(new QTimer(this))
    , unwatchedTimer(new QTimer(this))
    , memoryReturnTimer(new QTimer(this))
    , lister(new FolderLister(this))
{
    folderSettleTimer->setObjectName(QStringLiteral("folderSettleTimer"));
    folderSettleTimer->setSingleShot(true);
    unwatchedTimer->setInterval(unwatchedInterval);
    memoryReturnTimer->setSingleShot(true);
    memoryReturnTimer->setInterval(memoryReturnDelay);
    connect(folderWatcher, &FolderWatch::folderChanged, this, &ChangeWatcher::folderEvent);
    connect(folderWatcher, &FolderWatch::filesWritten, this, &ChangeWatcher::filesWritten);
    connect(folderWatcher, &FolderWatch::eventsLost, this, [this] {
        eventsWereLost = true;
        lookSoon();
    });
    connect(folderSettleTimer, &QTimer::timeout, this, &ChangeWatcher::lookAtFolders);
    connect(unwatchedTimer, &QTimer::timeout, this, &ChangeWatcher::lookAtUnwatched);
    connect(memoryReturnTimer, &QTimer::timeout, this, [this] {
        changedSinceMemoryReturned = 0;
        lister->returnFreedMemory();
        emit manyChangesSettled();
    });
    connect(lister, &FolderLister::listed, this, &ChangeWatcher::takeListing);
    connect(lister, &FolderLister::namesHashed, this,
            [this](const std::string& folder, std::uint64_t listing, std::vector<std::uint16_t>& hashes) {
                catalog.takeNameHashes(folder, listing, std::move(hashes));
            });
    catalog.keepListingsOver(backgroundFrom);
}

ChangeWatcher::~ChangeWatcher() = default;

// ------------------------------------------------------------------ the notes

void ChangeWatcher::lookNow()
{
    if (!walked || catalog.dataFolderReplaced())
        walkEverything();
    else
        relist(catalog.foldersChangedSinceListed());
}

void ChangeWatcher::lookAfterOwnWrite(const std::string& foundPath)
{
    if (!walked || catalog.dataFolderReplaced())
        walkEverything();
    else
        relist(catalog.foldersChangedSinceListed({catalog.folderOf(foundPath)}));
}

void ChangeWatcher::walkEverything()
{
    walked = true;
    report(catalog.walkAll(), Look::Walk);
}

// Lists these folders again, and the folders new to the list found in them:
// small ones now, while the look stays short, the others in the background.
void ChangeWatcher::relist(std::vector<std::string> folders, NoteCatalog::Changes&& changes)
{
    // Parents first: a folder gone with its parent needs no look of its own.
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::size_t listedHere = 0; // entries
    for (std::size_t at = 0; at < folders.size(); ++at) {
        const std::string& folder = folders[at];
        const std::size_t entries = catalog.entriesIn(folder);
        if (entries <= backgroundFrom && listedHere + entries <= listedHereAtMost) {
            changes.merge(catalog.relist(folder));
            listedHere += catalog.entriesIn(folder);
        } else if (std::optional<ListingRequest> request = catalog.askListing(folder)) {
            lister->request(std::move(*request));
        }
        for (std::string& found : catalog.takeUnlisted())
            folders.push_back(std::move(found));
    }
    report(std::move(changes));
}

// A listing from the background. Those that come back together are taken in
// and reported together: each report makes the search look at every name
// again.
void ChangeWatcher::takeListing(const std::string& folder, FolderDiff& diff)
{
    fromLister.push_back({folder, std::move(diff)});
    if (fromLister.size() == 1)
        QMetaObject::invokeMethod(this, &ChangeWatcher::takeListingsIn, Qt::QueuedConnection);
}

void ChangeWatcher::takeListingsIn()
{
    NoteCatalog::Changes changes;
    for (auto& [folder, diff] : std::exchange(fromLister, {})) {
        changes.merge(catalog.apply(folder, diff));
        lister->dispose(std::move(diff));
    }
    relist(catalog.takeUnlisted(), std::move(changes));
}

bool ChangeWatcher::listingInBackground() const
{
    return lister->busy() || !fromLister.empty();
}

// The lister is given what a walk found in large folders: the first save
// there then costs the window the entries that changed, not a comparison of
// every name.
void ChangeWatcher::report(NoteCatalog::Changes&& changes, Look look)
{
    // Once a burst of changes adds up to many, every look puts the hand-over
    // of the memory they freed off until the folders are quiet. A walk frees
    // little: it only fills the list.
    if (look == Look::ByChanges) {
        changedSinceMemoryReturned += changes.added.size() + changes.removed.size() + changes.replaced.size();
        if (changedSinceMemoryReturned >= manyChanges)
            memoryReturnTimer->start();
    }
    for (NoteCatalog::KeptListing& kept : catalog.takeKeptListings())
        lister->adopt(std::move(kept.folder), std::move(kept.files));
    if (changes.foldersChanged && !std::exchange(watchPending, true) && !watchingHeld)
        QTimer::singleShot(0, this, &ChangeWatcher::watchFolders);
    if (!changes.empty())
        emit notesChanged(changes);
}

void ChangeWatcher::holdWatching()
{
    watchingHeld = true;
    QTimer::singleShot(watchingHeldAtMost, this, &ChangeWatcher::releaseWatching);
}

void ChangeWatcher::releaseWatching()
{
    if (!std::exchange(watchingHeld, false))
        return;
    if (watchPending)
        QTimer::singleShot(0, this, &ChangeWatcher::watchFolders);
}

// ------------------------------------------------------------------ watching

void ChangeWatcher::folderEvent(const QString& folder)
{
    if (folder == workingFolder)
        workingFolderChanged = true;
    else
        changedFolders.insert(folder);
    lookSoon();
}

// Once the folders have been quiet for a moment, or a storm of changes has
// gone on for the settle time since its first event.
void ChangeWatcher::lookSoon()
{
    if (!folderSettleTimer->isActive())
        firstUnlookedEvent.start();
    const auto waited = static_cast<int>(firstUnlookedEvent.elapsed());
    folderSettleTimer->start(std::clamp(folderSettleTime - waited, 0, folderQuietTime));
}

void ChangeWatcher::filesWritten(const QString& folder, const QStringList& names)
{
    if (folder == workingFolder)
        return; // no notes there
    QSet<QString>& pending = writtenFiles[folder];
    for (const QString& name : names)
        pending.insert(name);
    lookSoon();
}

void ChangeWatcher::lookAtFolders()
{
    if (!walked)
        return;
    // A watch stays with the folder it was set on, whatever its name: after
    // `data` was renamed away and made anew, every watch is set again.
    if (std::exchange(workingFolderChanged, false) && catalog.dataFolderReplaced()) {
        changedFolders.clear();
        writtenFiles.clear();
        eventsWereLost = false;
        watchAllAnew();
        walkEverything();
    } else {
        std::vector<std::string> folders;
        for (const QString& folder : std::as_const(changedFolders))
            folders.push_back(folder.toStdString());
        changedFolders.clear();
        relist(std::move(folders));
        NoteCatalog::Changes written = takeWrittenFiles();
        if (std::exchange(eventsWereLost, false))
            written.merge(lookAfterLostEvents());
        report(std::move(written));
    }
    emit foldersLookedAt();
}

// The entries written where they are since the last look, as replaced: their
// texts are read again.
NoteCatalog::Changes ChangeWatcher::takeWrittenFiles()
{
    NoteCatalog::Changes changes;
    for (const auto& [folder, names] : std::as_const(writtenFiles)) {
        std::vector<std::string> files;
        files.reserve(static_cast<std::size_t>(names.size()));
        for (const QString& name : names)
            files.push_back(name.toStdString());
        changes.merge(catalog.written(folder.toStdString(), files));
    }
    writtenFiles.clear();
    return changes;
}

// After the system dropped events, anything may have changed: every folder
// whose stamp moved is listed again, and every note's version decides
// whether its text is read again.
NoteCatalog::Changes ChangeWatcher::lookAfterLostEvents()
{
    relist(catalog.foldersChangedSinceListed());
    NoteCatalog::Changes unsure;
    unsure.unsure = catalog.searchOrder();
    return unsure;
}

void ChangeWatcher::lookAtUnwatched()
{
    std::vector<std::string> folders;
    for (const QString& folder : std::as_const(unwatched))
        folders.push_back(folder.toStdString());
    relist(catalog.foldersChangedSinceListed(folders));
    // A file written in place leaves its folder's stamp as it was.
    NoteCatalog::Changes unsure;
    for (const std::string& folder : folders) {
        const std::vector<NoteCatalog::NoteId> files = catalog.filesIn(folder);
        unsure.unsure.insert(unsure.unsure.end(), files.begin(), files.end());
    }
    report(std::move(unsure));
}

// Watches every folder the list was made from; set once the list is on
// screen. A folder that changed before its watch was set is looked at by its
// stamp.
void ChangeWatcher::watchFolders()
{
    watchPending = false;
    const std::vector<NoteCatalog::SearchedFolder> searched = catalog.searchedFolders();
    const QStringList replaced = forgetWatchesOfReplacedFolders(searched);
    // The working folder too: there the data folder appears, goes or is
    // replaced by another.
    QSet<QString> wanted{workingFolder};
    for (const NoteCatalog::SearchedFolder& folder : searched)
        wanted.insert(QString::fromStdString(folder.path));
    const QStringList before = folderWatcher->folders();
    const QSet<QString> watchedBefore(before.cbegin(), before.cend());
    const QStringList failed = watchExactly(*folderWatcher, wanted);
    watchedFolders = searched;
    unwatched = QSet<QString>(failed.cbegin(), failed.cend());
    if (unwatched.isEmpty())
        unwatchedTimer->stop();
    else if (!unwatchedTimer->isActive())
        unwatchedTimer->start();
    // The data folder may have come, gone or been replaced by another before
    // the working folder was watched.
    if (!watchedBefore.contains(workingFolder) && catalog.dataFolderReplaced()) {
        walkEverything(); // its folders are watched after it, a watch that follows another folder anew
        return;
    }
    std::vector<std::string> newlyWatched;
    for (const QString& folder : std::as_const(wanted))
        if (!watchedBefore.contains(folder) || replaced.contains(folder))
            newlyWatched.push_back(folder.toStdString());
    if (!newlyWatched.empty())
        relist(catalog.foldersChangedSinceListed(newlyWatched));
}

// A watch follows its folder: where another folder took a watched path, the
// path's watch goes, to be set anew. Returns those paths.
QStringList ChangeWatcher::forgetWatchesOfReplacedFolders(const std::vector<NoteCatalog::SearchedFolder>& searched)
{
    QStringList replaced;
    for (const NoteCatalog::SearchedFolder& folder : searched) {
        const auto before = std::find_if(watchedFolders.begin(), watchedFolders.end(),
                                         [&](const auto& watched) { return watched.path == folder.path; });
        if (before != watchedFolders.end() && before->identity != folder.identity)
            replaced.append(QString::fromStdString(folder.path));
    }
    if (!replaced.isEmpty())
        folderWatcher->removeFolders(replaced);
    return replaced;
}

void ChangeWatcher::watchAllAnew()
{
    watchExactly(*folderWatcher, {});
    watchedFolders.clear();
}
