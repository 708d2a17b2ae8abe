// The program's windows while another program changes the notes in a storm
// (bench_storm_maker): the list shows every note of the storm's tree, the
// search field is open on a query and the note window holds a note. Prints
// one JSON object; run-bench.py puts its figures next to their limits and
// compares the list and the answer with bench_storm_limit's.
//
//   bench_storm run <storm> <round> <query> <maker>
//       one storm of bench_storm_maker. From the storm's start until the list
//       and the search answer took in its last change: every gap between the
//       runs of a timer due every millisecond, less that millisecond. Keys
//       typed meanwhile, by turns into the note and into the search field (a
//       character, then Backspace), each until the widget it changes has been
//       painted. Once nothing changed for a while: how long after the storm's
//       end the last change came, the memory before and after, the
//       search answer shown and, with the search closed, the whole list
//   bench_storm fresh <query>
//       the same start (the note open, the query answered), then the
//       memory: a fresh start on the folder a storm left
#include "benchdata.h"
#include "benchlimits.h"
#include "paintwatch.h"
#include "stormplan.h"

#include "app/startup.h"
#include "list/changewatcher.h"
#include "list/notelistmodel.h"
#include "search/notesearch.h"
#include "windows/dialogs.h"
#include "windows/mainwindow.h"
#include "windows/notewindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int waitLimit = 600'000; // ms: a benchmark that hangs ends as a failure
// Nothing changed for this long after the storm: the program is taken to
// have settled, and the checks decide whether it is exact.
constexpr long long quietNs = 1'500'000'000;
constexpr long long keyIntervalNs = 40'000'000; // between two keys typed

MainWindow* mainWindow = nullptr;

long long monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double msBetween(long long from, long long to)
{
    return static_cast<double>(to - from) / 1e6;
}

int failed(const std::string& why)
{
    std::fprintf(stderr, "check failed: %s\n", why.c_str());
    return 1;
}

// The memory the program holds: what the C library handed out and was not
// given back, counted by the library itself. What it keeps of freed memory
// (its free lists, pieces of pages between blocks in use) is not counted:
// that varies by some megabytes from one start to the next.
long heapInUseKiB()
{
    const struct mallinfo2 heap = ::mallinfo2();
    return static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
}

// The program's own resident memory: its anonymous pages (heap, stacks),
// without the pages of the libraries it runs, which grow with every code
// path taken (typing, painting) whatever the notes are.
long residentKiB()
{
    long kib = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "RssAnon: %ld kB", &kib) == 1)
                break;
        std::fclose(status);
    }
    return kib;
}

QListView* list()
{
    return mainWindow->findChild<QListView*>(QStringLiteral("noteList"));
}

const NoteListModel& listModel()
{
    return *static_cast<const NoteListModel*>(list()->model());
}

QLineEdit* searchField()
{
    return mainWindow->findChild<QLineEdit*>(QStringLiteral("searchField"));
}

// Handles events until `done`, sleeping between them as the program's own
// event loop does; `afterEvents` runs each time events were handled.
bool waitFor(const std::function<bool()>& done, const std::function<void()>& afterEvents = {})
{
    QTimer wakeUp;
    wakeUp.start(5);
    const long long began = monotonicNs();
    while (!done()) {
        if (msBetween(began, monotonicNs()) > waitLimit)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (afterEvents)
            afterEvents();
    }
    return true;
}

// Every gap between the runs of a timer due every millisecond, less that
// millisecond, with the moment it ended.
class Gaps : public QObject {
public:
    struct Gap {
        long long endedNs;
        double ms;
    };
    Gaps()
    {
        beat.setTimerType(Qt::PreciseTimer);
        connect(&beat, &QTimer::timeout, this, [this] {
            const long long now = monotonicNs();
            if (last != 0)
                gaps.push_back({now, msBetween(last, now) - 1.0});
            last = now;
        });
        beat.start(1);
    }
    // The gaps that ended within [from, to].
    std::vector<double> between(long long from, long long to) const
    {
        std::vector<double> within;
        for (const Gap& gap : gaps)
            if (gap.endedNs >= from && gap.endedNs <= to)
                within.push_back(gap.ms);
        return within;
    }

private:
    QTimer beat;
    long long last = 0;
    std::vector<Gap> gaps;
};

// When the notes, the list or the search answer last changed.
class LastChange : public QObject {
public:
    LastChange(ChangeWatcher& changes, const NoteSearch& search)
    {
        const auto changed = [this] { at = monotonicNs(); };
        const QAbstractItemModel* model = list()->model();
        connect(model, &QAbstractItemModel::modelReset, this, changed);
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(&changes, &ChangeWatcher::notesChanged, this, changed);
        connect(&search, &NoteSearch::queryAnswered, this, changed);
    }
    long long at = 0;
};

// Keys typed while the storm goes on, each timed from its press until what
// it changed has been painted: by turns a letter into the open note (its
// text box painted) and a key into the search field (a character, the next
// time Backspace; the field painted, and the list too where its rows
// changed meanwhile).
class Typist : public QObject {
public:
    Typist(QPlainTextEdit* editor, QLineEdit* field)
        : editor(editor)
        , field(field)
        , editorPaints(editor->viewport())
        , fieldPaints(field)
        , listPaints(list()->viewport())
    {
        const auto rowsChanged = [this] { listChanged = true; };
        const QAbstractItemModel* model = list()->model();
        connect(model, &QAbstractItemModel::modelReset, this, rowsChanged);
        connect(model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    }

    // Types the next key when it is time, and notes a key painted. Keys go
    // to the search field only while `searchToo` (or to take one back).
    void step(bool searchToo)
    {
        const long long now = monotonicNs();
        if (pending != Target::None) {
            if (!painted())
                return;
            (pending == Target::Note ? noteKeys : searchKeys).push_back(msBetween(pressed, now));
            pending = Target::None;
            lastDone = now;
            return;
        }
        if (now - lastDone < keyIntervalNs)
            return;
        const bool intoSearch = owedBackspace || (searchToo && nextIsSearch);
        nextIsSearch = !nextIsSearch;
        intoSearch ? typeIntoSearch() : typeIntoNote();
    }
    // Whether no key waits for its paint and the query is as it was.
    bool idle() const { return pending == Target::None && !owedBackspace; }

    std::vector<double> noteKeys, searchKeys;

private:
    enum class Target { None, Note, Search };

    bool painted() const
    {
        if (pending == Target::Note)
            return editorPaints.paints() > paintsBefore;
        return fieldPaints.paints() > fieldBefore && (!listChanged || listPaints.paints() > paintsBefore);
    }
    void press(QWidget* target, int code, const QString& text)
    {
        pressed = monotonicNs();
        QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier, text);
        QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(target, &down);
        QApplication::sendEvent(target, &up);
    }
    void typeIntoNote()
    {
        pending = Target::Note;
        paintsBefore = editorPaints.paints();
        press(editor, Qt::Key_A, QStringLiteral("a"));
    }
    void typeIntoSearch()
    {
        pending = Target::Search;
        paintsBefore = listPaints.paints();
        fieldBefore = fieldPaints.paints();
        listChanged = false;
        if (owedBackspace)
            press(field, Qt::Key_Backspace, QString());
        else
            press(field, Qt::Key_2, QStringLiteral("2"));
        owedBackspace = !owedBackspace;
    }

    QPlainTextEdit* editor;
    QLineEdit* field;
    PaintWatch editorPaints, fieldPaints, listPaints;
    Target pending = Target::None;
    int paintsBefore = 0, fieldBefore = 0;
    bool listChanged = false;
    bool owedBackspace = false;
    bool nextIsSearch = false;
    long long pressed = 0, lastDone = 0;
};

// The storm's program, started in the background; its end is seen from a
// thread of its own, the moment it exits.
class Maker {
public:
    Maker(const std::string& program, const std::string& storm, const std::string& round, const std::string& output)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> args{program, storm, round};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (started)
            waiter = std::thread([this, pid] {
                int status = 0;
                ::waitpid(pid, &status, 0);
                succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                done = true;
            });
    }
    ~Maker()
    {
        if (waiter.joinable())
            waiter.join();
    }
    bool started = false;
    std::atomic<bool> done{false};
    std::atomic<bool> succeeded{false};

private:
    std::thread waiter;
};

// What the list shows, as the checks compare it: the display names in
// order, counted and fingerprinted, and the files they are.
struct Shown {
    limits::ListFingerprint names;
    std::vector<std::string> files;
};

Shown shownNow(const NoteCatalog& catalog)
{
    Shown shown;
    const NoteListModel& model = listModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        shown.names.add(model.index(row, 0).data().toString().toStdString());
        shown.files.push_back(catalog.foundPath(model.noteAt(row)));
    }
    return shown;
}

void printShown(const char* field, const Shown& shown, bool withFiles)
{
    std::printf("  \"%s\": {\"count\": %zu, \"fingerprint\": \"%016llx\"", field, shown.names.count(),
                static_cast<unsigned long long>(shown.names.value()));
    if (withFiles) {
        std::printf(", \"files\": [");
        for (std::size_t i = 0; i < shown.files.size(); ++i)
            std::printf("%s\n    %s", i ? "," : "", benchdata::jsonString(shown.files[i]).c_str());
        std::printf("]");
    }
    std::printf("}");
}

void printSamples(const char* name, const std::vector<double>& samples)
{
    std::printf("  \"%s\": [", name);
    for (std::size_t i = 0; i < samples.size(); ++i)
        std::printf("%s%.3f", i ? ", " : "", samples[i]);
    std::printf("],\n");
}

double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), samples.end());
    return samples[samples.size() / 2];
}

QTimer* folderSettleTimer(ChangeWatcher& changes)
{
    return changes.findChild<QTimer*>(QStringLiteral("folderSettleTimer"));
}

// Whether the program has nothing left to do that it knows of.
bool atRest(ChangeWatcher& changes)
{
    return !changes.listingInBackground() && !folderSettleTimer(changes)->isActive() && changes.watching() &&
           mainWindow->search().answered();
}

// The start every run shares: the open note in the note window, the query
// in the search field, the texts read and the answer shown, every listing
// back. Returns the note window's text box, or nothing.
QPlainTextEdit* openNoteAndSearch(startup::Windows& windows, const QString& query)
{
    const NoteListModel& model = listModel();
    int row = 0;
    while (row < model.rowCount() && model.index(row, 0).data().toString() != QLatin1String(stormplan::openNote))
        ++row;
    if (row == model.rowCount())
        return nullptr;
    mainWindow->openNote(model.index(row, 0));
    auto* editor = windows.noteWindow().findChild<QPlainTextEdit*>(QStringLiteral("textEdit"));
    mainWindow->findChild<QAction*>(QStringLiteral("actionSearch"))->trigger();
    bool filled = false;
    QObject::connect(&mainWindow->search(), &NoteSearch::indexFilled, [&] { filled = true; });
    searchField()->setText(query); // pasted: one search
    PaintWatch paints(list()->viewport());
    if (!waitFor([&] { return filled && atRest(windows.changes()); }) || !paints.paintNow())
        return nullptr;
    // As quiet as the program is after a storm when its memory is measured.
    const long long rest = monotonicNs() + quietNs;
    if (!waitFor([&] { return monotonicNs() > rest && atRest(windows.changes()); }))
        return nullptr;
    return editor;
}

int fresh(startup::Windows& windows, const QString& query)
{
    if (!openNoteAndSearch(windows, query))
        return failed("the start with the note open and the query answered did not settle");
    std::printf("{\n  \"heap_kib\": %ld,\n  \"resident_kib\": %ld\n}\n", heapInUseKiB(), residentKiB());
    return 0;
}

int run(startup::Windows& windows, const std::string& storm, const std::string& round, const QString& query,
        const std::string& maker)
{
    QPlainTextEdit* editor = openNoteAndSearch(windows, query);
    if (!editor)
        return failed("the start with the note open and the query answered did not settle");
    const long heapBefore = heapInUseKiB(), before = residentKiB();
    const dialogs::DialogScript quiet;

    Gaps gaps;
    LastChange lastChange(windows.changes(), mainWindow->search());
    Typist typist(editor, searchField());
    const std::string report = "storm-maker.json";
    Maker making(maker, storm, round, report);
    if (!making.started)
        return failed("the storm's program did not start");
    const auto settled = [&] {
        return making.done && typist.idle() && atRest(windows.changes()) &&
               monotonicNs() - std::max(lastChange.at, 0ll) > quietNs;
    };
    if (!waitFor(settled, [&] { typist.step(!making.done); }))
        return failed("the program did not settle after the storm");
    if (!making.succeeded)
        return failed("the storm's program failed");
    const long heapAfter = heapInUseKiB(), after = residentKiB();

    QFile made(QString::fromStdString(report));
    if (!made.open(QIODevice::ReadOnly))
        return failed("the storm's program left no report");
    const QJsonObject times = QJsonDocument::fromJson(made.readAll()).object();
    const auto began = static_cast<long long>(times.value(QStringLiteral("began")).toDouble());
    const auto ended = static_cast<long long>(times.value(QStringLiteral("ended")).toDouble());
    const long long exact = std::max(lastChange.at, ended);
    const std::vector<double> busy = gaps.between(began, exact);

    const NoteCatalog& catalog = windows.changes().notes();
    const Shown answer = shownNow(catalog);
    // Escape in the main window: the note window has the keyboard, and
    // Escape there would close it.
    mainWindow->activateWindow();
    if (!waitFor([] { return mainWindow->isActiveWindow(); }))
        return failed("the main window did not become active");
    PaintWatch paints(list()->viewport());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(searchField(), &escape);
    if (searchField()->isVisible() || !paints.paintNow())
        return failed("Escape did not close the search, or the whole list was not painted after it");
    const Shown whole = shownNow(catalog);

    std::printf("{\n  \"storm\": \"%s\",\n  \"changes\": %d,\n", storm.c_str(),
                times.value(QStringLiteral("changes")).toInt());
    std::printf("  \"storm_ms\": %.3f,\n  \"exact_ms\": %.3f,\n", msBetween(began, ended), msBetween(ended, exact));
    std::printf("  \"busy_median\": %.3f,\n  \"busy_longest\": %.3f,\n  \"gaps\": %zu,\n", median(busy),
                busy.empty() ? 0.0 : *std::max_element(busy.begin(), busy.end()), busy.size());
    printSamples("note_keys", typist.noteKeys);
    printSamples("search_keys", typist.searchKeys);
    std::printf("  \"heap_before_kib\": %ld,\n  \"heap_after_kib\": %ld,\n", heapBefore, heapAfter);
    std::printf("  \"resident_before_kib\": %ld,\n  \"resident_after_kib\": %ld,\n", before, after);
    printShown("answer", answer, true);
    std::printf(",\n");
    printShown("list", whole, false);
    std::printf("\n}\n");
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    startup::prepareApplication(app);
    const bool running = argc == 6 && std::strcmp(argv[1], "run") == 0;
    const bool freshStart = argc == 3 && std::strcmp(argv[1], "fresh") == 0;
    if (!running && !freshStart) {
        std::fprintf(stderr, "usage: %s run <storm> <round> <query> <maker> | fresh <query>\n", argv[0]);
        return 2;
    }
    startup::Windows windows;
    mainWindow = &windows.mainWindow();
    windows.start();
    PaintWatch shown(list()->viewport());
    mainWindow->activateWindow();
    if (!shown.waitForPaint(0, waitLimit))
        return 1;
    const int result = running ? run(windows, argv[2], argv[3], QString::fromUtf8(argv[4]), argv[5])
                               : fresh(windows, QString::fromUtf8(argv[2]));
    // Leave at once: the teardown is not what is measured.
    std::fflush(stdout);
    std::_Exit(result);
}
