#include "list/folderwatch.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The folder's entries, the folder itself, and its files' contents: closed
// after writing, modified (a program that keeps writing without closing),
// attributes (a note made readable).
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ATTRIB | IN_CLOSE_WRITE | IN_MODIFY | IN_ONLYDIR;
constexpr std::uint32_t entryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t selfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
constexpr std::uint32_t contentEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_MOVED_TO;

// At most this many reads of the queue per wake-up: a storm of changes must
// not keep the window from painting; the rest is read at the next wake-up.
constexpr int readsPerWakeUp = 16;

} // namespace

struct FolderWatch::Backend {
    int descriptor = -1;
    QSocketNotifier* notifier = nullptr;
    QHash<QString, int> watchOf; // folder → watch descriptor
    std::unordered_map<int, QStringList> foldersOf; // watch descriptor → folders (links: several)

    void forget(const QString& folder)
    {
        const auto found = watchOf.constFind(folder);
        if (found == watchOf.cend())
            return;
        const int watch = *found;
        watchOf.erase(found);
        QStringList& sharing = foldersOf[watch];
        sharing.removeAll(folder);
        if (sharing.isEmpty()) {
            foldersOf.erase(watch);
            inotify_rm_watch(descriptor, watch);
        }
    }
};

FolderWatch::FolderWatch(QObject* parent)
    : QObject(parent)
    , backend(std::make_unique<Backend>())
{
    backend->descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (backend->descriptor < 0) {
        qWarning("folders cannot be watched: %s", std::strerror(errno));
        return;
    }
    backend->notifier = new QSocketNotifier(backend->descriptor, QSocketNotifier::Read, this);

    connect(backend->notifier, &QSocketNotifier::activated, this, [this] {
        alignas(inotify_event) std::array<char, 64 * 1024> buffer;
        QSet<QString> changed;
        std::map<QString, QSet<QString>> written;
        bool lost = false;
        for (int reads = 0; reads < readsPerWakeUp; ++reads) {
            const ssize_t got = ::read(backend->descriptor, buffer.data(), buffer.size());
            if (got <= 0)
                break; // EAGAIN: all read
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    lost = true;
                    continue;
                }
                const auto folders = backend->foldersOf.find(event->wd);
                if (folders == backend->foldersOf.end())
                    continue; // a watch removed meanwhile
                const QStringList sharing = folders->second;
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                const bool ownEvent = name.isEmpty();
                const bool subfolder = event->mask & IN_ISDIR;
                // A folder's own attributes, and a subfolder's, decide what can be listed.
                if ((event->mask & (entryEvents | selfEvents)) || (event->mask & IN_ATTRIB && (ownEvent || subfolder)))
                    for (const QString& folder : sharing)
                        changed.insert(folder);
                if (!ownEvent && !subfolder && (event->mask & contentEvents))
                    for (const QString& folder : sharing)
                        written[folder].insert(name);
                if (event->mask & IN_IGNORED) { // the folder went, or its file system
                    for (const QString& folder : sharing) {
                        backend->watchOf.remove(folder);
                        changed.insert(folder);
                    }
                    backend->foldersOf.erase(event->wd);
                }
            }
        }
        if (lost)
            emit eventsLost();
        for (const QString& folder : std::as_const(changed))
            emit folderChanged(folder);
        for (const auto& [folder, names] : written)
            emit filesWritten(folder, names.values());
    });
}

FolderWatch::~FolderWatch()
{
    if (backend->descriptor >= 0)
        ::close(backend->descriptor);
}

QStringList FolderWatch::addFolders(const QStringList& folders)
{
    QStringList failed;
    for (const QString& folder : folders) {
        if (backend->watchOf.contains(folder))
            continue;
        const int watch =
            backend->descriptor < 0 || full()
                ? -1
                : inotify_add_watch(backend->descriptor, QFile::encodeName(folder).constData(), watchedEvents);
        if (watch < 0) {
            failed.append(folder);
            continue;
        }
        backend->watchOf.insert(folder, watch);
        backend->foldersOf[watch].append(folder);
    }
    return failed;
}

void FolderWatch::removeFolders(const QStringList& folders)
{
    for (const QString& folder : folders)
        backend->forget(folder);
}

QStringList FolderWatch::folders() const
{
    return backend->watchOf.keys();
}
