#include "unit1.h"
#include "ui_unit1.h"

#include "dialogs.h"
#include "handlerguard.h"
#include "notestore.h"
#include "unit2.h"
#include "unit3.h"
#include "unit4.h"
#include "windowplacement.h"

#include <QCloseEvent>
#include <QFileSystemWatcher>
#include <QSet>
#include <QTimer>
#include <QStringListModel>

TForm1* Form1 = nullptr;

namespace unit1 {
std::string path;
std::string selectedNote;
} // namespace unit1

using handlerguard::guarded;

namespace {

// How long the folder must be quiet before the list is looked at again: a
// burst of changes (a sync tool, an unpacked archive) gives one refresh.
constexpr int folderSettleTime = 300;

std::size_t fingerprintOf(const std::vector<std::string>& found)
{
    std::size_t fingerprint = found.size();
    for (const std::string& entry : found)
        fingerprint = fingerprint * 1099511628211u ^ std::hash<std::string>{}(entry);
    return fingerprint;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TForm1>())
    , notes(new QStringListModel(this))
    , folderWatcher(new QFileSystemWatcher(this))
    , folderChangedTimer(new QTimer(this))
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

    folderChangedTimer->setObjectName(QStringLiteral("folderChangedTimer"));
    folderChangedTimer->setSingleShot(true);
    folderChangedTimer->setInterval(folderSettleTime);
    connect(folderWatcher, &QFileSystemWatcher::directoryChanged, folderChangedTimer, [this] {
        if (!folderChangedTimer->isActive())
            folderChangedTimer->start();
    });
    connect(folderChangedTimer, &QTimer::timeout, this, guarded(this, &TForm1::FolderChanged));
}

TForm1::~TForm1() = default;

void TForm1::ShowNotes()
{
    unit1::path = notestore::dataPrefix();
    std::vector<std::string> folders;
    const std::vector<std::string> found = notestore::list(unit1::path, &folders);
    showFound(found);
    watchFolders(folders);
}

void TForm1::FolderChanged()
{
    std::vector<std::string> folders;
    const std::vector<std::string> found = notestore::list(unit1::path, &folders);
    // Quillet's own saves have refreshed the list already.
    if (fingerprintOf(found) != shownFingerprint)
        showFound(found);
    watchFolders(folders);
    Form3->NoteChangedOnDisk();
}

void TForm1::showFound(const std::vector<std::string>& found)
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(found.size()));
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        names.append(QString::fromStdString(notestore::displayName(*it, unit1::path)));
    notes->setStringList(names);
    shownFingerprint = fingerprintOf(found);
}

void TForm1::watchFolders(const std::vector<std::string>& folders)
{
    QSet<QString> wanted;
    for (const std::string& folder : folders)
        wanted.insert(QString::fromStdString(folder));
    // Without a data folder, watch the working folder to see one appear.
    if (wanted.isEmpty())
        wanted.insert(QStringLiteral("."));
    const QStringList watchedList = folderWatcher->directories();
    const QSet<QString> watched(watchedList.cbegin(), watchedList.cend());
    const QSet<QString> gone = QSet<QString>(watched).subtract(wanted);
    const QSet<QString> added = QSet<QString>(wanted).subtract(watched);
    if (!gone.isEmpty())
        folderWatcher->removePaths(gone.values());
    if (!added.isEmpty())
        folderWatcher->addPaths(added.values());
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
        Form3->show();
        Form3->raise();
        Form3->activateWindow();
        Form3->LoadNote();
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
