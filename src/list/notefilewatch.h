// The file of the note on show, watched for what other programs do to it:
// written where it is, replaced by a rename (how most editors and sync tools
// save), removed. It tells once the burst of events of one save has settled,
// and only when the file no longer holds what the note window last read or
// wrote, so Quillet's own saves tell nothing.
#pragma once

#include "store/notestore.h"

#include <QObject>

#include <optional>
#include <string>

class QFileSystemWatcher;
class QTimer;

class NoteFileWatch : public QObject {
    Q_OBJECT

public:
    // The file lies under `prefix` (notestore::dataPrefix()).
    explicit NoteFileWatch(std::string prefix, QObject* parent = nullptr);

    // Watches this file from now on; `known` is what it holds as far as the
    // note window knows.
    void watch(const notestore::FoundPath& file, const notestore::FileState& known);
    // Looks at the file now. A file replaced by a rename may only show up as
    // a change of its folder: whoever looks at the folders calls this too.
    void lookNow();

signals:
    // The file holds something else than the note window knows of.
    void changed();

private:
    void watchTheFileWithTheName();

    const std::string prefix;
    QFileSystemWatcher* watcher;
    QTimer* settleTimer;
    std::optional<notestore::FoundPath> file; // none: no note on show
    notestore::FileState known;
    // The file the watch was set on: a watch stays with that file, whatever
    // takes its name afterwards.
    std::optional<notestore::FileVersion> watched;
};
