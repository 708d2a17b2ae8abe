// The note window: shows one existing note for reading and editing. There is
// no save button: when the window closes, the text is compared with what was
// loaded and written back if it differs (the close check). Not modal; there
// is only one, and opening another note replaces the one on show.
#pragma once

#include "notestore.h"

#include <QWidget>
#include <memory>
#include <string>

class ChangeWatcher;
namespace Ui { class TForm3; }

class TForm3 : public QWidget {
    Q_OBJECT

public:
    explicit TForm3(ChangeWatcher& changes, QWidget* parent = nullptr);
    ~TForm3() override;

    // Loads the note picked in the main list (unit1::selectedNote). When it
    // cannot be read, the error escapes and the window stays as it was.
    void LoadNote();
    // Shows the window in front, restored when it was minimised.
    void bringForward();
    void Button1Click(); // "Verwijderen": delete the note after a question

    // The close check: writes the text back when it differs from what was
    // loaded. False when that write failed; the window must then stay open
    // with the user's text.
    bool FormClose();

    // Runs the close check while the window is on show, before another note
    // replaces this one or the program ends. False when the text could not
    // be kept.
    bool KeepChanges();

    // The note's file may have been changed by another program: while the
    // user has not changed the text, show what is on disk now.
    void NoteChangedOnDisk();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Writes the changed text, after asking when another program changed the
    // file since it was loaded. False when nothing could be written.
    bool saveChangedText(const std::string& noteNew);
    // Keeps both versions: the text goes to a new note "<title> (kopie)".
    bool saveAsCopy(const std::string& noteNew);
    void showLoadedText(std::string text, const notestore::FileState& state);

    std::unique_ptr<Ui::TForm3> ui;
    ChangeWatcher& changes;
    notestore::FileState loadedState; // the file as it was when loaded or last saved
    std::string title;    // the note on show
    std::string filename; // its file: path + title + ".txt"
    std::string note;     // the snapshot: the text as it stood right after loading
    bool loaded = false;  // false after a failed read: there is nothing to write back
    bool deleted = false; // set while a confirmed deletion closes the window
};

extern TForm3* Form3;
