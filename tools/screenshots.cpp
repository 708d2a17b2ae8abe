// Takes the pictures for the README: the main window listing a few sample
// notes, a note opened from that list, and the About window, each saved as a
// PNG. The program's own start-up and windows are used, in a fresh working
// folder that holds only the sample notes.
//
//   quillet-screenshots OUTPUT_FOLDER
//
// Needs a display (scripts/screenshots runs it under Xvfb).
#include "app/startup.h"
#include "windows/aboutdialog.h"
#include "windows/mainwindow.h"
#include "windows/notewindow.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QItemSelectionModel>
#include <QListView>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Title and text (CR LF line breaks, as the program stores them).
const std::vector<std::pair<std::string, std::string>> sampleNotes = {
    {"Boodschappen", "Melk\r\nVolkorenbrood\r\nBelegen kaas\r\nAppels (Elstar)\r\nKoffiebonen\r\n"},
    {"Vergadering maandag", "Begroting 2027 doornemen.\r\nVraag Sanne naar de planning.\r\n"},
    {"Boeken om te lezen", "De avonden\r\nMax Havelaar\r\nHet diner\r\n"},
    {"Ideeën voor het weekend", "Fietsen langs de Vecht, picknick mee.\r\n"},
    {"Verjaardagen", "3 maart: oma\r\n17 juni: Daan\r\n"},
};

void writeNote(const std::string& title, const std::string& text)
{
    std::ofstream out(fs::path("data") / (title + ".txt"), std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write the note " + title);
}

// Waits until the window is on the screen and has painted, then saves it.
bool save(QWidget* window, const QString& file)
{
    const QDeadlineTimer deadline(10000);
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (deadline.hasExpired()) {
        std::fprintf(stderr, "%s: window never appeared\n", qPrintable(window->windowTitle()));
        return false;
    }
    const QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window->grab().save(file, "PNG")) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillet-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir output(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
    if (!output.exists() && !QDir().mkpath(output.path())) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(output.path()));
        return 1;
    }

    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    fs::current_path(work.path().toStdString());
    fs::create_directory("data");
    for (const auto& [title, text] : sampleNotes)
        writeNote(title, text);

    startup::prepareApplication(app);
    startup::Windows windows;
    windows.start();

    MainWindow& mainWindow = windows.mainWindow();
    bool ok = save(&mainWindow, output.filePath(QStringLiteral("main.png")));

    // Open a note the way a user does: a click on its entry in the list.
    auto* list = mainWindow.findChild<QListView*>(QStringLiteral("noteList"));
    const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole,
                                                       QStringLiteral("Boodschappen"), 1, Qt::MatchExactly);
    if (found.isEmpty()) {
        std::fprintf(stderr, "the sample note is not in the list\n");
        return 1;
    }
    list->selectionModel()->select(found.first(), QItemSelectionModel::ClearAndSelect);
    mainWindow.openNote(found.first());
    ok = save(&windows.noteWindow(), output.filePath(QStringLiteral("note.png"))) && ok;
    windows.noteWindow().hide();

    // Shown without its modal loop, which would wait for a user.
    windows.aboutDialog().show();
    ok = save(&windows.aboutDialog(), output.filePath(QStringLiteral("about.png"))) && ok;
    windows.aboutDialog().hide();

    fs::current_path(QDir::tempPath().toStdString());
    return ok ? 0 : 1;
}
