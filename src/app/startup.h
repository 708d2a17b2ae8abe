// Start-up: the application's look and language, and its four windows,
// created once in the order main window, new-note window, note window,
// About, and living until the program ends. The program's entry and the GUI
// tests share this code.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class ChangeWatcher;
class OrderlyEnd;
class RecoveryJournal;
class QApplication;
class QCoreApplication;
class MainWindow;
class NewNoteDialog;
class NoteWindow;
class AboutDialog;
class RenameDialog;

namespace startup {

// Qt's own Dutch texts (buttons, context menus, the command line's headings
// and errors), built into the program whatever the user's locale.
void installQtDutchTexts(QCoreApplication& app);

// Qt's own Dutch texts, the Dutch locale, the program's name and icon.
void prepareApplication(QApplication& app);

// The four windows, and what they share: the change watcher and the
// recovery journal. What one window tells of its changes reaches the
// others through the signals connected here.
class Windows {
public:
    Windows();
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // Fills the list, sets the application title, shows the main window;
    // from then on the main window's quit ends the event loop, and so do the
    // ends the program is told of (after keeping what was typed). Offers text
    // an earlier run left unsaved once the loop runs. The recovery journal
    // lives under `userData`, by default the user's application data folder
    // (tests give each run a folder of its own).
    void start(const std::optional<QString>& userData = std::nullopt);

    // Changes other programs make to the notes, heard by the windows.
    ChangeWatcher& changes() { return *changeWatcher; }
    // Unsaved text, kept through a crash.
    RecoveryJournal& journal() { return *recoveryJournal; }

    MainWindow& mainWindow() { return *mainWin; }
    NewNoteDialog& newNoteDialog() { return *newNoteWin; }
    NoteWindow& noteWindow() { return *noteWin; }
    AboutDialog& aboutDialog() { return *aboutWin; }
    RenameDialog& renameDialog() { return *renameWin; }

private:
    std::unique_ptr<ChangeWatcher> changeWatcher;
    std::unique_ptr<RecoveryJournal> recoveryJournal;
    std::unique_ptr<OrderlyEnd> orderlyEnd;
    std::unique_ptr<MainWindow> mainWin;
    std::unique_ptr<NewNoteDialog> newNoteWin;
    std::unique_ptr<NoteWindow> noteWin;
    std::unique_ptr<AboutDialog> aboutWin;
    std::unique_ptr<RenameDialog> renameWin;
};

} // namespace startup
