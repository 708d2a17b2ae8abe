#include "changewatcher.h"

#include <QFileSystemWatcher>
#include <QSet>
#include <QTimer>

namespace {

// How long the folder must be quiet before it is looked at again.
constexpr int folderSettleTime = 300;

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
    connect(folderWatcher, &QFileSystemWatcher::directoryChanged, folderSettleTimer, [this] {
        if (!folderSettleTimer->isActive())
            folderSettleTimer->start();
    });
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

void ChangeWatcher::lookAtFolder()
{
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
    QSet<QString> wanted;
    for (const std::string& folder : folders)
        wanted.insert(QString::fromStdString(folder));
    // Without a data folder, watch the working folder to see one appear.
    if (wanted.isEmpty())
        wanted.insert(QStringLiteral("."));
    watchExactly(*folderWatcher, wanted, folderWatcher->directories());
}

void ChangeWatcher::watchNote(const std::string& notePrefix, const std::string& title,
                              const notestore::FileState& state)
{
    prefix = notePrefix;
    noteTitle = title;
    noteFile = notePrefix + title + ".txt";
    noteState = state;
    watchNoteFile();
}

void ChangeWatcher::forgetNote()
{
    noteFile.clear();
    noteTitle.clear();
    watchExactly(*noteWatcher, {}, noteWatcher->files());
}

void ChangeWatcher::lookAtNote()
{
    if (noteFile.empty())
        return;
    watchNoteFile();
    if (!notestore::unchangedSince(prefix, noteTitle, noteState))
        emit noteChanged();
}

void ChangeWatcher::watchNoteFile()
{
    // A file replaced by a rename is no longer watched: watch the new one.
    QSet<QString> wanted;
    if (notestore::exists(prefix, noteTitle))
        wanted.insert(QString::fromStdString(noteFile));
    watchExactly(*noteWatcher, wanted, noteWatcher->files());
}
