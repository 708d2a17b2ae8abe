// The main window: the list of notes found in the data folder, the search
// field that filters it, and the main menu (quit, new note, search, About).
// showNotes is the one refresh point that every other window calls after it
// changes the folder.
//
// The list shows the catalog the change watcher keeps (notecatalog.h); the
// search (notesearch.h) decides which entries it shows, and in which order.
#pragma once

#include "store/notestore.h"
#include "windows/listednote.h"

#include <QMainWindow>
#include <QRect>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ChangeWatcher;
class NoteListModel;
class NoteSearch;
class NoteWindow;
class QKeyEvent;
class QTimer;
class RecoveryJournal;
class NewNoteDialog;
class AboutDialog;
class Announcer;
class RenameDialog;
class QModelIndex;
namespace Ui {
class MainWindow;
}
namespace dialogs {
class Unattended;
}

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(ChangeWatcher& changes, RecoveryJournal& journal, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The other windows, which this one opens (made after it).
    void attach(NewNoteDialog& newNote, NoteWindow& note, AboutDialog& about, RenameDialog& rename);

    // Brings the list up to date with the data folder: the display names in
    // the reverse of the search order (or the search's matches).
    void showNotes();
    // Quillet itself saved this note (its found path) with this text: the
    // search takes the text as it is, and the list looks at that note's
    // folder only; other programs' changes come from the watcher.
    void noteSaved(const notestore::FoundPath& file, const std::string& text);
    // The note window deleted this note: the list follows, and says so to a
    // screen reader (it sees the entry go, nothing else).
    void noteDeleted(const std::string& displayName);

    void quit(); // Bestand → Afsluiten
    // A click on a list entry (or Enter on it) opens that very note.
    void openNote(const QModelIndex& entry);
    void newNote(); // Notitie → Nieuw
    void openSearch(); // Notitie → Zoeken
    void showAbout(); // Over → Over
    void openNotesFolder(); // Bestand → Map met notities openen: in the system's file manager
    void renameChosenNote(); // Notitie → Naam wijzigen (F2): the note the list is on
    // Asks for a new name for this note (the list's, or the note window's)
    // and gives it; the note window, its unsaved text and the list follow.
    void renameNote(const ListedNote& note);
    // Puts the list on this note's entry (a note just made or renamed).
    void showEntry(const notestore::FoundPath& file);

    // The search, for those who wait for its answers (tests, benchmarks).
    const NoteSearch& search() const { return *searcher; }

    // An end nobody chose here (a signal, the session ending): the note
    // window's changed text is written as on quitting, without asking
    // anything (a note changed elsewhere meanwhile keeps both versions); what
    // cannot be written stays in the recovery journal. Then, when `andEnd`,
    // the program ends. A question on show meanwhile is answered as such an
    // end answers it (Cancel), and the end follows once the handler that
    // asked it is done, so that the text is kept once.
    void endInOrder(bool andEnd);

    // Text an earlier run left unsaved: one question per note, and back into
    // its window on Ja.
    void offerRecoveredTexts();

signals:
    // The program is to end now, without closing the other windows through
    // their close handlers. Start-up connects it to the end of the event loop.
    void terminateRequested();
    // An orderly end has kept what the user typed (saved, or in the journal).
    void textKept();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpKeys();
    void setUpSearch();
    // Ends the program, after the note window has kept what the user typed.
    // False when that failed and the program must go on.
    bool quitApplication();
    // Ctrl+Q from a modal window, once it is closed: the new-note window
    // closes too (asking first), then the quit question.
    void quitFromModalWindow();
    // Ctrl+N from About, once it is closed.
    void newNoteFromModalWindow();
    // endInOrder's work, with no question on show.
    void keepAndEnd(bool andEnd);
    // endInOrder while a question waits for its answer.
    void endOnceAnswered(bool andEnd);
    void endWhenAnswered(bool andEnd, std::shared_ptr<dialogs::Unattended> nobodyToAsk, int turns);
    void keepUnsavedForRecovery();

    bool listKeyPressed(QKeyEvent* key);
    bool searchKeyPressed(QKeyEvent* key);
    // Shows the search field (with what was typed in the list, if anything).
    void showSearchField(const QString& typed);
    // Hides it and gives the list its place back.
    void closeSearch();
    void searchTextEdited(const QString& text);
    void layOutSearch();
    void showIndexProgress(qint64 done, qint64 total);
    // Tells a screen reader how many notes the query found, and the first.
    void tellResults();
    // Puts the list on its first entry when it is on none.
    void keepAnEntryCurrent();
    // Keeps the chosen match chosen while the matches change, else the first.
    void chooseMatch();
    void openChosenMatch();

    // The new-note window and About are modal, which keeps the menu's keys
    // from them: they ask for its commands themselves (Ctrl+Q, Ctrl+N, F1).
    void takeCommandsFrom(NewNoteDialog& newNote, AboutDialog& about, RenameDialog& rename);
    // The note the list is on, if any.
    std::optional<ListedNote> noteTheListIsOn() const;

    std::unique_ptr<Ui::MainWindow> ui;
    NewNoteDialog* newNoteDialog = nullptr;
    NoteWindow* noteWindow = nullptr;
    AboutDialog* aboutDialog = nullptr;
    RenameDialog* renameDialog = nullptr;
    ChangeWatcher& changes;
    RecoveryJournal& journal;
    NoteListModel* notes;
    NoteSearch* searcher;
    QTimer* resultsTold; // runs while the typing has not paused
    Announcer* announcer;
    QRect listPlace; // where the layout puts the list
    std::optional<std::uint32_t> chosenNote; // while searching: the match Enter opens (a catalog id)
};
