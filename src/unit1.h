// The main window: the list of notes found in the data folder and the main
// menu (quit, new note, About). ShowNotes is the one refresh point that every
// other window calls after it changes the folder.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

class ChangeWatcher;
class RecoveryJournal;
class QModelIndex;
class QStringListModel;
namespace Ui { class TForm1; }

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    TForm1(ChangeWatcher& changes, RecoveryJournal& journal, QWidget* parent = nullptr);
    ~TForm1() override;

    // Rebuilds the list from a fresh search of the data folder: the display
    // names in the reverse of the search order.
    void ShowNotes();

    void MenuItem2Click(); // Bestand → Afsluiten
    // A click on a list entry (or Enter on it) opens that very note.
    void ListBox1Click(const QModelIndex& entry);
    void MenuItem4Click(); // Notitie → Nieuw
    void MenuItem6Click(); // Over → Over

    // An end nobody chose here (a signal, the session ending): the note
    // window's changed text is written as on quitting, without asking
    // anything (a note changed elsewhere meanwhile keeps both versions); what
    // cannot be written stays in the recovery journal. Then, when `andEnd`,
    // the program ends.
    void EndInOrder(bool andEnd);

    // Text an earlier run left unsaved: one question per note, and back into
    // its window on Ja.
    void OfferRecoveredTexts();

signals:
    // The program is to end now, without closing the other windows through
    // their close handlers. Start-up connects it to the end of the event loop.
    void terminateRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpKeys();
    // Ends the program, after the note window has kept what the user typed.
    // False when that failed and the program must go on.
    bool quitApplication();

    // Another program changed the data folder: the list shows what it holds now.
    void FolderChanged(const std::vector<std::string>& found);
    void showFound(const std::vector<std::string>& found);

    std::unique_ptr<Ui::TForm1> ui;
    ChangeWatcher& changes;
    RecoveryJournal& journal;
    QStringListModel* notes;
    std::vector<std::string> shownFiles; // the found path of each entry, in list order
};

extern TForm1* Form1;

namespace unit1 {
// The data folder prefix; set by ShowNotes, read by the note windows.
extern std::string path;
// The display name last picked in the list.
extern std::string selectedNote;
// The file that entry stands for, as the list found it.
extern std::string selectedFile;
} // namespace unit1
