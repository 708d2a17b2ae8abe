#include "list/notefilewatch.h"

#include <QFileSystemWatcher>
#include <QTimer>

namespace {

// A program's save, and Quillet's own, is several steps: the file is looked
// at once they have settled.
constexpr int settleTime = 50; // ms

bool sameFile(const notestore::FileVersion& a, const notestore::FileVersion& b)
{
    return a.device == b.device && a.inode == b.inode;
}

} // namespace

NoteFileWatch::NoteFileWatch(std::string prefix, QObject* parent)
    : QObject(parent)
    , prefix(std::move(prefix))
    , watcher(new QFileSystemWatcher(this))
    , settleTimer(new QTimer(this))
{
    settleTimer->setObjectName(QStringLiteral("noteSettleTimer"));
    settleTimer->setSingleShot(true);
    settleTimer->setInterval(settleTime);
    connect(watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        if (!settleTimer->isActive())
            settleTimer->start();
    });
    connect(settleTimer, &QTimer::timeout, this, &NoteFileWatch::lookNow);
}

void NoteFileWatch::watch(const notestore::FoundPath& noteFile, const notestore::FileState& state)
{
    const bool watchedAlready = file == noteFile && !watcher->files().isEmpty();
    file = noteFile;
    known = state;
    // After a save of the file watched, the save's own events bring a look,
    // which moves the watch to the file that has the name now.
    if (!watchedAlready)
        watchTheFileWithTheName();
}

void NoteFileWatch::lookNow()
{
    if (!file)
        return;
    watchTheFileWithTheName();
    if (!notestore::unchangedSince(prefix, *file, known))
        emit changed();
}

// After a replace by a rename the name belongs to another file than the one
// watched: the watch moves to it.
void NoteFileWatch::watchTheFileWithTheName()
{
    const std::optional<notestore::FileVersion> now = notestore::version(prefix, *file);
    const QString path = QString::fromStdString(file->path);
    const QStringList watching = watcher->files();
    const bool stale =
        !watching.isEmpty() && (watching != QStringList{path} || !now || !watched || !sameFile(*now, *watched));
    if (stale) {
        watcher->removePaths(watching);
        watched.reset();
    }
    if (now && watcher->files().isEmpty() && watcher->addPath(path))
        watched = now;
}
