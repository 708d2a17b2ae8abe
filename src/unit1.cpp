#include "unit1.h"
#include "ui_unit1.h"

#include "changewatcher.h"
#include "dialogs.h"
#include "handlerguard.h"
#include "notestore.h"
#include "unit2.h"
#include "unit3.h"
#include "unit4.h"
#include "windowplacement.h"

#include <QCloseEvent>
#include <QStringListModel>

TForm1* Form1 = nullptr;

namespace unit1 {
std::string path;
std::string selectedNote;
} // namespace unit1

using handlerguard::guarded;

TForm1::TForm1(ChangeWatcher& changes, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TForm1>())
    , changes(changes)
    , notes(new QStringListModel(this))
{
    ui->setupUi(this);
    ui->ListBox1->setModel(notes);
    windowplacement::fixClientArea(this, ui->centralwidget->minimumSize());
    windowplacement::prepare(this);

    connect(ui->MenuItem2, &QAction::triggered, this, guarded(this, &TForm1::MenuItem2Click));
    connect(ui->MenuItem4, &QAction::triggered, this, guarded(this, &TForm1::MenuItem4Click));
    connect(ui->MenuItem6, &QAction::triggered, this, guarded(this, &TForm1::MenuItem6Click));
    connect(ui->ListBox1, &QListView::clicked, this, guarded(this, &TForm1::ListBox1Click));
    // Enter opens the entry too. Where a click also activates, the second call
    // finds the selection already cleared and does nothing.
    connect(ui->ListBox1, &QListView::activated, this, guarded(this, &TForm1::ListBox1Click));

    connect(&changes, &ChangeWatcher::folderChanged, this, [this](const std::vector<std::string>& found) {
        handlerguard::run(this, [&] { FolderChanged(found); });
    });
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
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        names.append(QString::fromStdString(notestore::displayName(*it, unit1::path)));
    notes->setStringList(names);
}

void TForm1::MenuItem2Click()
{
    if (dialogs::ask(this, dialogs::BoxType::Confirmation, QStringLiteral("Weet u zeker dat u Quillet wilt afsluiten?")))
        quitApplication();
}

void TForm1::ListBox1Click()
{
    const QModelIndexList selected = ui->ListBox1->selectionModel()->selectedIndexes();
    unit1::selectedNote = selected.isEmpty() ? std::string() : selected.first().data().toString().toStdString();
    // The note on show keeps what the user typed before another one replaces it.
    if (!unit1::selectedNote.empty() && Form3->KeepChanges()) {
        Form3->LoadNote();
        Form3->bringForward();
    }
    ui->ListBox1->selectionModel()->clear();
}

void TForm1::MenuItem4Click()
{
    Form2->exec();
}

void TForm1::MenuItem6Click()
{
    Form4->exec();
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
