#include "list/folderwatch.h"

#include <QDir>
#include <QHash>
#include <QWinEventNotifier>

#include <qt_windows.h>

namespace {

// The folder's entries, and its files' sizes and write times: a file written
// in place changes its folder's listing (its version), so the listing
// tells which. Qt's watcher asks only for names and attributes.
constexpr DWORD watchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                 FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                                 FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SECURITY;

struct Watch {
    HANDLE change = INVALID_HANDLE_VALUE;
    QWinEventNotifier* notifier = nullptr;
};

} // namespace

struct FolderWatch::Backend {
    QHash<QString, Watch> watches;

    // Also from the notifier's own signal: it goes once that has returned.
    static void close(const Watch& watch)
    {
        watch.notifier->setEnabled(false);
        watch.notifier->deleteLater();
        FindCloseChangeNotification(watch.change);
    }
};

FolderWatch::FolderWatch(QObject* parent)
    : QObject(parent)
    , backend(std::make_unique<Backend>())
{
}

FolderWatch::~FolderWatch()
{
    for (const Watch& watch : std::as_const(backend->watches))
        Backend::close(watch);
}

QStringList FolderWatch::addFolders(const QStringList& folders)
{
    QStringList failed;
    for (const QString& folder : folders) {
        if (backend->watches.contains(folder))
            continue;
        if (full()) {
            failed.append(folder);
            continue;
        }
        const QString native = QDir::toNativeSeparators(folder);
        const HANDLE change =
            FindFirstChangeNotificationW(reinterpret_cast<const wchar_t*>(native.utf16()), FALSE, watchedChanges);
        if (change == INVALID_HANDLE_VALUE) {
            failed.append(folder);
            continue;
        }
        auto* notifier = new QWinEventNotifier(change, this);
        connect(notifier, &QWinEventNotifier::activated, this, [this, folder, change] {
            // Asked again before the folder is looked at: nothing between is missed.
            if (!FindNextChangeNotification(change)) {
                const auto watch = backend->watches.constFind(folder);
                if (watch != backend->watches.cend()) {
                    Backend::close(*watch); // the folder went: its parent's look tells
                    backend->watches.erase(watch);
                }
            }
            emit folderChanged(folder);
        });
        backend->watches.insert(folder, Watch{change, notifier});
    }
    return failed;
}

void FolderWatch::removeFolders(const QStringList& folders)
{
    for (const QString& folder : folders) {
        const auto watch = backend->watches.constFind(folder);
        if (watch == backend->watches.cend())
            continue;
        Backend::close(*watch);
        backend->watches.erase(watch);
    }
}

QStringList FolderWatch::folders() const
{
    return backend->watches.keys();
}
