// The note window: shows one existing note for reading and editing. There is
// no save button: when the window closes, the text is compared with what was
// loaded and written back if it differs (the close check). Not modal; there
// is only one, and opening another note replaces the one on show.
//
// The note is the very file the list found (any name, any extension); what
// follows a byte 26 in it is kept as it was.
#pragma once

#include "store/notestore.h"
#include "windows/listednote.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "recovery/recoveryjournal.h"

class FindBar;
class NoteFileWatch;
namespace Ui {
class NoteWindow;
}

class NoteWindow : public QWidget {
    Q_OBJECT

public:
    // Notes live under `dataPrefix` (notestore::dataPrefix()).
    NoteWindow(std::string dataPrefix, RecoveryJournal& journal, QWidget* parent = nullptr);
    ~NoteWindow() override;

    // Shows this note. When it cannot be read, the error escapes and the
    // window stays as it was.
    void load(const ListedNote& listed);
    // Highlights the main search's words in the text (until the first edit
    // or Escape); with `bringIntoView` the first of them is brought into view.
    void showSearchWords(const QString& query, bool bringIntoView);
    // Shows the window in front, restored when it was minimised.
    void bringForward();
    void deleteNote(); // "Verwijderen": delete the note after a question
    // Ctrl+S: the close check's save, the window stays.
    void save();

    // The close check: writes the text back when it differs from what was
    // loaded. False when the text could not be kept and the user chose to
    // stay with it; the window must then stay open.
    bool closeCheck();

    // Runs the close check while the window is on show, before another note
    // replaces this one or the program ends. False when the text could not
    // be kept.
    bool keepChanges();

    // The note's file holds something else now: while the user has not
    // changed the text, show what is on disk.
    void noteChangedOnDisk();
    // Looks at the note's file now: a file replaced by a rename may only show
    // up as a change of its folder, which the change watcher tells.
    void lookAtNoteFile();

    // The note with the file `from` is `renamed` now: when it is on show, the
    // window shows its new name and keeps what was typed (nothing is saved
    // by the rename itself); a record of unsaved text follows the file.
    void noteRenamed(const notestore::FoundPath& from, const ListedNote& renamed);

    // Shows a note with text an earlier run did not save, as unsaved changes
    // to what its file held when that editing began.
    void restoreText(const RecoveryJournal::Entry& entry);
    // Writes the unsaved text to the recovery journal now.
    void keepForRecovery();

signals:
    // The note's own file now holds this text, written by this window.
    void saved(const notestore::FoundPath& file, const std::string& text);
    // Another change to the notes: a copy made.
    void notesChanged();
    // The note with this name was deleted on purpose.
    void noteDeleted(const std::string& displayName);
    // F2: this note is to get another name.
    void renameRequested(const ListedNote& note);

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
    void letGoOfNote();
    // The text that differs from the note's file, or nothing.
    std::optional<RecoveryJournal::Entry> unsavedText() const;

    std::unique_ptr<Ui::NoteWindow> ui;
    FindBar* finder;
    const std::string prefix; // the data folder's
    NoteFileWatch* fileWatch; // the file of the note on show
    UnsavedText* unsaved;
    notestore::FileState loadedState; // the file as it was when loaded or last saved
    std::string title; // the note on show: its entry in the list
    notestore::FoundPath file; // its file, as the list found it
    std::string tail; // the file's bytes from its first byte 26 on, kept as they are
    std::string note; // the snapshot: the text as it stood right after loading
    bool loaded = false; // false until a note was read, and once closed: there is nothing to write back
    bool deleted = false; // set while a confirmed deletion closes the window
};
