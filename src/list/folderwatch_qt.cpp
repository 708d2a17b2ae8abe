/*
 * Hands the watched folders to one QFileSystemWatcher, whose own directory list is the only record
 * kept, and passes its directoryChanged on as folderChanged.
 */
#include "list/folderwatch.h"

#include <QFileSystemWatcher>

// Systems without a watcher of our own: Qt's, which tells of a folder's
// entries only.
struct FolderWatch::Backend {
    QFileSystemWatcher* watcher = nullptr;
};

FolderWatch::FolderWatch(QObject* parent)
    : QObject(parent)
    , backend(std::make_unique<Backend>())
{
    // Owned by this object as its parent; the backend's pointer frees nothing.
    backend->watcher = new QFileSystemWatcher(this);
    connect(backend->watcher, &QFileSystemWatcher::directoryChanged, this, &FolderWatch::folderChanged);
}

FolderWatch::~FolderWatch() = default;

QStringList FolderWatch::addFolders(const QStringList& folders)
{
    QStringList failed;
    // Once full() holds, a folder counts as failed without being tried.
    for (const QString& folder : folders)
        if (full() || !backend->watcher->addPath(folder))
            failed.append(folder);
    return failed;
}

void FolderWatch::removeFolders(const QStringList& folders)
{
    // Qt prints a warning when given an empty list.
    if (!folders.isEmpty())
        backend->watcher->removePaths(folders);
}

QStringList FolderWatch::folders() const
{
    return backend->watcher->directories();
}
