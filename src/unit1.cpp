#include "unit1.h"
#include "ui_unit1.h"

#include "changewatcher.h"
#include "dialogs.h"
#include "handlerguard.h"
#include "keys.h"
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
#include <QStringListModel>

TForm1* Form1 = nullptr;

namespace unit1 {
std::string path;
std::string selectedNote;
std::string selectedFile;
} // namespace unit1

using handlerguard::guarded;

TForm1::TForm1(ChangeWatcher& changes, RecoveryJournal& journal, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TForm1>())
    , changes(changes)
    , journal(journal)
    , notes(new QStringListModel(this))
{
    ui->setupUi(this);
    ui->ListBox1->setModel(notes);
    windowplacement::fixClientArea(this, ui->centralwidget->minimumSize());
    windowplacement::prepare(this);

    connect(ui->MenuItem2, &QAction::triggered, this, guarded(this, &TForm1::MenuItem2Click));
    connect(ui->MenuItem4, &QAction::triggered, this, guarded(this, &TForm1::MenuItem4Click));
    connect(ui->MenuItem6, &QAction::triggered, this, guarded(this, &TForm1::MenuItem6Click));
    const auto open = [this](const QModelIndex& entry) { handlerguard::run(this, [&] { ListBox1Click(entry); }); };
    // Enter (and a double click) activates the entry it is on; where the
    // style lets a single click activate too, that click must not open twice.
    connect(ui->ListBox1, &QListView::activated, this, open);
    if (!ui->ListBox1->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, ui->ListBox1))
        connect(ui->ListBox1, &QListView::clicked, this, open);

    connect(&changes, &ChangeWatcher::folderChanged, this, [this](const std::vector<std::string>& found) {
        handlerguard::run(this, [&] { FolderChanged(found); });
    });
    setUpKeys();
}

void TForm1::setUpKeys()
{
    // The menu's commands work from every window but a modal one.
    ui->MenuItem2->setShortcuts(keys::standardAnd(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    ui->MenuItem4->setShortcuts(QKeySequence::New);
    ui->MenuItem6->setShortcuts(keys::standardAnd(QKeySequence::HelpContents, QKeySequence(Qt::Key_F1)));
    for (QAction* command : {ui->MenuItem2, ui->MenuItem4, ui->MenuItem6})
        command->setShortcutContext(Qt::ApplicationShortcut);
    // An open menu is announced by its title (without the mnemonic's mark).
    for (QMenu* menu : {ui->MenuItem1, ui->MenuItem3, ui->MenuItem5})
        menu->setWindowTitle(QString(menu->title()).remove(QLatin1Char('&')));
    // F10 opens the menu bar, as on most desktops.
    keys::onKeys(this, {QKeySequence(Qt::Key_F10)}, [this] { menuBar()->setActiveAction(ui->MenuItem1->menuAction()); });
    ui->ListBox1->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->ListBox1 || event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    // What the keyboard moves to is chosen (highlighted), so that Enter opens
    // what the user sees. With nothing chosen yet, the first arrow key
    // chooses the entry the list is on instead of moving past it unseen.
    QItemSelectionModel* selection = ui->ListBox1->selectionModel();
    if (selection->hasSelection())
        return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        static_cast<QObject*>(ui->ListBox1)->event(event); // moves, perhaps not at all (Home on the first entry)
        break;
    default:
        return false;
    }
    if (selection->currentIndex().isValid())
        selection->select(selection->currentIndex(), QItemSelectionModel::ClearAndSelect);
    return true;
}

TForm1::~TForm1() = default;

void TForm1::ShowNotes()
{
    unit1::path = notestore::dataPrefix();
    std::vector<std::string> folders;
    const std::vector<std::string> found = notestore::list(unit1::path, &folders);
    showFound(found);
    changes.listed(unit1::path, found, folders);
}

void TForm1::FolderChanged(const std::vector<std::string>& found)
{
    showFound(found);
}

void TForm1::showFound(const std::vector<std::string>& found)
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(found.size()));
    shownFiles.assign(found.rbegin(), found.rend());
    for (const std::string& file : shownFiles)
        names.append(QString::fromStdString(notestore::displayName(file, unit1::path)));
    notes->setStringList(names);
}

void TForm1::MenuItem2Click()
{
    if (dialogs::ask(this, dialogs::BoxType::Confirmation, QStringLiteral("Weet u zeker dat u Quillet wilt afsluiten?")))
        quitApplication();
}

void TForm1::ListBox1Click(const QModelIndex& entry)
{
    const bool picked = entry.isValid() && static_cast<std::size_t>(entry.row()) < shownFiles.size();
    unit1::selectedNote = picked ? entry.data().toString().toStdString() : std::string();
    unit1::selectedFile = picked ? shownFiles[static_cast<std::size_t>(entry.row())] : std::string();
    // The note on show keeps what the user typed before another one replaces it.
    if (picked && Form3->KeepChanges()) {
        Form3->LoadNote();
        Form3->bringForward();
    }
    // No entry stays chosen; the list stays where it was for the keyboard.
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

void TForm1::EndInOrder(bool andEnd)
{
    {
        const dialogs::Unattended nobodyToAsk;
        handlerguard::run(this, [] { Form3->KeepChanges(); });
        // Whatever is still unsaved is on disk in the journal before the end.
        Form3->KeepForRecovery();
        Form2->KeepForRecovery();
        journal.flush();
    }
    if (andEnd)
        emit terminateRequested();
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
