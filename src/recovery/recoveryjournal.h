// Unsaved text kept through a crash, a kill or a power cut. While a window
// holds text that differs from what is on disk, that text is written, at
// most once a second and on a thread of its own, to a recovery file: durably,
// the way notes are saved. The file goes when the text is saved or given up
// on purpose. On the next start the program offers what it finds.
//
// The files live in the per-user application data location, never inside the
// data folder (which is listed): <location>/recovery/<data folder key>/, one
// folder per absolute data folder so that two working folders never mix, one
// file per note and run (a run never overwrites what an earlier run kept).
//
// Records belong to the run that writes them: beside its records each run
// holds a lock file, <run>.lock, for as long as it lives. Another instance in
// the same data folder never offers or removes a live run's records; those of
// a run that is gone (crashed, ended with text it could not save, or an older
// version that kept no lock) are taken over, lock and all, by the one instance
// that offers them.
#pragma once

#include "store/notestore.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLockFile;
class QThread;
class QTimer;

class RecoveryJournal : public QObject {
    Q_OBJECT

public:
    // Text that was not saved.
    struct Entry {
        enum class Kind { Note, NewNote };
        Kind kind = Kind::Note;
        std::string file; // the note's file as the list found it (a note)
        std::string title; // its entry in the list, or the new note's title
        std::string text; // as typed (note text: CR LF line breaks)
        notestore::FileState state; // what the note's file held when editing began
        QString record; // the recovery file it came from
    };

    explicit RecoveryJournal(QObject* parent = nullptr);
    ~RecoveryJournal() override;

    // From now on the journal of the data folder `prefix` (made absolute)
    // under `location`; until then nothing is written.
    void open(const QString& location, const std::string& prefix);

    // What runs that are gone left, oldest first. Each such run's lock is
    // taken first and held until this journal ends (its records may become
    // this run's own texts), so no other instance offers them too. Records of
    // a run that is alive, or that another instance took over, and files that
    // cannot be read stay as they are and are left out.
    std::vector<Entry> left();

    // The record goes: the user said so, or its text is saved.
    void remove(const QString& record);
    // Waits until every write and removal asked for so far is on disk.
    void flush();

    // Writes (on the journal's thread) and removes records.
    void write(const QString& record, const Entry& entry);
    QString recordFor(const std::string& key) const;
    // A key of its own for each showing of the new-note window in this run:
    // the title it is given changes as it is typed.
    std::string newNoteKey() { return "new-note:" + std::to_string(++newNotesShown); }

    // The folder of this data folder's records.
    const QString& folder() const { return recordFolder; }

private:
    // Takes the lock of a run that is gone, or finds it already taken by this journal.
    bool takeOver(const QString& owner);
    // Removes the locks that runs which are gone left without any record.
    void dropLocksWithoutRecords(const QSet<QString>& owners);

    QString recordFolder;
    std::string dataFolder; // absolute, as recorded in every file
    QString run; // this run's part of every record's name
    std::uint64_t newNotesShown = 0;
    std::map<QString, std::unique_ptr<QLockFile>> takenOver; // runs that are gone, by name
    QThread* thread;
    QObject* worker; // holds this run's own lock from its first record on
};

// The unsaved text of one window. The window says when its text changed and
// how to describe it; the text is written within a second (never on every
// key press), and removed once saved or given up.
class UnsavedText : public QObject {
    Q_OBJECT

public:
    // `describe` gives the window's text, or nothing when it holds none that
    // differs from what is on disk.
    using Describe = std::function<std::optional<RecoveryJournal::Entry>()>;
    UnsavedText(RecoveryJournal& journal, Describe describe, QObject* parent = nullptr);

    // The text changed: written within a second.
    void changed();
    // The text is on disk, or given up on purpose: its record goes.
    void settled();
    // Writes what the window holds now (an orderly end, where a second is too long).
    void writeNow();
    // The text came from an earlier run's record: that record goes when this text settles.
    void adopt(const QString& record);

private:
    RecoveryJournal& journal;
    Describe describe;
    QTimer* pending;
    QStringList records; // what this window's text was written to
    std::string newNoteKey; // a new note's record, for as long as its text is unsettled
};
