#include "unit1.h"
#include "ui_unit1.h"

#include "changewatcher.h"
#include "dialogs.h"
#include "handlerguard.h"
#include "keys.h"
#include "notelistmodel.h"
#include "notesearch.h"
#include "recoveryjournal.h"
#include "notestore.h"
#include "unit2.h"
#include "unit3.h"
#include "unit4.h"
#include "windowplacement.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTimer>
#include <memory>

TForm1* Form1 = nullptr;

namespace unit1 {
std::string path;
std::string selectedNote;
std::string selectedFile;
} // namespace unit1

using handlerguard::guarded;

namespace {

// Between the search field, the progress of the first reading and the list.
constexpr int searchGap = 4;

// A key that types text (no command key held), but not the space: in the
// list that chooses the current entry.
bool typesText(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return !key.text().isEmpty() && key.text().front().isPrint() && !key.text().front().isSpace() &&
           !(key.modifiers() & commands);
}

} // namespace

TForm1::TForm1(ChangeWatcher& changes, RecoveryJournal& journal, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TForm1>())
    , changes(changes)
    , journal(journal)
    , notes(new NoteListModel(changes.notes(), this))
    , searcher(new NoteSearch(changes.notes(), *notes, this))
{
    ui->setupUi(this);
    ui->ListBox1->setModel(notes);
    listPlace = ui->ListBox1->geometry();
    windowplacement::fixClientArea(this, ui->centralwidget->minimumSize());
    windowplacement::prepare(this);

    connect(ui->MenuItem2, &QAction::triggered, this, guarded(this, &TForm1::MenuItem2Click));
    connect(ui->MenuItem4, &QAction::triggered, this, guarded(this, &TForm1::MenuItem4Click));
    connect(ui->MenuItem7, &QAction::triggered, this, guarded(this, &TForm1::MenuItem7Click));
    connect(ui->MenuItem6, &QAction::triggered, this, guarded(this, &TForm1::MenuItem6Click));
    const auto open = [this](const QModelIndex& entry) { handlerguard::run(this, [&] { ListBox1Click(entry); }); };
    // Enter (and a double click) activates the entry it is on; where the
    // style lets a single click activate too, that click must not open twice.
    connect(ui->ListBox1, &QListView::activated, this, open);
    if (!ui->ListBox1->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, ui->ListBox1))
        connect(ui->ListBox1, &QListView::clicked, this, open);

    connect(&changes, &ChangeWatcher::notesChanged, this, [this](const NoteCatalog::Changes& changed) {
        handlerguard::run(this, [&] { searcher->catalogChanged(changed); });
    });
    connect(&changes, &ChangeWatcher::noteSavedByUs, this, [this](const std::string& file, const std::string& text) {
        handlerguard::run(this, [&] { searcher->savedByUs(file, text); });
    });
    setUpSearch();
    setUpKeys();
}

void TForm1::setUpKeys()
{
    // The menu's commands work from this window and the note window; a modal
    // window blocks these keys and offers them itself (takeCommandsFrom).
    // Searching is this window's own.
    ui->MenuItem2->setShortcuts(keys::quit());
    ui->MenuItem4->setShortcuts(keys::newNote());
    ui->MenuItem6->setShortcuts(keys::about());
    for (QAction* command : {ui->MenuItem2, ui->MenuItem4, ui->MenuItem6})
        command->setShortcutContext(Qt::ApplicationShortcut);
    ui->MenuItem7->setShortcuts(keys::standardAnd(QKeySequence::Find, QKeySequence(Qt::CTRL | Qt::Key_F)));
    ui->MenuItem7->setShortcutContext(Qt::WindowShortcut);
    // An open menu is announced by its title (without the mnemonic's mark).
    for (QMenu* menu : {ui->MenuItem1, ui->MenuItem3, ui->MenuItem5})
        menu->setWindowTitle(QString(menu->title()).remove(QLatin1Char('&')));
    // F10 opens the menu bar, as on most desktops.
    keys::onKeys(this, {QKeySequence(Qt::Key_F10)}, [this] { menuBar()->setActiveAction(ui->MenuItem1->menuAction()); });
    ui->ListBox1->installEventFilter(this);
    ui->Edit1->installEventFilter(this);
    // The list is on screen before the folders are watched.
    changes.holdWatching();
    ui->ListBox1->viewport()->installEventFilter(this);
}

void TForm1::setUpSearch()
{
    ui->Edit1->hide();
    ui->ProgressBar1->hide();
    connect(ui->Edit1, &QLineEdit::textChanged, this, [this](const QString& text) {
        handlerguard::run(this, [&] { searchTextEdited(text); });
    });
    connect(searcher, &NoteSearch::indexProgress, this, &TForm1::showIndexProgress);
    connect(notes, &QAbstractItemModel::modelReset, this, &TForm1::chooseMatch);
    connect(notes, &QAbstractItemModel::rowsRemoved, this, &TForm1::chooseMatch);
    connect(notes, &QAbstractItemModel::rowsInserted, this, &TForm1::chooseMatch);
    connect(ui->ListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now) {
        if (ui->Edit1->isVisible() && now.isValid())
            chosenNote = notes->noteAt(now.row());
    });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->ListBox1->viewport() && event->type() == QEvent::Paint) {
        ui->ListBox1->viewport()->removeEventFilter(this);
        QTimer::singleShot(0, &changes, &ChangeWatcher::releaseWatching); // once this paint is done
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == ui->ListBox1 && listKeyPressed(key))
            return true;
        if (watched == ui->Edit1 && searchKeyPressed(key))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TForm1::listKeyPressed(QKeyEvent* key)
{
    // Typing in the list searches for what is typed.
    if (typesText(*key)) {
        openSearch(key->text());
        return true;
    }
    // What the keyboard moves to is chosen (highlighted), so that Enter opens
    // what the user sees. With nothing chosen yet, the first arrow key
    // chooses the entry the list is on instead of moving past it unseen.
    QItemSelectionModel* selection = ui->ListBox1->selectionModel();
    if (selection->hasSelection())
        return false;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        static_cast<QObject*>(ui->ListBox1)->event(key); // moves, perhaps not at all (Home on the first entry)
        break;
    default:
        return false;
    }
    if (selection->currentIndex().isValid())
        selection->select(selection->currentIndex(), QItemSelectionModel::ClearAndSelect);
    return true;
}

bool TForm1::searchKeyPressed(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Escape:
        closeSearch();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        handlerguard::run(this, [this] { openChosenMatch(); });
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // Through the matches, while the typing stays in the field.
        QKeyEvent forwarded(key->type(), key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(ui->ListBox1, &forwarded);
        return true;
    }
    default:
        return false;
    }
}

void TForm1::MenuItem7Click()
{
    openSearch(QString());
}

void TForm1::openSearch(const QString& typed)
{
    const bool opening = !ui->Edit1->isVisible();
    if (opening) {
        chosenNote.reset();
        ui->Edit1->show();
        layOutSearch();
    }
    ui->Edit1->setFocus(Qt::ShortcutFocusReason);
    if (!typed.isEmpty())
        ui->Edit1->insert(typed);
    else if (!opening)
        ui->Edit1->selectAll();
}

void TForm1::closeSearch()
{
    const std::optional<std::uint32_t> chosen = chosenNote;
    {
        const QSignalBlocker quiet(ui->Edit1);
        ui->Edit1->clear();
    }
    ui->Edit1->hide();
    ui->ProgressBar1->hide();
    searcher->setQuery(QString());
    layOutSearch();
    // Back in the whole list, on the note that was chosen, with none chosen.
    ui->ListBox1->selectionModel()->clearSelection();
    const int row = chosen ? notes->rowOf(*chosen) : -1;
    if (row >= 0) {
        const QModelIndex entry = notes->index(row);
        ui->ListBox1->selectionModel()->setCurrentIndex(entry, QItemSelectionModel::NoUpdate);
        ui->ListBox1->scrollTo(entry, QAbstractItemView::PositionAtCenter);
    }
    ui->ListBox1->setFocus(Qt::OtherFocusReason);
}

void TForm1::searchTextEdited(const QString& text)
{
    if (text.isEmpty()) {
        closeSearch();
        return;
    }
    searcher->setQuery(text);
}

// The list in its place from the layout, below the search field while that
// is open (and below the progress of the first reading of the texts).
void TForm1::layOutSearch()
{
    QRect list = listPlace;
    if (ui->Edit1->isVisible()) {
        const int fieldHeight = ui->Edit1->sizeHint().height();
        ui->Edit1->setGeometry(list.left(), list.top(), list.width(), fieldHeight);
        list.setTop(list.top() + fieldHeight + searchGap);
        if (ui->ProgressBar1->isVisible()) {
            const int barHeight = ui->ProgressBar1->sizeHint().height();
            ui->ProgressBar1->setGeometry(list.left(), list.top(), list.width(), barHeight);
            list.setTop(list.top() + barHeight + searchGap);
        }
    }
    ui->ListBox1->setGeometry(list);
}

void TForm1::showIndexProgress(qint64 done, qint64 total)
{
    const bool reading = done < total && ui->Edit1->isVisible();
    if (reading) {
        ui->ProgressBar1->setRange(0, 1000);
        ui->ProgressBar1->setValue(static_cast<int>(done * 1000 / std::max<qint64>(total, 1)));
    }
    if (reading != ui->ProgressBar1->isVisible()) {
        ui->ProgressBar1->setVisible(reading);
        layOutSearch();
    }
}

void TForm1::chooseMatch()
{
    if (!ui->Edit1->isVisible() || notes->rowCount() == 0)
        return;
    QItemSelectionModel* selection = ui->ListBox1->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isSelected(current) && chosenNote && notes->noteAt(current.row()) == *chosenNote)
        return;
    const int row = chosenNote ? std::max(0, notes->rowOf(*chosenNote)) : 0;
    selection->setCurrentIndex(notes->index(row), QItemSelectionModel::ClearAndSelect);
}

void TForm1::openChosenMatch()
{
    if (notes->rowCount() == 0)
        return;
    const QModelIndex current = ui->ListBox1->selectionModel()->currentIndex();
    ListBox1Click(current.isValid() ? current : notes->index(0));
}

TForm1::~TForm1() = default;

void TForm1::ShowNotes()
{
    unit1::path = notestore::dataPrefix();
    changes.lookNow();
}

void TForm1::ShowNotes(const std::string& savedFile)
{
    unit1::path = notestore::dataPrefix();
    changes.lookAfterOwnWrite(savedFile);
}

void TForm1::MenuItem2Click()
{
    if (dialogs::ask(this, dialogs::BoxType::Confirmation, QStringLiteral("Weet u zeker dat u Quillet wilt afsluiten?")))
        quitApplication();
}

void TForm1::ListBox1Click(const QModelIndex& entry)
{
    const bool picked = entry.isValid() && entry.row() < notes->rowCount();
    const NoteCatalog::NoteId note = picked ? notes->noteAt(entry.row()) : 0;
    unit1::selectedNote = picked ? entry.data().toString().toStdString() : std::string();
    unit1::selectedFile = picked ? changes.notes().foundPath(note) : std::string();
    // The note on show keeps what the user typed before another one replaces it.
    if (picked && Form3->KeepChanges()) {
        searcher->opened(note);
        Form3->LoadNote();
        Form3->bringForward();
    }
    // No entry stays chosen; the list stays where it was for the keyboard.
    // While searching, the match stays chosen for the next Enter.
    if (!ui->Edit1->isVisible())
        ui->ListBox1->selectionModel()->clearSelection();
}

void TForm1::MenuItem4Click()
{
    Form2->exec();
}

void TForm1::MenuItem6Click()
{
    Form4->exec();
}

void TForm1::takeCommandsFrom(TForm2& newNote, TForm4& about)
{
    // Queued: each command runs once the window that asked for it is closed
    // and its own handling is done.
    connect(&newNote, &TForm2::quitRequested, this, guarded(this, &TForm1::quitFromModalWindow), Qt::QueuedConnection);
    connect(&newNote, &TForm2::aboutRequested, this, guarded(this, &TForm1::MenuItem6Click), Qt::QueuedConnection);
    connect(&about, &TForm4::quitRequested, this, guarded(this, &TForm1::quitFromModalWindow), Qt::QueuedConnection);
    connect(&about, &TForm4::newNoteRequested, this, guarded(this, &TForm1::newNoteFromModalWindow),
            Qt::QueuedConnection);
}

void TForm1::quitFromModalWindow()
{
    // About may have been opened over the new-note window: that one closes
    // too, the way its close box closes it (asking before typed text goes).
    if (Form2->isVisible() && !Form2->close())
        return;
    MenuItem2Click();
}

void TForm1::newNoteFromModalWindow()
{
    // Over the new-note window, closing About is all it takes.
    if (!Form2->isVisible())
        MenuItem4Click();
}

void TForm1::EndInOrder(bool andEnd)
{
    if (dialogs::answerPending()) {
        endOnceAnswered(andEnd);
        return;
    }
    keepAndEnd(andEnd);
}

void TForm1::keepAndEnd(bool andEnd)
{
    {
        const dialogs::Unattended nobodyToAsk;
        handlerguard::run(this, [] { Form3->KeepChanges(); });
        keepUnsavedForRecovery();
    }
    emit textKept();
    if (andEnd)
        emit terminateRequested();
}

void TForm1::endOnceAnswered(bool andEnd)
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

void TForm1::endWhenAnswered(bool andEnd, std::shared_ptr<dialogs::Unattended> nobodyToAsk, int turns)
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

void TForm1::keepUnsavedForRecovery()
{
    // Whatever is still unsaved is on disk in the journal before the end.
    Form3->KeepForRecovery();
    Form2->KeepForRecovery();
    journal.flush();
}

void TForm1::OfferRecoveredTexts()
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
            Form2->RestoreText(entry);
            continue;
        }
        if (!Form3->KeepChanges())
            return; // the note on show could not be kept: the rest waits for the next start
        Form3->RestoreText(entry);
        Form3->bringForward();
    }
}

bool TForm1::quitApplication()
{
    if (!Form3->KeepChanges())
        return false;
    emit terminateRequested();
    return true;
}

void TForm1::closeEvent(QCloseEvent* event)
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
