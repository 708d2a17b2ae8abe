// The windows on the offscreen platform, each next to its limit: showNotes
// until the list is painted (the first fill, a walk of everything, and a
// refresh while visible with nothing changed), NoteWindow::load until the note is
// painted, the recovery journal's record and a key typed into a changed
// note. Google Benchmark runs the timing; the clock stops when the view's
// viewport has been painted after the change. Each benchmark checks that
// the program and its limit ended with the same result; a check that fails
// fails the benchmark and the process (checks.h).
//
// `bench_gui --load-once <MiB> program|limit` opens one big note once in a
// fresh process and prints the milliseconds until painted and the text
// box's line count, so that the driver can read that process's peak memory
// and compare the two openings' lines.
#include "benchdata.h"
#include "benchlimits.h"
#include "checks.h"
#include "paintwatch.h"
#include "registration.h"

#include "app/startup.h"
#include "list/changewatcher.h"
#include "list/notelistmodel.h"
#include "recovery/recoveryjournal.h"
#include "store/notestore.h"
#include "text/notetext.h"
#include "windows/dialogs.h"
#include "windows/findbar.h"
#include "windows/mainwindow.h"
#include "windows/notewindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The program's windows, made anew for each data set.
std::unique_ptr<startup::Windows> windows;
// The big note the note window benchmarks open, as the list would hand it over.
ListedNote bigNote;

MainWindow& mainWindow()
{
    return windows->mainWindow();
}
NoteWindow& noteWindow()
{
    return windows->noteWindow();
}

QListView* listOf(const MainWindow& window)
{
    return window.findChild<QListView*>(QStringLiteral("noteList"));
}

QListView* programList()
{
    return listOf(mainWindow());
}

QStringList namesShown(const QListView& list)
{
    QStringList names;
    const QAbstractItemModel* model = list.model();
    names.reserve(model->rowCount());
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, 0).data().toString());
    return names;
}

// A main window of the program's own with an empty list, as start-up makes
// it: its first showNotes walks the whole data folder.
struct FreshMainWindow {
    FreshMainWindow()
        : window(changes, journal)
    {
        window.show();
    }
    ChangeWatcher changes;
    RecoveryJournal journal; // never opened: it writes nothing
    MainWindow window;
};

QPlainTextEdit* programEditor()
{
    return noteWindow().findChild<QPlainTextEdit*>(QStringLiteral("textEdit"));
}

// The limit's window: a main window with a menu and a list view over a
// string list model, laid out as the program's main window is.
class LimitListWindow {
public:
    LimitListWindow()
    {
        QMenuBar* menu = window.menuBar();
        menu->addMenu(QStringLiteral("Bestand"))->addAction(QStringLiteral("Afsluiten"));
        menu->addMenu(QStringLiteral("Notitie"))->addAction(QStringLiteral("Nieuw"));
        menu->addMenu(QStringLiteral("Over"))->addAction(QStringLiteral("Over"));
        view = new QListView;
        view->setUniformItemSizes(true);
        QFont font = view->font();
        font.setPixelSize(20);
        view->setFont(font);
        model = new QStringListModel(view);
        view->setModel(model);
        window.setCentralWidget(view);
        const QListView* real = programList();
        window.resize(mainWindow().size());
        view->setFixedSize(real->size());
        window.show();
    }

    // The limit's whole fill: the walk, the names in reverse search order, the model.
    void fill()
    {
        const std::vector<std::string> names = limits::walkNames("data");
        QStringList list;
        list.reserve(static_cast<qsizetype>(names.size()));
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            list.append(QString::fromStdString(*it));
        model->setStringList(list);
    }

    QMainWindow window;
    QListView* view;
    QStringListModel* model;
};

// The limit's editor: a plain text edit with the note window's size, wrap
// mode and scroll bar policy.
class LimitEditorWindow {
public:
    LimitEditorWindow()
    {
        const QPlainTextEdit* real = programEditor();
        editor = new QPlainTextEdit(&window);
        editor->setGeometry(real->geometry());
        editor->setLineWrapMode(real->lineWrapMode());
        editor->setVerticalScrollBarPolicy(real->verticalScrollBarPolicy());
        editor->setHorizontalScrollBarPolicy(real->horizontalScrollBarPolicy());
        editor->setFont(real->font());
        window.resize(noteWindow().size());
        window.show();
    }

    // The bytes are freed before the text box takes the text.
    void load(const std::string& file)
    {
        QString text;
        {
            const std::string bytes = limits::readLinesForEditor(file);
            text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        }
        editor->setPlainText(text);
    }

    QWidget window;
    QPlainTextEdit* editor;
};

std::unique_ptr<LimitListWindow> limitList;
std::unique_ptr<LimitEditorWindow> limitEditor;

void enter(const std::string& folder)
{
    fs::current_path(folder);
}

// ------------------------------------------------------------------ lists

// Names in the list are the same for the program and the limit. The
// program's windows look at this folder from now on.
bool sameLists(benchmark::State& state)
{
    windows.reset();
    windows = std::make_unique<startup::Windows>();
    windows->start();
    limitList->fill();
    return checks::once(
        state, "lists", [] { return namesShown(*programList()) == limitList->model->stringList(); },
        "the program's list differs from the limit's");
}

void BM_ShowNotes(benchmark::State& state)
{
    enter(benchdata::tree(static_cast<std::size_t>(state.range(0))));
    if (!sameLists(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<FreshMainWindow>();
        PaintWatch watch(listOf(fresh->window)->viewport());
        watch.paintNow();
        state.ResumeTiming();
        fresh->window.showNotes();
        if (!watch.paintNow()) {
            state.SkipWithError("no paint");
            break; // the timer may not be paused or resumed after an error
        }
        state.PauseTiming();
        const bool same = checks::once(
            state, "fresh list", [&] { return namesShown(*listOf(fresh->window)) == limitList->model->stringList(); },
            "the fresh main window's list differs from the limit's");
        fresh.reset();
        if (!same)
            break; // the timer stays paused: a failed repetition times nothing more
        state.ResumeTiming();
    }
}

void BM_ShowNotesLimit(benchmark::State& state)
{
    enter(benchdata::tree(static_cast<std::size_t>(state.range(0))));
    if (!sameLists(state))
        return;
    PaintWatch watch(limitList->view->viewport());
    for (auto _ : state) {
        state.PauseTiming();
        limitList->model->setStringList({});
        watch.paintNow();
        state.ResumeTiming();
        limitList->fill();
        if (!watch.paintNow()) {
            state.SkipWithError("no paint");
            break; // the timer may not be paused or resumed after an error
        }
    }
}

// Only the model fill and paint of the names already in memory: what the
// limit's list work costs without reading the folder.
void BM_ModelFillLimit(benchmark::State& state)
{
    enter(benchdata::tree(static_cast<std::size_t>(state.range(0))));
    if (!sameLists(state))
        return;
    const QStringList names = limitList->model->stringList();
    PaintWatch watch(limitList->view->viewport());
    for (auto _ : state) {
        state.PauseTiming();
        limitList->model->setStringList({});
        watch.paintNow();
        QStringList copy(names.begin(), names.end()); // a list of its own, as a fill makes
        state.ResumeTiming();
        limitList->model->setStringList(copy);
        if (!watch.paintNow()) {
            state.SkipWithError("no paint");
            break; // the timer may not be paused or resumed after an error
        }
    }
}

// The folders the program's list searches, as paths, in the limit's order.
std::vector<std::string> foldersSearched()
{
    std::vector<std::string> folders;
    for (const NoteCatalog::SearchedFolder& folder : windows->changes().notes().searchedFolders())
        folders.push_back(folder.path);
    return folders;
}

std::vector<std::string> sorted(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

// With nothing changed, a refresh only compares each folder's stamp.
void BM_RefreshNotes(benchmark::State& state)
{
    enter(benchdata::tree(static_cast<std::size_t>(state.range(0))));
    if (!sameLists(state))
        return;
    PaintWatch watch(programList()->viewport());
    watch.paintNow();
    for (auto _ : state) {
        mainWindow().showNotes();
        if (!watch.paintNow()) {
            state.SkipWithError("no paint");
            break; // the timer may not be paused or resumed after an error
        }
    }
    checks::holds(state, "refresh",
                  namesShown(*programList()) == limitList->model->stringList() &&
                      sorted(foldersSearched()) == sorted(limits::walkFolders("data")),
                  "after the refresh the program's list, or the folders it looks at, differ from the limit's");
}

// The same look with nothing of the program: a stat of each folder the list
// was filled from, compared with its stamp from that fill; the list filled
// again only where one differs (none does), and painted.
void BM_RefreshNotesLimit(benchmark::State& state)
{
    enter(benchdata::tree(static_cast<std::size_t>(state.range(0))));
    if (!sameLists(state))
        return;
    const limits::FolderStamps stamps(limits::walkFolders("data"));
    PaintWatch watch(limitList->view->viewport());
    watch.paintNow();
    std::size_t changed = 0;
    for (auto _ : state) {
        const std::size_t now = stamps.changed();
        if (now != 0)
            limitList->fill();
        changed += now;
        if (!watch.paintNow()) {
            state.SkipWithError("no paint");
            break; // the timer may not be paused or resumed after an error
        }
    }
    checks::holds(state, "refresh limit",
                  changed == 0 && stamps.size() == foldersSearched().size() &&
                      limitList->model->stringList() == namesShown(*programList()),
                  "the limit saw a folder change, looked at other folders than the program, or lists other names");
}

// ------------------------------------------------------------------ notes

std::string openBigNote(std::size_t mebibytes)
{
    enter(benchdata::bigNotes(mebibytes));
    const std::string title = benchdata::bigNoteTitle(mebibytes);
    bigNote = {title, notestore::FoundPath(notestore::dataPrefix() + title + ".txt")};
    noteWindow().show();
    return bigNote.file.path;
}

// The program's text box and the limit's hold the same text once the note is loaded.
bool sameTexts(benchmark::State& state, const std::string& file)
{
    return checks::once(
        state, "texts",
        [&] {
            noteWindow().load(bigNote);
            limitEditor->load(file);
            const bool equal = programEditor()->toPlainText() == limitEditor->editor->toPlainText();
            limitEditor->editor->setPlainText(QString());
            return equal;
        },
        "the program's text differs from the limit's");
}

void BM_LoadNote(benchmark::State& state)
{
    const std::string file = openBigNote(static_cast<std::size_t>(state.range(0)));
    if (!sameTexts(state, file))
        return;
    PaintWatch watch(programEditor()->viewport());
    for (auto _ : state) {
        state.PauseTiming();
        notetext::setText(*programEditor(), "");
        watch.paintNow();
        state.ResumeTiming();
        noteWindow().load(bigNote);
        if (!watch.paintNow()) {
            state.SkipWithError("no paint");
            break; // the timer may not be paused or resumed after an error
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) << 20);
}

void BM_LoadNoteLimit(benchmark::State& state)
{
    const std::string file = openBigNote(static_cast<std::size_t>(state.range(0)));
    if (!sameTexts(state, file))
        return;
    PaintWatch watch(limitEditor->editor->viewport());
    for (auto _ : state) {
        state.PauseTiming();
        limitEditor->editor->setPlainText(QString());
        watch.paintNow();
        state.ResumeTiming();
        limitEditor->load(file);
        if (!watch.paintNow()) {
            state.SkipWithError("no paint");
            break; // the timer may not be paused or resumed after an error
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) << 20);
}

// ------------------------------------------------------------------ journal

const QString typedLine = QStringLiteral("nog niet bewaard");

// The big note open in the note window with a line typed and not saved: what
// the recovery journal keeps once a second while the user types on.
void typeIntoBigNote(std::size_t mebibytes)
{
    openBigNote(mebibytes);
    noteWindow().load(bigNote);
    programEditor()->appendPlainText(typedLine);
}

// What a text box holds once the big note is shown and a line appended,
// from the note's bytes alone: lines ending in LF, the new line after an
// empty last one.
QString changedBigNote(std::size_t mebibytes)
{
    const std::string shown = limits::readLinesForEditor("data/" + benchdata::bigNoteTitle(mebibytes) + ".txt");
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())) + QLatin1Char('\n') + typedLine;
}

// A text box's text as UTF-8 with CR LF line breaks: what a record keeps.
std::string withCrLf(const QString& text)
{
    std::string out;
    const QByteArray bytes = text.toUtf8();
    out.reserve(static_cast<std::size_t>(bytes.size()) + static_cast<std::size_t>(text.count(QLatin1Char('\n'))));
    for (const char c : bytes) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// Whether the journal's record of the changed note is on disk and holds,
// after its header, exactly what the text box holds: the note and the line.
bool recordHoldsText(std::size_t mebibytes)
{
    const QString shown = programEditor()->toPlainText();
    if (shown != changedBigNote(mebibytes))
        return false;
    std::string bytes;
    try {
        bytes = benchdata::readFile(windows->journal().recordFor("note:" + bigNote.file.path).toStdString());
    } catch (const std::exception&) {
        return false;
    }
    const std::string text = withCrLf(shown);
    const std::string tail = "\ntext " + std::to_string(text.size()) + "\n" + text;
    return bytes.size() >= tail.size() && bytes.compare(bytes.size() - tail.size(), tail.size(), tail) == 0;
}

// The note as it is on disk again, its records gone: nothing is left over
// for the benchmarks that follow.
void settleBigNote()
{
    noteWindow().load(bigNote);
    noteWindow().keepForRecovery();
    windows->journal().flush();
}

// The journal's whole record: the window's text described and handed over
// on the GUI thread, written durably on the journal's thread.
void BM_JournalRecord(benchmark::State& state)
{
    const auto mebibytes = static_cast<std::size_t>(state.range(0));
    if (checks::failedBefore(state, "record"))
        return;
    typeIntoBigNote(mebibytes);
    for (auto _ : state) {
        noteWindow().keepForRecovery();
        windows->journal().flush();
    }
    checks::holds(state, "record", recordHoldsText(mebibytes),
                  "the journal's record does not hold the text box's text (the note and the typed line)");
    settleBigNote();
}

// Only what the GUI thread does of it: the time typing can stall.
void BM_JournalHandOver(benchmark::State& state)
{
    const auto mebibytes = static_cast<std::size_t>(state.range(0));
    if (checks::failedBefore(state, "record handed over"))
        return;
    typeIntoBigNote(mebibytes);
    for (auto _ : state) {
        noteWindow().keepForRecovery();
        state.PauseTiming();
        windows->journal().flush();
        state.ResumeTiming();
    }
    checks::holds(state, "record handed over", recordHoldsText(mebibytes),
                  "the journal's record does not hold the text box's text (the note and the typed line)");
    settleBigNote();
}

// The least a copy of the typed text on disk costs: the text taken out of
// the text box as UTF-8 and written durably beside the journal's records.
void BM_JournalRecordLimit(benchmark::State& state)
{
    const auto mebibytes = static_cast<std::size_t>(state.range(0));
    if (checks::failedBefore(state, "limit record"))
        return;
    typeIntoBigNote(mebibytes);
    const std::string folder = windows->journal().folder().toStdString();
    const std::string written = folder + "/limiet.recovery";
    fs::create_directories(folder);
    for (auto _ : state) {
        const QByteArray text = programEditor()->toPlainText().toUtf8();
        limits::durableWrite(folder, "limiet.recovery",
                             std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    }
    const QByteArray expected = changedBigNote(mebibytes).toUtf8();
    checks::holds(state, "limit record",
                  benchdata::readFile(written) ==
                      std::string_view(expected.constData(), static_cast<std::size_t>(expected.size())),
                  "the limit's file does not hold the text box's text (the note and the typed line)");
    fs::remove(written);
    settleBigNote();
}

// A key typed into the changed note: the program's text box, which tells
// the journal on every change, next to a bare one holding the same text.
// Both must end holding the changed note and one "a" per key.
void typeKeys(QPlainTextEdit& editor, benchmark::State& state, const std::string& what)
{
    const auto mebibytes = static_cast<std::size_t>(state.range(0));
    editor.setFocus();
    editor.moveCursor(QTextCursor::End);
    for (auto _ : state) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&editor, &down);
        QApplication::sendEvent(&editor, &up);
    }
    const QString expected =
        changedBigNote(mebibytes) + QString(static_cast<qsizetype>(state.iterations()), QLatin1Char('a'));
    checks::holds(state, what, editor.toPlainText() == expected,
                  "the text box does not hold the changed note with one typed key per iteration at its end");
}

void BM_TypeKey(benchmark::State& state)
{
    if (checks::failedBefore(state, "typed"))
        return;
    typeIntoBigNote(static_cast<std::size_t>(state.range(0)));
    typeKeys(*programEditor(), state, "typed");
    settleBigNote();
}

void BM_TypeKeyLimit(benchmark::State& state)
{
    if (checks::failedBefore(state, "limit typed"))
        return;
    const std::string file = openBigNote(static_cast<std::size_t>(state.range(0)));
    limitEditor->load(file);
    limitEditor->editor->appendPlainText(typedLine);
    typeKeys(*limitEditor->editor, state, "limit typed");
    limitEditor->editor->setPlainText(QString());
}

// ------------------------------------------------------------------ find

// How often a text holds a word, overlaps counted, the way the find field counts.
std::size_t occurrences(const std::string& text, const std::string& word)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

// A key typed into the find field of the note window holding the big note,
// until the text box is painted with its matches highlighted: the keys of a
// query typed and taken back again, one per iteration. The field says how
// many places hold the whole query: as many as the note's bytes folded the
// plain way do.
void BM_FindKey(benchmark::State& state)
{
    if (checks::failedBefore(state, "found"))
        return;
    const auto mebibytes = static_cast<std::size_t>(state.range(0));
    openBigNote(mebibytes);
    noteWindow().load(bigNote);
    auto* finder = programEditor()->findChild<FindBar*>();
    auto* field = noteWindow().findChild<QLineEdit*>(QStringLiteral("findField"));
    finder->open(); // Ctrl+F: the text is folded now, before any key
    const QString query = QStringLiteral("lange notitie");
    const std::string expected =
        std::to_string(occurrences(limits::foldPlain(benchdata::readFile(bigNote.file.path)), query.toStdString()));
    PaintWatch watch(programEditor()->viewport());
    watch.paintNow();
    double longest = 0;
    bool painted = true;
    std::string counted;
    std::size_t step = 0; // the query's keys, then as many Backspaces, round and round
    const auto steps = static_cast<std::size_t>(query.size()) * 2;
    for (auto _ : state) {
        const bool forth = step % steps < static_cast<std::size_t>(query.size());
        const QString text = forth ? QString(query[static_cast<qsizetype>(step % steps)]) : QString();
        const int key = forth ? Qt::Key_unknown : Qt::Key_Backspace;
        const int before = watch.paints();
        QElapsedTimer clock;
        clock.start();
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(field, &down);
        QApplication::sendEvent(field, &up);
        painted = watch.waitForPaint(before, 5000);
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds * 1e3);
        if (!painted) {
            state.SkipWithError("the text box was not painted after a key");
            break;
        }
        if (++step % steps == static_cast<std::size_t>(query.size()))
            counted = finder->status().section(QLatin1Char(' '), -1).toStdString(); // "k van N"
    }
    state.counters["longest"] = longest;
    if (painted)
        checks::holds(state, "found", field->text().isEmpty() && counted == expected,
                      "the find field counts other places than the note's bytes hold the query");
    finder->close();
    settleBigNote();
}

using registration::add;

void registerAll()
{
    const std::pair<const char*, void (*)(benchmark::State&)> lists[] = {
        {"BM_ShowNotes", &BM_ShowNotes},
        {"BM_ShowNotesLimit", &BM_ShowNotesLimit},
        {"BM_ModelFillLimit", &BM_ModelFillLimit},
        {"BM_RefreshNotes", &BM_RefreshNotes},
        {"BM_RefreshNotesLimit", &BM_RefreshNotesLimit},
    };
    for (auto [name, function] : lists) {
        add(name, function, 10000, 10);
        add(name, function, 100000, 3);
    }
    for (auto [name, function] : {std::pair{"BM_LoadNote", &BM_LoadNote}, {"BM_LoadNoteLimit", &BM_LoadNoteLimit}}) {
        add(name, function, 1, 5);
        add(name, function, 10, 2);
    }
    for (auto [name, function] : {std::pair{"BM_JournalRecord", &BM_JournalRecord},
                                  {"BM_JournalHandOver", &BM_JournalHandOver},
                                  {"BM_JournalRecordLimit", &BM_JournalRecordLimit}}) {
        add(name, function, 1, 10);
        add(name, function, 10, 3);
    }
    for (auto [name, function] : {std::pair{"BM_TypeKey", &BM_TypeKey}, {"BM_TypeKeyLimit", &BM_TypeKeyLimit}})
        add(name, function, 1, 200);
    // A query's 13 keys typed and taken back: 26 keys a repetition.
    benchmark::RegisterBenchmark("BM_FindKey", &BM_FindKey)
        ->Arg(15)
        ->Iterations(26)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
}

// One big note opened once in this process; prints the milliseconds.
int loadOnce(std::size_t mebibytes, bool limit)
{
    const std::string file = openBigNote(mebibytes);
    QWidget* viewport = limit ? limitEditor->editor->viewport() : programEditor()->viewport();
    PaintWatch watch(viewport);
    watch.paintNow();
    QElapsedTimer clock;
    clock.start();
    if (limit)
        limitEditor->load(file);
    else
        noteWindow().load(bigNote);
    if (!watch.paintNow())
        return 1;
    const qint64 ms = clock.elapsed();
    const int lines = limit ? limitEditor->editor->blockCount() : programEditor()->blockCount();
    std::printf("%lld ms, %d lines\n", static_cast<long long>(ms), lines);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    startup::prepareApplication(app);
    // No question ever waits for a user: the journal's records of the changed
    // big note would be offered whenever the windows are made anew.
    const dialogs::DialogScript nobodyAnswers;

    // The program's windows as start-up makes them, started in an empty folder.
    const fs::path home = fs::current_path();
    enter(benchdata::scratch("gui"));
    windows = std::make_unique<startup::Windows>();
    windows->start();

    int result = 0;
    if (argc == 4 && std::strcmp(argv[1], "--load-once") == 0) {
        // Both kinds run with the program's windows made, so that the peak
        // memory differs only by what opening the note costs.
        const bool limit = std::strcmp(argv[3], "limit") == 0;
        if (limit)
            limitEditor = std::make_unique<LimitEditorWindow>();
        result = loadOnce(std::strtoull(argv[2], nullptr, 10), limit);
        // Leave at once: only the opening is measured, not the teardown.
        std::fflush(stdout);
        std::_Exit(result);
    }

    limitList = std::make_unique<LimitListWindow>();
    limitEditor = std::make_unique<LimitEditorWindow>();
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    limitEditor.reset();
    limitList.reset();
    windows.reset();
    fs::current_path(home);
    return checks::anyFailed() ? 1 : result;
}
