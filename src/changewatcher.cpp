#include "changewatcher.h"

#include <QFileSystemWatcher>
#include <QSet>
#include <QTimer>
#include <utility>

namespace {

// How long the folder must be quiet before it is looked at again.
constexpr int folderSettleTime = 300;

const QString workingFolder = QStringLiteral(".");

std::size_t fingerprintOf(const std::vector<std::string>& found)
{
    std::size_t fingerprint = found.size();
    for (const std::string& entry : found)
        fingerprint = fingerprint * 1099511628211u ^ std::hash<std::string>{}(entry);
    return fingerprint;
}

// Makes the watcher watch exactly `wanted`, touching only what differs.
void watchExactly(QFileSystemWatcher& watcher, const QSet<QString>& wanted, const QStringList& watchedList)
{
    const QSet<QString> watched(watchedList.cbegin(), watchedList.cend());
    const QSet<QString> gone = QSet<QString>(watched).subtract(wanted);
    const QSet<QString> added = QSet<QString>(wanted).subtract(watched);
    if (!gone.isEmpty())
        watcher.removePaths(gone.values());
    if (!added.isEmpty())
        watcher.addPaths(added.values());
}

} // namespace

ChangeWatcher::ChangeWatcher(QObject* parent)
    : QObject(parent)
    , folderWatcher(new QFileSystemWatcher(this))
    , noteWatcher(new QFileSystemWatcher(this))
    , folderSettleTimer(new QTimer(this))
{
    folderSettleTimer->setObjectName(QStringLiteral("folderSettleTimer"));
    folderSettleTimer->setSingleShot(true);
    folderSettleTimer->setInterval(folderSettleTime);
    connect(folderWatcher, &QFileSystemWatcher::directoryChanged, this, &ChangeWatcher::folderEvent);
    connect(folderSettleTimer, &QTimer::timeout, this, &ChangeWatcher::lookAtFolder);
    connect(noteWatcher, &QFileSystemWatcher::fileChanged, this, &ChangeWatcher::lookAtNote);
}

void ChangeWatcher::listed(const std::string& listPrefix, const std::vector<std::string>& found,
                           const std::vector<std::string>& folders)
{
    prefix = listPrefix;
    listedFingerprint = fingerprintOf(found);
    watchFolders(folders);
}

void ChangeWatcher::folderEvent(const QString& folder)
{
    if (folder == workingFolder)
        workingFolderChanged = true;
    if (!folderSettleTimer->isActive())
        folderSettleTimer->start();
}

void ChangeWatcher::lookAtFolder()
{
    // A watch stays with the folder it was set on, whatever its name: after
    // `data` was renamed away and made anew, every watch is set again.
    if (std::exchange(workingFolderChanged, false))
        watchAllAnew();
    std::vector<std::string> folders;
    const std::vector<std::string> found = notestore::list(prefix, &folders);
    watchFolders(folders);
    const std::size_t fingerprint = fingerprintOf(found);
    if (fingerprint != listedFingerprint) {
        listedFingerprint = fingerprint;
        emit folderChanged(found);
    }
    // A note replaced by a rename may only show up as a change of its folder.
    lookAtNote();
}

void ChangeWatcher::watchFolders(const std::vector<std::string>& folders)
{
    // The working folder too: there the data folder appears, goes or is
    // replaced by another.
    QSet<QString> wanted{workingFolder};
    for (const std::string& folder : folders)
        wanted.insert(QString::fromStdString(folder));
    watchExactly(*folderWatcher, wanted, folderWatcher->directories());
}

void ChangeWatcher::watchAllAnew()
{
    watchExactly(*folderWatcher, {}, folderWatcher->directories());
    watchExactly(*noteWatcher, {}, noteWatcher->files());
}

void ChangeWatcher::watchNote(const std::string& notePrefix, const std::string& file,
                              const notestore::FileState& state)
{
    prefix = notePrefix;
    noteFile = file;
    noteState = state;
    watchNoteFile();
}

void ChangeWatcher::forgetNote()
{
    noteFile.clear();
    watchExactly(*noteWatcher, {}, noteWatcher->files());
}

void ChangeWatcher::lookAtNote()
{
    if (noteFile.empty())
        return;
    watchNoteFile();
    if (!notestore::unchangedSinceFound(prefix, noteFile, noteState))
        emit noteChanged();
}

void ChangeWatcher::watchNoteFile()
{
    // A file replaced by a rename is no longer watched: watch the new one.
    QSet<QString> wanted;
    if (notestore::existsFound(prefix, noteFile))
        wanted.insert(QString::fromStdString(noteFile));
    watchExactly(*noteWatcher, wanted, noteWatcher->files());
}
