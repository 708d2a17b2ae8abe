// The note window: shows one existing note for reading and editing. There is
// no save button: when the window closes, the text is compared with what was
// loaded and written back if it differs (the close check). Not modal; there
// is only one, and opening another note replaces the one on show.
//
// The note is the very file the list found (any name, any extension); what
// follows a byte 26 in it is kept as it was.
#pragma once

#include "notestore.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "recoveryjournal.h"

class ChangeWatcher;
namespace Ui { class TForm3; }

class TForm3 : public QWidget {
    Q_OBJECT

public:
    TForm3(ChangeWatcher& changes, RecoveryJournal& journal, QWidget* parent = nullptr);
    ~TForm3() override;

    // Loads the note picked in the main list (unit1::selectedNote, found as
    // unit1::selectedFile). When it cannot be read, the error escapes and
    // the window stays as it was.
    void LoadNote();
    // Shows the window in front, restored when it was minimised.
    void bringForward();
    void Button1Click(); // "Verwijderen": delete the note after a question
    // Ctrl+S: the close check's save, the window stays.
    void SaveNow();

    // The close check: writes the text back when it differs from what was
    // loaded. False when the text could not be kept and the user chose to
    // stay with it; the window must then stay open.
    bool FormClose();

    // Runs the close check while the window is on show, before another note
    // replaces this one or the program ends. False when the text could not
    // be kept.
    bool KeepChanges();

    // The note's file holds something else now: while the user has not
    // changed the text, show what is on disk.
    void NoteChangedOnDisk();

    // Shows a note with text an earlier run did not save, as unsaved changes
    // to what its file held when that editing began.
    void RestoreText(const RecoveryJournal::Entry& entry);
    // Writes the unsaved text to the recovery journal now.
    void KeepForRecovery();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Writes the changed text, after asking when another program changed the
    // file since it was loaded. False when nothing could be written.
    bool saveChangedText(const std::string& noteNew);
    // Keeps both versions: the text goes to a new note "<base> (kopie)".
    bool saveAsCopy(const std::string& noteNew, const std::string& base);
    // A save failed: the user may keep the text as a new note, give it up,
    // or stay with it (false).
    bool offerWayOut(const std::string& noteNew, const std::exception& error);
    void showLoadedText(std::string text, const notestore::FileState& state);
    void showTitle();
    // The keyboard goes to the text of the note now on show.
    void startInText();
    // The text that differs from the note's file, or nothing.
    std::optional<RecoveryJournal::Entry> unsavedText() const;

    std::unique_ptr<Ui::TForm3> ui;
    ChangeWatcher& changes;
    UnsavedText* unsaved;
    notestore::FileState loadedState; // the file as it was when loaded or last saved
    std::string title;    // the note on show: its entry in the list
    std::string filename; // its file, as the list found it
    std::string tail;     // the file's bytes from its first byte 26 on, kept as they are
    std::string note;     // the snapshot: the text as it stood right after loading
    bool loaded = false;  // false until a note was read: there is nothing to write back
    bool deleted = false; // set while a confirmed deletion closes the window
};

extern TForm3* Form3;
