// A fresh working folder with the program's four windows, for one test.
#pragma once

#include "app/startup.h"
#include "windows/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class AboutDialog;
class ChangeWatcher;
class MainWindow;
class NewNoteDialog;
class NoteWindow;
class RecoveryJournal;

// The windows' controls, found by their object names as any outside tool
// would find them.
struct MainWindowControls {
    QListView* noteList;
    QAction* actionQuit; // Bestand → Afsluiten
    QAction* actionNewNote; // Notitie → Nieuw
    QAction* actionAbout; // Over → Over
    QAction* actionSearch; // Notitie → Zoeken
    QLineEdit* searchField;
    QProgressBar* indexProgress; // the first reading of the texts
    QAction* actionRename; // Notitie → Naam wijzigen
    QAction* actionOpenFolder; // Bestand → Map met notities openen
};
struct NewNoteWindowControls {
    QLineEdit* titleField;
    QPlainTextEdit* textEdit;
    QPushButton* discardButton; // Verwijderen
    QPushButton* saveButton; // Opslaan
};
struct NoteWindowControls {
    QLabel* titleLabel;
    QPlainTextEdit* textEdit;
    QPushButton* deleteButton; // Verwijderen
};
struct AboutWindowControls {
    QLabel* logo;
    QLabel* nameLabel;
    QLabel* versionLabel;
    QLabel* creditLabel;
};
// The windows of the fixture alive now.
MainWindow* theMainWindow();
NewNoteDialog* theNewNoteDialog();
NoteWindow* theNoteWindow();
AboutDialog* theAboutDialog();

MainWindowControls mainWindow();
NewNoteWindowControls newNoteWindow();
NoteWindowControls noteWindow();
AboutWindowControls aboutWindow();

class GuiFixture {
public:
    // Changes into a new empty working folder, with a per-user data location
    // of its own; the windows are not made yet. Every box is answered by the
    // script, or, with ShowRealBoxes, shown for real (for tests of the boxes).
    explicit GuiFixture(dialogs::DialogScript::Mode boxes = dialogs::DialogScript::Mode::Answer);
    ~GuiFixture();

    // Creates the four windows and runs the start-up (list filled, main
    // window shown). The program's end is recorded instead of carried out.
    // Waits until the list is painted and its folders are watched, or, with
    // `waitUntilWatched` false, returns before any event is handled.
    void start(bool waitUntilWatched = true);
    // Starts with one note, then opens it from the list as a user would.
    void startWithNoteOpen(const std::string& title, const std::string& bytes);
    // The per-user data folder (the recovery journal) of the fixture alive
    // now: a folder of its own, on every platform.
    static QString userDataLocation();
    // Whether the main window asked the program to end.
    bool terminated() const { return terminations > 0; }
    // How many times it asked: an end is asked for once.
    int terminationCount() const { return terminations; }
    // What the windows hear of other programs' changes.
    ChangeWatcher& changes() const { return windows->changes(); }
    RecoveryJournal& journal() const { return windows->journal(); }
    startup::Windows& made() const { return *windows; }

    // Files relative to the working folder, as exact bytes.
    void writeFile(const std::string& relativePath, const std::string& bytes) const;
    std::optional<std::string> readFile(const std::string& relativePath) const;
    // Every file under the data folder with its bytes, to show that nothing changed.
    std::string snapshotOfData() const;

    // The main list as the user sees it.
    QStringList listed() const;
    // Clicks the list entry with this text, as a user would.
    void clickEntry(const QString& text) const;
    // Clicks the entry in this row (for entries with the same text).
    void clickRow(int row) const;

    // Opens the new-note window from the menu, runs the steps inside its
    // modal showing, and closes it afterwards if the steps left it open.
    // True when the steps closed it themselves.
    bool withNewNoteWindow(const std::function<void()>& steps) const;

    dialogs::DialogScript script;

private:
    int terminations = 0;
    std::filesystem::path previousFolder;
    QTemporaryDir folder;
    QTemporaryDir userData; // the per-user data location (the recovery journal), outside the working folder
    std::unique_ptr<startup::Windows> windows;
};

// Types the text as a user would, any character included; "\n" is Enter.
void typeText(QWidget* widget, const QString& text);

// Presses a key in the active window, the way the platform delivers it
// (shortcuts first, then the widget with the focus).
void press(QWidget* window, QKeyCombination key);

// Ways to make the next save fail, each undone when the scope ends.
enum class SaveFault {
    DataFolderIsAFile,
    // Writing fails while every note stays readable and whole: on POSIX a
    // file-size limit; on Windows another program holds each note open,
    // letting others read it but not replace it.
    WriteRefused,
};

class ScopedSaveFault {
public:
    explicit ScopedSaveFault(SaveFault fault);
    ~ScopedSaveFault();
    ScopedSaveFault(const ScopedSaveFault&) = delete;
    ScopedSaveFault& operator=(const ScopedSaveFault&) = delete;

private:
    std::function<void()> undo;
};

// Types at the end of the note window's text, as a user would.
void typeIntoNoteAtEnd(const QString& text);

// The widgets that get the focus when Tab is pressed `steps` times, starting at `first`.
QList<QWidget*> tabOrder(QWidget* first, int steps);

// Makes `link` a symbolic link to the folder `target` (relative to the
// link's folder). False where the system lets no test make one: Wine cannot,
// and Windows only in developer mode or for an administrator.
bool makeFolderLink(const std::string& target, const std::string& link);
inline constexpr const char* noFolderLinksHere =
    "this system cannot make folder links for a test (Wine cannot; Windows needs developer mode); the store tests "
    "under Wine cover links made by the host";
// Whether the path is a link (on Windows any reparse point: a link or a junction).
bool isFolderLink(const std::string& path);

// The data folder prefix, as the store uses it.
std::string dataFile(const std::string& name);

// The main() of every window test: the application as the program prepares
// it (Dutch platform texts, icon), then the test object's slots.
#define QUILLET_GUI_TEST_MAIN(TestClass)                                                                               \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        QApplication app(argc, argv);                                                                                  \
        startup::prepareApplication(app);                                                                              \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
