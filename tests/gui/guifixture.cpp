#include "guifixture.h"

#include "list/changewatcher.h"
#include "store/notestore.h"
#include "windows/aboutdialog.h"
#include "windows/mainwindow.h"
#include "windows/newnotedialog.h"
#include "windows/notewindow.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;

namespace {

template <typename Control> Control* control(const QObject* window, const char* name)
{
    auto* found = window->findChild<Control*>(QString::fromLatin1(name));
    if (!found)
        qFatal("the window %s has no control %s", qPrintable(window->objectName()), name);
    return found;
}

} // namespace

namespace {
const GuiFixture* aliveFixture = nullptr;
} // namespace

MainWindow* theMainWindow()
{
    return &aliveFixture->made().mainWindow();
}

NewNoteDialog* theNewNoteDialog()
{
    return &aliveFixture->made().newNoteDialog();
}

NoteWindow* theNoteWindow()
{
    return &aliveFixture->made().noteWindow();
}

AboutDialog* theAboutDialog()
{
    return &aliveFixture->made().aboutDialog();
}

MainWindowControls mainWindow()
{
    return {control<QListView>(theMainWindow(), "noteList"),         control<QAction>(theMainWindow(), "actionQuit"),
            control<QAction>(theMainWindow(), "actionNewNote"),      control<QAction>(theMainWindow(), "actionAbout"),
            control<QAction>(theMainWindow(), "actionSearch"),       control<QLineEdit>(theMainWindow(), "searchField"),
            control<QProgressBar>(theMainWindow(), "indexProgress"), control<QAction>(theMainWindow(), "actionRename"),
            control<QAction>(theMainWindow(), "actionOpenFolder")};
}

NewNoteWindowControls newNoteWindow()
{
    return {control<QLineEdit>(theNewNoteDialog(), "titleField"),
            control<QPlainTextEdit>(theNewNoteDialog(), "textEdit"),
            control<QPushButton>(theNewNoteDialog(), "discardButton"),
            control<QPushButton>(theNewNoteDialog(), "saveButton")};
}

NoteWindowControls noteWindow()
{
    return {control<QLabel>(theNoteWindow(), "titleLabel"), control<QPlainTextEdit>(theNoteWindow(), "textEdit"),
            control<QPushButton>(theNoteWindow(), "deleteButton")};
}

AboutWindowControls aboutWindow()
{
    return {control<QLabel>(theAboutDialog(), "logo"), control<QLabel>(theAboutDialog(), "nameLabel"),
            control<QLabel>(theAboutDialog(), "versionLabel"), control<QLabel>(theAboutDialog(), "creditLabel")};
}

GuiFixture::GuiFixture(dialogs::DialogScript::Mode boxes)
    : script(boxes)
    , previousFolder(fs::current_path())
{
    if (!folder.isValid() || !userData.isValid())
        qFatal("no temporary folder");
    qputenv("XDG_DATA_HOME", userData.path().toLocal8Bit());
    aliveFixture = this;
    fs::current_path(folder.path().toStdString());
}

QString GuiFixture::userDataLocation()
{
    if (!aliveFixture)
        qFatal("no window test fixture is alive");
    return QDir(aliveFixture->userData.path()).filePath(QStringLiteral("Quillet"));
}

GuiFixture::~GuiFixture()
{
    aliveFixture = nullptr;
    windows.reset();
    fs::current_path(previousFolder);
}

void GuiFixture::start(bool waitUntilWatched)
{
    windows = std::make_unique<startup::Windows>();
    windows->start(userDataLocation());
    QObject::disconnect(theMainWindow(), &MainWindow::terminateRequested, nullptr, nullptr);
    QObject::connect(theMainWindow(), &MainWindow::terminateRequested, [this] { ++terminations; });
    if (!waitUntilWatched)
        return;
    if (!QTest::qWaitForWindowExposed(theMainWindow()))
        qWarning("main window not exposed");
    // The list is painted and the folders are watched: changes made from now
    // on are heard.
    if (!QTest::qWaitFor([this] { return windows->changes().watching(); }, 30000))
        qWarning("the folders are not watched");
}

void GuiFixture::startWithNoteOpen(const std::string& title, const std::string& bytes)
{
    writeFile(dataFile(title + ".txt"), bytes);
    start();
    clickEntry(QDir::toNativeSeparators(QString::fromStdString(title)));
}

void GuiFixture::writeFile(const std::string& relativePath, const std::string& bytes) const
{
    const fs::path file = fs::u8path(relativePath);
    if (file.has_parent_path())
        fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        qFatal("cannot write %s", relativePath.c_str());
}

std::optional<std::string> GuiFixture::readFile(const std::string& relativePath) const
{
    std::ifstream in(fs::u8path(relativePath), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string GuiFixture::snapshotOfData() const
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it("data", error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file())
            files[it->path().generic_string()] = readFile(it->path().string()).value_or("<unreadable>");
    std::string all;
    for (const auto& [name, bytes] : files)
        all += name + "\n" + bytes + "\n--\n";
    return all;
}

QStringList GuiFixture::listed() const
{
    QStringList names;
    const QAbstractItemModel* model = mainWindow().noteList->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

void GuiFixture::clickEntry(const QString& text) const
{
    QListView* list = mainWindow().noteList;
    const QModelIndexList found =
        list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
    if (found.isEmpty())
        qFatal("no list entry %s", qPrintable(text));
    clickRow(found.first().row());
}

void GuiFixture::clickRow(int row) const
{
    QListView* list = mainWindow().noteList;
    const QModelIndex entry = list->model()->index(row, 0);
    if (!entry.isValid())
        qFatal("no list entry in row %d", row);
    list->scrollTo(entry);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
}

bool GuiFixture::withNewNoteWindow(const std::function<void()>& steps) const
{
    bool closedBySteps = false;
    QTimer::singleShot(0, theNewNoteDialog(), [&] {
        steps();
        closedBySteps = !theNewNoteDialog()->isVisible();
        if (!closedBySteps)
            theNewNoteDialog()->done(QDialog::Rejected); // without the question about typed text
    });
    mainWindow().actionNewNote->trigger();
    return closedBySteps;
}

void press(QWidget* window, QKeyCombination key)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("%s is not active", qPrintable(window->objectName()));
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

void typeText(QWidget* widget, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n')) {
            QTest::keyClick(widget, Qt::Key_Return);
            continue;
        }
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString typed = text.mid(i, length);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
        i += length - 1;
    }
}

namespace {

std::function<void()> replaceDataFolderByAFile()
{
    fs::rename("data", "data.aside");
    std::ofstream("data") << "not a folder";
    return [] {
        fs::remove("data");
        fs::rename("data.aside", "data");
    };
}

#ifdef _WIN32
std::function<void()> refuseWrites()
{
    // Opened as an editor or a virus scanner might: reading is shared,
    // replacing and deleting are not, so a save cannot rename over a note.
    std::vector<HANDLE> held;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator("data")) {
        if (!entry.is_regular_file())
            continue;
        const HANDLE file = CreateFileW(entry.path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            qFatal("cannot hold %s open", qPrintable(QString::fromStdWString(entry.path().wstring())));
        held.push_back(file);
    }
    return [held] {
        for (HANDLE file : held)
            CloseHandle(file);
    };
}
#else
std::function<void()> refuseWrites()
{
    // A write past the limit fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit tiny = previous;
    tiny.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &tiny);
    return [previous] { setrlimit(RLIMIT_FSIZE, &previous); };
}
#endif

} // namespace

ScopedSaveFault::ScopedSaveFault(SaveFault fault)
    : undo(fault == SaveFault::DataFolderIsAFile ? replaceDataFolderByAFile() : refuseWrites())
{
}

ScopedSaveFault::~ScopedSaveFault()
{
    undo();
}

void typeIntoNoteAtEnd(const QString& text)
{
    QPlainTextEdit* box = noteWindow().textEdit;
    box->moveCursor(QTextCursor::End);
    typeText(box, text);
}

QList<QWidget*> tabOrder(QWidget* first, int steps)
{
    first->setFocus(Qt::OtherFocusReason);
    QList<QWidget*> order{first};
    for (int step = 0; step < steps; ++step) {
        QTest::keyClick(order.last(), Qt::Key_Tab);
        order << first->window()->focusWidget();
    }
    return order;
}

#ifdef _WIN32
bool makeFolderLink(const std::string& target, const std::string& link)
{
    const std::wstring to = fs::u8path(target).make_preferred().wstring();
    const std::wstring at = fs::u8path(link).wstring();
    return CreateSymbolicLinkW(at.c_str(), to.c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
           isFolderLink(link); // Wine answers yes and makes nothing
}

bool isFolderLink(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(fs::u8path(path).wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
#else
bool makeFolderLink(const std::string& target, const std::string& link)
{
    fs::create_directory_symlink(target, link);
    return true;
}

bool isFolderLink(const std::string& path)
{
    return fs::is_symlink(path);
}
#endif

std::string dataFile(const std::string& name)
{
    return notestore::dataPrefix() + name;
}
