// Changes that other programs make to the notes, in one place: the data
// folder (and every subfolder the list was built from) and the file of the
// note on show are watched here, and the windows only hear the outcome.
//
// - A burst of folder events (a sync tool, an unpacked archive) ends in one
//   look at the folder after a quiet spell.
// - A note file replaced by a rename (how most editors and sync tools save)
//   is watched again under its name, and so is a data folder that another
//   program renamed away and made anew (the working folder is watched too).
// - Quillet's own saves cause nothing: the folder is reported only when what
//   it holds differs from what the list shows, and the note only when its
//   file differs from what the note window last read or wrote.
#pragma once

#include "notestore.h"

#include <QObject>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QTimer;

class ChangeWatcher : public QObject {
    Q_OBJECT

public:
    explicit ChangeWatcher(QObject* parent = nullptr);

    // What the list shows now: the found paths under `prefix` and the folders
    // they were found in (the data folder first). Watches those folders.
    void listed(const std::string& prefix, const std::vector<std::string>& found,
                const std::vector<std::string>& folders);

    // The note on show: its file as the list found it, and what that held
    // when the note window read or wrote it.
    void watchNote(const std::string& prefix, const std::string& file, const notestore::FileState& state);
    void forgetNote();

signals:
    // The folder holds other files than the list shows.
    void folderChanged(const std::vector<std::string>& found);
    // The note's file holds something else than the note window knows of.
    void noteChanged();

private:
    void folderEvent(const QString& folder);
    void lookAtFolder();
    void lookAtNote();
    void watchFolders(const std::vector<std::string>& folders);
    void watchNoteFile();
    void watchAllAnew();

    QFileSystemWatcher* folderWatcher;
    QFileSystemWatcher* noteWatcher;
    QTimer* folderSettleTimer;
    std::string prefix;
    std::size_t listedFingerprint = 0;
    bool workingFolderChanged = false; // `data` itself may be another folder now
    std::string noteFile; // empty: no note on show
    notestore::FileState noteState;
};
