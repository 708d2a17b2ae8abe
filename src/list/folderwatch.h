// Watches folders for what other programs do in them: entries that come, go
// or are renamed, and files written where they are. Qt's own watcher tells of
// a folder's entries only, so a note written in place (appended to, truncated
// and rewritten, copied over) would go unseen; this one also names the files
// written, so that their texts are read again.
//
// Linux: one inotify descriptor for every folder (entries, closes after a
// write, modifications, attributes). Windows: a change notification per
// folder that also fires on a file's size or write time; the folder's listing
// then tells which files changed (their versions hold both). Elsewhere: Qt's
// watcher, entries only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>

class FolderWatch : public QObject {
    Q_OBJECT

public:
    explicit FolderWatch(QObject* parent = nullptr);
    ~FolderWatch() override;

    // Watches these folders; returns those that cannot be watched (gone, or a
    // limit of the system reached).
    QStringList addFolders(const QStringList& folders);
    void removeFolders(const QStringList& folders);
    // The folders watched, as they were given.
    QStringList folders() const;
    // Watches no more than this many folders from now on, as a system whose
    // limit of watches is reached would (tests).
    void limitFolders(int most) { mostFolders = most; }

signals:
    // The folder's own entries changed (a file or folder came, went or was
    // renamed, its permissions changed), or the folder itself went.
    void folderChanged(const QString& folder);
    // These files of the folder were written, made, renamed to their name or
    // had their permissions changed: their contents may differ now.
    void filesWritten(const QString& folder, const QStringList& names);
    // The system dropped events (its queue overflowed): anything may have
    // changed in any watched folder.
    void eventsLost();

private:
    // Whether a limit leaves no room for one folder more.
    bool full() const { return folders().size() >= mostFolders; }

    int mostFolders = std::numeric_limits<int>::max();
    struct Backend;
    std::unique_ptr<Backend> backend;
};
