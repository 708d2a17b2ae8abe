#include "windows/mainwindow.h"
#include "ui_mainwindow.h"

#include "list/changewatcher.h"
#include "list/notelistmodel.h"
#include "recovery/recoveryjournal.h"
#include "search/notesearch.h"
#include "store/notestore.h"
#include "text/textmatch.h"
#include "windows/aboutdialog.h"
#include "windows/accessibility.h"
#include "windows/announcer.h"
#include "windows/dialogs.h"
#include "windows/errortext.h"
#include "windows/handlerguard.h"
#include "windows/keys.h"
#include "windows/newnotedialog.h"
#include "windows/notewindow.h"
#include "windows/renamedialog.h"
#include "windows/windowplacement.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <memory>

using handlerguard::guarded;

namespace {

// Between the search field, the progress of the first reading and the list.
constexpr int searchGap = 4;
// How long the typing pauses before what was found is told.
constexpr int resultsPause = 500; // ms

// A key that types text (no command key held), but not the space: in the
// list that chooses the current entry.
bool typesText(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return !key.text().isEmpty() && key.text().front().isPrint() && !key.text().front().isSpace() &&
           !(key.modifiers() & commands);
}

// Whether every word of the query occurs in the name, as the search compares.
bool holdsEveryWord(const std::string& name, const QString& query)
{
    const std::string folded = textmatch::folded(name);
    const std::vector<std::string> words = textmatch::queryWords(query);
    return std::all_of(words.begin(), words.end(), [&](const std::string& word) {
        return textmatch::WordFinder(word).find(folded) != std::string::npos;
    });
}

} // namespace

MainWindow::MainWindow(ChangeWatcher& changes, RecoveryJournal& journal, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
    , changes(changes)
    , journal(journal)
    , notes(new NoteListModel(changes.notes(), this))
    , searcher(new NoteSearch(changes.notes(), *notes, this))
    , resultsTold(new QTimer(this))
    , announcer(new Announcer(this))
{
    ui->setupUi(this);
    ui->noteList->setModel(notes);
    listPlace = ui->noteList->geometry();
    windowplacement::fixClientArea(this, ui->centralwidget->minimumSize());
    windowplacement::prepare(this);

    connect(ui->actionQuit, &QAction::triggered, this, guarded(this, &MainWindow::quit));
    connect(ui->actionNewNote, &QAction::triggered, this, guarded(this, &MainWindow::newNote));
    connect(ui->actionSearch, &QAction::triggered, this, guarded(this, &MainWindow::openSearch));
    connect(ui->actionAbout, &QAction::triggered, this, guarded(this, &MainWindow::showAbout));
    connect(ui->actionRename, &QAction::triggered, this, guarded(this, &MainWindow::renameChosenNote));
    connect(ui->actionOpenFolder, &QAction::triggered, this, guarded(this, &MainWindow::openNotesFolder));
    const auto open = [this](const QModelIndex& entry) { handlerguard::run(this, [&] { openNote(entry); }); };
    // Enter (and a double click) activates the entry it is on; where the
    // style lets a single click activate too, that click must not open twice.
    connect(ui->noteList, &QListView::activated, this, open);
    if (!ui->noteList->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, ui->noteList))
        connect(ui->noteList, &QListView::clicked, this, open);

    connect(&changes, &ChangeWatcher::notesChanged, this, [this](const NoteCatalog::Changes& changed) {
        handlerguard::run(this, [&] { searcher->catalogChanged(changed); });
    });
    connect(&changes, &ChangeWatcher::manyChangesSettled, searcher, &NoteSearch::giveBackRoom);
    setUpSearch();
    setUpKeys();
}

void MainWindow::setUpKeys()
{
    // The menu's commands work from this window and the note window; a modal
    // window blocks these keys and offers them itself (takeCommandsFrom).
    // Searching is this window's own.
    ui->actionQuit->setShortcuts(keys::quit());
    ui->actionNewNote->setShortcuts(keys::newNote());
    ui->actionAbout->setShortcuts(keys::about());
    for (QAction* command : {ui->actionQuit, ui->actionNewNote, ui->actionAbout})
        command->setShortcutContext(Qt::ApplicationShortcut);
    ui->actionSearch->setShortcuts(keys::find());
    ui->actionRename->setShortcuts(keys::rename());
    ui->actionRename->setShortcutContext(Qt::WindowShortcut);
    ui->actionSearch->setShortcutContext(Qt::WindowShortcut);
    accessibility::tellShortcutsOfMenuCommands();
    // An open menu is announced by its title (without the mnemonic's mark).
    for (QMenu* menu : {ui->menuFile, ui->menuNote, ui->menuAbout})
        menu->setWindowTitle(QString(menu->title()).remove(QLatin1Char('&')));
    // F10 opens the menu bar, as on most desktops.
    // The menu bar takes the keyboard, as with Alt and a menu's letter, so
    // that Left and Right go from menu to menu there and the list is not
    // given the keyboard in between.
    keys::onKeys(this, {QKeySequence(Qt::Key_F10)}, [this] {
        menuBar()->setFocus(Qt::MenuBarFocusReason);
        menuBar()->setActiveAction(ui->menuFile->menuAction());
    });
    ui->noteList->installEventFilter(this);
    ui->searchField->installEventFilter(this);
    // The list is on screen before the folders are watched.
    changes.holdWatching();
    ui->noteList->viewport()->installEventFilter(this);
}

void MainWindow::setUpSearch()
{
    ui->searchField->hide();
    accessibility::tellCursorBeforeShowing(*ui->searchField);
    accessibility::nameClearButton(*ui->searchField, QStringLiteral("Zoekveld leegmaken"));
    ui->indexProgress->hide();
    connect(ui->searchField, &QLineEdit::textChanged, this,
            [this](const QString& text) { handlerguard::run(this, [&] { searchTextEdited(text); }); });
    connect(searcher, &NoteSearch::indexProgress, this, &MainWindow::showIndexProgress);
    // What was found is told once the typing pauses, and again when the
    // answer changes.
    resultsTold->setSingleShot(true);
    resultsTold->setInterval(resultsPause);
    connect(resultsTold, &QTimer::timeout, this, &MainWindow::tellResults);
    connect(searcher, &NoteSearch::queryAnswered, resultsTold, qOverload<>(&QTimer::start));
    connect(notes, &QAbstractItemModel::modelReset, resultsTold, qOverload<>(&QTimer::start));
    connect(notes, &QAbstractItemModel::rowsRemoved, resultsTold, qOverload<>(&QTimer::start));
    connect(notes, &QAbstractItemModel::rowsInserted, resultsTold, qOverload<>(&QTimer::start));
    // The list is always on an entry (the first, until the user moves), so
    // that a screen reader can say which when the list gets the keyboard.
    connect(notes, &QAbstractItemModel::modelReset, this, &MainWindow::keepAnEntryCurrent);
    connect(notes, &QAbstractItemModel::rowsInserted, this, &MainWindow::keepAnEntryCurrent);
    connect(notes, &QAbstractItemModel::rowsRemoved, this, &MainWindow::keepAnEntryCurrent);
    connect(notes, &QAbstractItemModel::modelReset, this, &MainWindow::chooseMatch);
    connect(notes, &QAbstractItemModel::rowsRemoved, this, &MainWindow::chooseMatch);
    connect(notes, &QAbstractItemModel::rowsInserted, this, &MainWindow::chooseMatch);
    connect(ui->noteList->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now) {
        if (ui->searchField->isVisible() && now.isValid())
            chosenNote = notes->noteAt(now.row());
    });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->noteList->viewport() && event->type() == QEvent::Paint) {
        ui->noteList->viewport()->removeEventFilter(this);
        QTimer::singleShot(0, &changes, &ChangeWatcher::releaseWatching); // once this paint is done
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == ui->noteList && listKeyPressed(key))
            return true;
        if (watched == ui->searchField && searchKeyPressed(key))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::listKeyPressed(QKeyEvent* key)
{
    // Typing in the list searches for what is typed.
    if (typesText(*key)) {
        showSearchField(key->text());
        return true;
    }
    // What the keyboard moves to is chosen (highlighted), so that Enter opens
    // what the user sees. With nothing chosen yet, the first arrow key
    // chooses the entry the list is on instead of moving past it unseen.
    QItemSelectionModel* selection = ui->noteList->selectionModel();
    if (selection->hasSelection())
        return false;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: break;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        static_cast<QObject*>(ui->noteList)->event(key); // moves, perhaps not at all (Home on the first entry)
        break;
    default: return false;
    }
    if (selection->currentIndex().isValid()) {
        selection->select(selection->currentIndex(), QItemSelectionModel::ClearAndSelect);
        // Chosen where it stood: a screen reader, which says an entry as the
        // list moves to it, is told it in a notification instead.
        announcer->announce(selection->currentIndex().data().toString());
    }
    return true;
}

bool MainWindow::searchKeyPressed(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Escape: closeSearch(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: handlerguard::run(this, [this] { openChosenMatch(); }); return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // Through the matches, while the typing stays in the field; a screen
        // reader, which follows the field, is told the match.
        QKeyEvent forwarded(key->type(), key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(ui->noteList, &forwarded);
        if (const QModelIndex chosen = ui->noteList->selectionModel()->currentIndex(); chosen.isValid())
            announcer->announce(chosen.data().toString());
        return true;
    }
    default: return false;
    }
}

void MainWindow::openSearch()
{
    showSearchField(QString());
}

void MainWindow::showSearchField(const QString& typed)
{
    const bool opening = !ui->searchField->isVisible();
    if (opening) {
        chosenNote.reset();
        ui->searchField->show();
        layOutSearch();
    }
    ui->searchField->setFocus(Qt::ShortcutFocusReason);
    if (!typed.isEmpty())
        ui->searchField->insert(typed);
    else if (!opening)
        ui->searchField->selectAll();
}

void MainWindow::closeSearch()
{
    const std::optional<std::uint32_t> chosen = chosenNote;
    // Hidden before it is emptied: a screen reader would say the text going.
    ui->searchField->hide();
    {
        const QSignalBlocker quiet(ui->searchField);
        ui->searchField->clear();
    }
    ui->indexProgress->hide();
    resultsTold->stop();
    announcer->reset();
    searcher->setQuery(QString());
    layOutSearch();
    // Back in the whole list, on the note that was chosen, with none chosen.
    ui->noteList->selectionModel()->clearSelection();
    const int row = chosen ? notes->rowOf(*chosen) : -1;
    if (row >= 0) {
        const QModelIndex entry = notes->index(row);
        ui->noteList->selectionModel()->setCurrentIndex(entry, QItemSelectionModel::NoUpdate);
        ui->noteList->scrollTo(entry, QAbstractItemView::PositionAtCenter);
    }
    ui->noteList->setFocus(Qt::OtherFocusReason);
}

void MainWindow::tellResults()
{
    if (!ui->searchField->isVisible())
        return;
    const int found = notes->rowCount();
    const QString told = found == 0   ? QStringLiteral("Geen notities gevonden")
                         : found == 1 ? QStringLiteral("1 notitie gevonden: %1").arg(notes->index(0).data().toString())
                                      : QStringLiteral("%1 notities gevonden, de eerste: %2")
                                            .arg(QLocale().toString(found), notes->index(0).data().toString());
    announcer->announce(told);
}

void MainWindow::searchTextEdited(const QString& text)
{
    resultsTold->start();
    if (text.isEmpty()) {
        closeSearch();
        return;
    }
    searcher->setQuery(text);
    // The matches may be the very rows shown before (every note matched):
    // no row changes to choose one on.
    chooseMatch();
}

// The list in its place from the layout, below the search field while that
// is open (and below the progress of the first reading of the texts).
void MainWindow::layOutSearch()
{
    QRect list = listPlace;
    if (ui->searchField->isVisible()) {
        const int fieldHeight = ui->searchField->sizeHint().height();
        ui->searchField->setGeometry(list.left(), list.top(), list.width(), fieldHeight);
        list.setTop(list.top() + fieldHeight + searchGap);
        if (ui->indexProgress->isVisible()) {
            const int barHeight = ui->indexProgress->sizeHint().height();
            ui->indexProgress->setGeometry(list.left(), list.top(), list.width(), barHeight);
            list.setTop(list.top() + barHeight + searchGap);
        }
    }
    ui->noteList->setGeometry(list);
}

void MainWindow::showIndexProgress(qint64 done, qint64 total)
{
    const bool reading = done < total && ui->searchField->isVisible();
    if (reading) {
        ui->indexProgress->setRange(0, 1000);
        ui->indexProgress->setValue(static_cast<int>(done * 1000 / std::max<qint64>(total, 1)));
    }
    if (reading != ui->indexProgress->isVisible()) {
        ui->indexProgress->setVisible(reading);
        layOutSearch();
    }
}

void MainWindow::keepAnEntryCurrent()
{
    QItemSelectionModel* selection = ui->noteList->selectionModel();
    if (!selection->currentIndex().isValid() && notes->rowCount() > 0)
        selection->setCurrentIndex(notes->index(0), QItemSelectionModel::NoUpdate);
}

void MainWindow::chooseMatch()
{
    if (!ui->searchField->isVisible() || notes->rowCount() == 0)
        return;
    QItemSelectionModel* selection = ui->noteList->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isSelected(current) && chosenNote &&
        notes->noteAt(current.row()) == *chosenNote)
        return;
    const int row = chosenNote ? std::max(0, notes->rowOf(*chosenNote)) : 0;
    selection->setCurrentIndex(notes->index(row), QItemSelectionModel::ClearAndSelect);
}

void MainWindow::openChosenMatch()
{
    if (notes->rowCount() == 0) {
        // Nothing has this name or text: the query can become a new note.
        // While the texts are still being read, a match may yet come.
        if (searcher->answered())
            newNoteDialog->writeNew(ui->searchField->text().trimmed());
        return;
    }
    const QModelIndex current = ui->noteList->selectionModel()->currentIndex();
    openNote(current.isValid() ? current : notes->index(0));
}

MainWindow::~MainWindow() = default;

void MainWindow::attach(NewNoteDialog& newNote, NoteWindow& note, AboutDialog& about, RenameDialog& rename)
{
    newNoteDialog = &newNote;
    noteWindow = &note;
    aboutDialog = &about;
    renameDialog = &rename;
    takeCommandsFrom(newNote, about, rename);
}

void MainWindow::showNotes()
{
    changes.lookNow();
}

void MainWindow::noteSaved(const notestore::FoundPath& file, const std::string& text)
{
    searcher->savedByUs(file.path, text);
    changes.lookAfterOwnWrite(file.path);
}

void MainWindow::noteDeleted(const std::string& displayName)
{
    showNotes();
    announcer->announce(QStringLiteral("Notitie \"%1\" verwijderd").arg(QString::fromStdString(displayName)));
}

void MainWindow::quit()
{
    if (dialogs::ask(this, dialogs::BoxType::Confirmation,
                     QStringLiteral("Weet u zeker dat u Quillet wilt afsluiten?")))
        quitApplication();
}

void MainWindow::openNote(const QModelIndex& entry)
{
    const bool picked = entry.isValid() && entry.row() < notes->rowCount();
    // Taken before the note on show is kept: saving it may change the rows.
    const NoteCatalog::NoteId note = picked ? notes->noteAt(entry.row()) : 0;
    const ListedNote listed = picked ? ListedNote{entry.data().toString().toStdString(),
                                                  notestore::FoundPath(changes.notes().foundPath(note))}
                                     : ListedNote{};
    // The note on show keeps what the user typed before another one replaces it.
    if (picked && noteWindow->keepChanges()) {
        searcher->opened(note);
        noteWindow->load(listed);
        // Opened from the search: its words shown where the text holds them,
        // the first in view, unless the name is what matched.
        if (ui->searchField->isVisible())
            noteWindow->showSearchWords(ui->searchField->text(),
                                        !holdsEveryWord(listed.displayName, ui->searchField->text()));
        noteWindow->bringForward();
    }
    // No entry stays chosen; the list stays where it was for the keyboard.
    // While searching, the match stays chosen for the next Enter.
    if (!ui->searchField->isVisible())
        ui->noteList->selectionModel()->clearSelection();
}

void MainWindow::newNote()
{
    newNoteDialog->exec();
}

std::optional<ListedNote> MainWindow::noteTheListIsOn() const
{
    const QModelIndex entry = ui->noteList->selectionModel()->currentIndex();
    if (!entry.isValid() || entry.row() >= notes->rowCount())
        return std::nullopt;
    const NoteCatalog::NoteId note = notes->noteAt(entry.row());
    return ListedNote{changes.notes().displayName(note), notestore::FoundPath(changes.notes().foundPath(note))};
}

void MainWindow::renameChosenNote()
{
    // The note the list is on; an empty list has nothing to rename.
    if (const std::optional<ListedNote> note = noteTheListIsOn())
        renameNote(*note);
}

void MainWindow::renameNote(const ListedNote& note)
{
    const std::optional<notestore::FoundPath> renamed = renameDialog->rename(note);
    if (!renamed)
        return;
    const std::string name = notestore::displayName(renamed->path, changes.notes().prefix());
    noteWindow->noteRenamed(note.file, ListedNote{name, *renamed});
    changes.lookAfterOwnWrite(note.file.path);
    changes.lookAfterOwnWrite(renamed->path);
    showEntry(*renamed);
}

void MainWindow::showEntry(const notestore::FoundPath& file)
{
    const std::optional<NoteCatalog::NoteId> note = changes.notes().find(file.path);
    const int row = note ? notes->rowOf(*note) : -1;
    if (row < 0)
        return;
    const QModelIndex entry = notes->index(row);
    QItemSelectionModel* selection = ui->noteList->selectionModel();
    selection->setCurrentIndex(entry, ui->searchField->isVisible() ? QItemSelectionModel::ClearAndSelect
                                                                   : QItemSelectionModel::NoUpdate);
    ui->noteList->scrollTo(entry);
}

void MainWindow::openNotesFolder()
{
    const std::string& prefix = changes.notes().prefix();
    const QString folder =
        QDir::current().absoluteFilePath(QString::fromStdString(prefix.substr(0, prefix.size() - 1)));
    const QString shown = QDir::toNativeSeparators(folder);
    try {
        notestore::makeDataFolder(prefix);
    } catch (const notestore::Error& error) {
        dialogs::tell(this,
                      QStringLiteral("De map met notities \"%1\" kon niet worden gemaakt: %2.")
                          .arg(shown, errortext::reason(error)),
                      dialogs::BoxType::Error);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        dialogs::tell(this,
                      QStringLiteral("De map met notities \"%1\" kon niet worden geopend: er is geen bestandsbeheerder "
                                     "gevonden.")
                          .arg(shown),
                      dialogs::BoxType::Error);
}

void MainWindow::showAbout()
{
    aboutDialog->exec();
}

void MainWindow::takeCommandsFrom(NewNoteDialog& newNote, AboutDialog& about, RenameDialog& rename)
{
    connect(&rename, &RenameDialog::quitRequested, this, guarded(this, &MainWindow::quitFromModalWindow),
            Qt::QueuedConnection);
    connect(&rename, &RenameDialog::aboutRequested, this, guarded(this, &MainWindow::showAbout), Qt::QueuedConnection);
    // Queued: each command runs once the window that asked for it is closed
    // and its own handling is done.
    connect(&newNote, &NewNoteDialog::quitRequested, this, guarded(this, &MainWindow::quitFromModalWindow),
            Qt::QueuedConnection);
    connect(&newNote, &NewNoteDialog::aboutRequested, this, guarded(this, &MainWindow::showAbout),
            Qt::QueuedConnection);
    connect(&about, &AboutDialog::quitRequested, this, guarded(this, &MainWindow::quitFromModalWindow),
            Qt::QueuedConnection);
    connect(&about, &AboutDialog::newNoteRequested, this, guarded(this, &MainWindow::newNoteFromModalWindow),
            Qt::QueuedConnection);
}

void MainWindow::quitFromModalWindow()
{
    // About may have been opened over the new-note window: that one closes
    // too, the way its close box closes it (asking before typed text goes).
    if (newNoteDialog->isVisible() && !newNoteDialog->close())
        return;
    quit();
}

void MainWindow::newNoteFromModalWindow()
{
    // Over the new-note window, closing About is all it takes.
    if (!newNoteDialog->isVisible())
        newNote();
}

void MainWindow::endInOrder(bool andEnd)
{
    if (dialogs::answerPending()) {
        endOnceAnswered(andEnd);
        return;
    }
    keepAndEnd(andEnd);
}

void MainWindow::keepAndEnd(bool andEnd)
{
    {
        const dialogs::Unattended nobodyToAsk;
        handlerguard::run(this, [this] { noteWindow->keepChanges(); });
        keepUnsavedForRecovery();
    }
    emit textKept();
    if (andEnd)
        emit terminateRequested();
}

void MainWindow::endOnceAnswered(bool andEnd)
{
    // The handler that asked the open question waits for its answer further
    // down this stack; running the close check here as well would keep the
    // text twice. The question gets the answer nobody's end gives (Cancel:
    // both versions kept, the window kept), its handler finishes, and then
    // the end runs, once. Nothing is asked meanwhile, and the journal holds
    // the text should the end come first.
    auto nobodyToAsk = std::make_shared<dialogs::Unattended>();
    keepUnsavedForRecovery();
    dialogs::answerPendingAsUnattended();
    endWhenAnswered(andEnd, std::move(nobodyToAsk), 0);
}

void MainWindow::endWhenAnswered(bool andEnd, std::shared_ptr<dialogs::Unattended> nobodyToAsk, int turns)
{
    // The box's own loop may turn once or twice more before its handler
    // leaves it; far more turns than that mean something else holds it, and
    // the end goes on (the journal holds the text).
    constexpr int mostTurns = 100;
    QTimer::singleShot(0, this, [this, andEnd, nobodyToAsk = std::move(nobodyToAsk), turns] {
        if (dialogs::answerPending() && turns < mostTurns)
            endWhenAnswered(andEnd, nobodyToAsk, turns + 1);
        else
            keepAndEnd(andEnd);
    });
}

void MainWindow::keepUnsavedForRecovery()
{
    // Whatever is still unsaved is on disk in the journal before the end.
    noteWindow->keepForRecovery();
    newNoteDialog->keepForRecovery();
    journal.flush();
}

void MainWindow::offerRecoveredTexts()
{
    for (const RecoveryJournal::Entry& entry : journal.left()) {
        const QString title = entry.title.empty() && entry.kind == RecoveryJournal::Entry::Kind::NewNote
                                  ? QStringLiteral("een nieuwe notitie zonder titel")
                                  : QStringLiteral("\"%1\"").arg(QString::fromStdString(entry.title));
        if (!dialogs::ask(this, dialogs::BoxType::Confirmation,
                          QStringLiteral("Quillet is de vorige keer niet netjes afgesloten. Er is niet-opgeslagen "
                                         "tekst van %1 gevonden. Wilt u die terugzetten?")
                              .arg(title))) {
            // Recovered text is never thrown away unless the user says so twice.
            if (dialogs::ask(this, dialogs::BoxType::Confirmation,
                             QStringLiteral("De teruggevonden tekst wordt dan weggegooid. Weet u het zeker?"),
                             dialogs::Answer::Cancel))
                journal.remove(entry.record);
            continue;
        }
        if (entry.kind == RecoveryJournal::Entry::Kind::NewNote) {
            newNoteDialog->restoreText(entry);
            continue;
        }
        if (!noteWindow->keepChanges())
            return; // the note on show could not be kept: the rest waits for the next start
        noteWindow->restoreText(entry);
        noteWindow->bringForward();
    }
}

bool MainWindow::quitApplication()
{
    if (!noteWindow->keepChanges())
        return false;
    emit terminateRequested();
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program without asking, but never
    // drops a changed note that could not be saved.
    bool quitting = false;
    handlerguard::run(this, [&] { quitting = quitApplication(); });
    if (quitting)
        event->accept();
    else
        event->ignore();
}
