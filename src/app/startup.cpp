#include "app/startup.h"

#include "app/orderlyend.h"
#include "list/changewatcher.h"
#include "recovery/recoveryjournal.h"
#include "store/notestore.h"
#include "windows/aboutdialog.h"
#include "windows/cursorblink.h"
#include "windows/handlerguard.h"
#include "windows/mainwindow.h"
#include "windows/newnotedialog.h"
#include "windows/notewindow.h"
#include "windows/renamedialog.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>

static void initResources()
{
    Q_INIT_RESOURCE(quillet);
}

namespace startup {

void installQtDutchTexts(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral(":/translations/qtbase_nl.qm")))
        QCoreApplication::installTranslator(translator);
}

void prepareApplication(QApplication& app)
{
    initResources();
    installQtDutchTexts(app);
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));

    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quillet-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // Lets the desktop match the windows to the installed menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("nl.quillet.quillet"));
    new CursorBlink(&app);
}

Windows::Windows()
    : changeWatcher(std::make_unique<ChangeWatcher>())
    , recoveryJournal(std::make_unique<RecoveryJournal>())
    , mainWin(std::make_unique<MainWindow>(*changeWatcher, *recoveryJournal))
    , newNoteWin(std::make_unique<NewNoteDialog>(notestore::dataPrefix(), *recoveryJournal))
    , noteWin(std::make_unique<NoteWindow>(notestore::dataPrefix(), *recoveryJournal))
    , aboutWin(std::make_unique<AboutDialog>())
    , renameWin(std::make_unique<RenameDialog>(notestore::dataPrefix()))
{
    mainWin->attach(*newNoteWin, *noteWin, *aboutWin, *renameWin);
    MainWindow* list = mainWin.get();
    QObject::connect(noteWin.get(), &NoteWindow::saved, list, &MainWindow::noteSaved);
    QObject::connect(noteWin.get(), &NoteWindow::notesChanged, list, &MainWindow::showNotes);
    QObject::connect(noteWin.get(), &NoteWindow::noteDeleted, list, &MainWindow::noteDeleted);
    QObject::connect(newNoteWin.get(), &NewNoteDialog::closed, list, &MainWindow::showNotes);
    QObject::connect(newNoteWin.get(), &NewNoteDialog::saved, list, &MainWindow::showEntry);
    QObject::connect(noteWin.get(), &NoteWindow::renameRequested, list,
                     [list](const ListedNote& note) { handlerguard::run(list, [&] { list->renameNote(note); }); });
    QObject::connect(changeWatcher.get(), &ChangeWatcher::foldersLookedAt, noteWin.get(), &NoteWindow::lookAtNoteFile);
}

Windows::~Windows() = default;

void Windows::start(const std::optional<QString>& userData)
{
    MainWindow* window = mainWin.get();
    window->showNotes();
    // The title is set once the list is filled. Only the name: a display
    // name would be appended to every window's caption.
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    // exit(), not quit(): the other windows are not closed through their
    // close handlers on the way out.
    QObject::connect(window, &MainWindow::terminateRequested, qApp, [] { QApplication::exit(0); });
    recoveryJournal->open(userData.value_or(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)),
                          notestore::dataPrefix());
    orderlyEnd = std::make_unique<OrderlyEnd>();
    QObject::connect(orderlyEnd.get(), &OrderlyEnd::endRequested, window, [window] { window->endInOrder(true); });
    // The end may wait for a question's handler to finish first; only then
    // may the platform end the program (Windows does once its handler returns).
    QObject::connect(window, &MainWindow::textKept, orderlyEnd.get(), &OrderlyEnd::kept);
    // Log-off or shutdown: keep the text now; the session's end follows.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, window, [window] { window->endInOrder(false); });
    window->show();
    QTimer::singleShot(0, window, [window] { window->offerRecoveredTexts(); });
}

} // namespace startup
