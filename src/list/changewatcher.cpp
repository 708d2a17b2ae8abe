#include "list/changewatcher.h"

#include "list/folderwatch.h"

#include <QTimer>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// How long the folder must be quiet before it is looked at again.
constexpr int folderSettleTime = 300;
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

// Lists large folders on the lister's thread. Asked again for a folder that
// is still waiting, it lists it once, with the later ticket. A listing goes to
// the watcher's thread and what the catalog leaves of it comes back, moved
// both ways: a folder of a million files holds some 100 MB of names, and
// copying or freeing them would hold up the window.
class ChangeWatcher::Lister : public QObject {
    Q_OBJECT

public:
    explicit Lister(ChangeWatcher* watcher)
        : watcher(watcher)
    {
    }

    void request(const std::string& prefix, const QString& folder, const std::string& relative, quint64 ticket)
    {
        ++requestsSeen;
        waiting[folder] = {prefix, relative, ticket};
        if (!std::exchange(scheduled, true))
            QMetaObject::invokeMethod(this, &Lister::work, Qt::QueuedConnection);
    }

    // Frees a listing on this thread.
    void dispose(std::optional<notestore::FolderListing>&& listing)
    {
        QMetaObject::invokeMethod(this, [rest = std::move(listing)] {}, Qt::QueuedConnection);
    }

private:
    struct Request {
        std::string prefix;
        std::string relative;
        quint64 ticket = 0;
    };

    // One folder at a time, so that requests that come meanwhile join in.
    void work()
    {
        scheduled = false;
        if (waiting.empty())
            return;
        const auto [folder, request] = *waiting.begin();
        waiting.erase(waiting.begin());
        std::optional<notestore::FolderListing> listing = notestore::listFolder(request.prefix, request.relative);
        std::optional<NoteCatalog::SameFiles> same;
        if (listing)
            same = memory.remember(folder.toStdString(), request.ticket, *listing);
        else
            memory.forget(folder.toStdString());
        QMetaObject::invokeMethod(
            watcher,
            [watcher = watcher, folder, ticket = request.ticket, seen = requestsSeen, listing = std::move(listing),
             same = std::move(same)]() mutable {
                watcher->listedInBackground(folder, ticket, std::move(listing), same, seen);
            },
            Qt::QueuedConnection);
        if (!waiting.empty() && !std::exchange(scheduled, true))
            QMetaObject::invokeMethod(this, &Lister::work, Qt::QueuedConnection);
    }

    ChangeWatcher* watcher;
    ListingMemory memory; // what each folder held when this thread last listed it
    std::map<QString, Request> waiting;
    bool scheduled = false;
    quint64 requestsSeen = 0;
};

ChangeWatcher::ChangeWatcher(QObject* parent)
    : QObject(parent)
    , folderWatcher(new FolderWatch(this))
    , folderSettleTimer(new QTimer(this))
    , unwatchedTimer(new QTimer(this))
    , lister(new Lister(this))
{
    folderSettleTimer->setObjectName(QStringLiteral("folderSettleTimer"));
    folderSettleTimer->setSingleShot(true);
    folderSettleTimer->setInterval(folderSettleTime);
    unwatchedTimer->setInterval(unwatchedInterval);
    connect(folderWatcher, &FolderWatch::folderChanged, this, &ChangeWatcher::folderEvent);
    connect(folderWatcher, &FolderWatch::filesWritten, this, &ChangeWatcher::filesWritten);
    connect(folderWatcher, &FolderWatch::eventsLost, this, [this] {
        eventsWereLost = true;
        if (!folderSettleTimer->isActive())
            folderSettleTimer->start();
    });
    connect(folderSettleTimer, &QTimer::timeout, this, &ChangeWatcher::lookAtFolders);
    connect(unwatchedTimer, &QTimer::timeout, this, &ChangeWatcher::lookAtUnwatched);

    listerThread.setObjectName(QStringLiteral("folder lister"));
    lister->moveToThread(&listerThread);
    connect(&listerThread, &QThread::finished, lister, &QObject::deleteLater);
    listerThread.start();
}

ChangeWatcher::~ChangeWatcher()
{
    listerThread.quit();
    listerThread.wait();
}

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
    report(catalog.walkAll());
}

// Lists these folders again: small ones now, large ones in the background.
void ChangeWatcher::relist(std::vector<std::string> folders)
{
    // Parents first: a folder gone with its parent needs no look of its own.
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    NoteCatalog::Changes changes;
    for (const std::string& folder : folders) {
        if (catalog.entriesIn(folder) <= backgroundFrom) {
            changes.merge(catalog.relist(folder));
            continue;
        }
        ++requested;
        const std::uint64_t ticket = catalog.nextTicket();
        const std::string& prefix = catalog.prefix();
        const std::string relative = folder.size() > prefix.size() ? folder.substr(prefix.size()) + prefix.back() : "";
        QMetaObject::invokeMethod(
            lister, [lister = lister, prefix, path = QString::fromStdString(folder), relative, ticket] {
                lister->request(prefix, path, relative, ticket);
            },
            Qt::QueuedConnection);
    }
    report(std::move(changes));
}

void ChangeWatcher::listedInBackground(const QString& folder, quint64 ticket,
                                       std::optional<notestore::FolderListing>&& listing,
                                       const std::optional<NoteCatalog::SameFiles>& same, quint64 requestsSeen)
{
    answered = requestsSeen;
    NoteCatalog::Changes changes = catalog.relist(folder.toStdString(), listing ? &*listing : nullptr, ticket, same);
    lister->dispose(std::move(listing));
    report(std::move(changes));
}

void ChangeWatcher::report(NoteCatalog::Changes&& changes)
{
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
    if (!folderSettleTimer->isActive())
        folderSettleTimer->start();
}

void ChangeWatcher::filesWritten(const QString& folder, const QStringList& names)
{
    if (folder == workingFolder)
        return; // no notes there
    QSet<QString>& pending = writtenFiles[folder];
    for (const QString& name : names)
        pending.insert(name);
    if (!folderSettleTimer->isActive())
        folderSettleTimer->start();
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
        report(takeWrittenFiles());
    }
    emit foldersLookedAt();
}

// The entries written where they are since the last look, as replaced: their
// texts are read again. After the system dropped events, every folder whose
// stamp moved is listed again and every note's version is looked at.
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
    if (std::exchange(eventsWereLost, false)) {
        relist(catalog.foldersChangedSinceListed());
        changes.unsure = catalog.searchOrder();
    }
    return changes;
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
// screen, since watching a folder of many files takes time. A folder that
// changed before its watch was set is looked at by its stamp.
void ChangeWatcher::watchFolders()
{
    watchPending = false;
    // The working folder too: there the data folder appears, goes or is
    // replaced by another.
    QSet<QString> wanted{workingFolder};
    std::vector<std::pair<std::string, notestore::FolderIdentity>> now;
    for (NoteCatalog::SearchedFolder& folder : catalog.searchedFolders()) {
        wanted.insert(QString::fromStdString(folder.path));
        now.emplace_back(std::move(folder.path), folder.identity);
    }
    // A watch follows its folder: where another folder took a path, the
    // path is watched anew.
    QStringList replaced;
    for (const auto& [path, identity] : now) {
        const auto before = std::find_if(watchedFolders.begin(), watchedFolders.end(),
                                         [&](const auto& watched) { return watched.first == path; });
        if (before != watchedFolders.end() && before->second != identity)
            replaced.append(QString::fromStdString(path));
    }
    if (!replaced.isEmpty())
        folderWatcher->removeFolders(replaced);
    watchedFolders = std::move(now);
    const QStringList before = folderWatcher->folders();
    const QStringList failed = watchExactly(*folderWatcher, wanted);
    unwatched = QSet<QString>(failed.cbegin(), failed.cend());
    if (unwatched.isEmpty())
        unwatchedTimer->stop();
    else if (!unwatchedTimer->isActive())
        unwatchedTimer->start();
    const QSet<QString> watchedBefore(before.cbegin(), before.cend());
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

void ChangeWatcher::watchAllAnew()
{
    watchExactly(*folderWatcher, {});
    watchedFolders.clear();
}

#include "changewatcher.moc"
