// The program's windows over one tree of notes (the working folder), for what
// must stay instant with a million notes: a save while the list shows every
// note, each keystroke in the search field, and the first search with the
// note index cold. Prints one JSON object with the samples in milliseconds;
// run-bench.py takes the medians and puts them next to their limits.
//
//   bench_search save <samples>   a note saved by the note window (Ctrl+S),
//                                 next to the limit's durable save of the same
//                                 bytes in the same folder, interleaved; and
//                                 after each write, until the list has taken
//                                 it in, the longest the window was busy. Both
//                                 files must hold the bytes written last
//   bench_search keys <rounds> <answers>
//                                 the search field's typing script with the
//                                 note index filled: each key until the name
//                                 matches are painted, and until the whole
//                                 answer is; each list must be the one the
//                                 file <answers> (bench_search_limit answers)
//                                 gives for the field's text. The index's memory
//   bench_search cold <word>      the first search, index cold: from the word
//                                 typed until the whole answer is painted;
//                                 prints the files found, which the driver
//                                 compares with bench_search_limit's
//
// A check that fails says why on standard error and ends the run with exit
// status 1, before any JSON is printed.
#include "benchdata.h"
#include "benchlimits.h"
#include "paintwatch.h"
#include "typingscript.h"

#include "app/startup.h"
#include "list/changewatcher.h"
#include "list/notelistmodel.h"
#include "search/notesearch.h"
#include "store/notestore.h"
#include "text/notetext.h"
#include "windows/dialogs.h"
#include "windows/mainwindow.h"
#include "windows/notewindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

constexpr int waitLimit = 600'000; // ms: a benchmark that hangs ends as a failure

// The program's main window, once made.
MainWindow* mainWindow = nullptr;

QListView* list()
{
    return mainWindow->findChild<QListView*>(QStringLiteral("noteList"));
}

const NoteListModel& listModel()
{
    return *static_cast<const NoteListModel*>(list()->model());
}

// Says why a check failed; the run then ends with status 1.
int failed(const std::string& why)
{
    std::fprintf(stderr, "check failed: %s\n", why.c_str());
    return 1;
}

QLineEdit* searchField()
{
    return mainWindow->findChild<QLineEdit*>(QStringLiteral("searchField"));
}

double msSince(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Handles events until `done`, sleeping between them as the program's own
// event loop does (spinning would take a core from the threads at work).
bool waitFor(const std::function<bool()>& done)
{
    QTimer wakeUp; // a wait never sleeps longer than this, whatever comes
    wakeUp.start(5);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > waitLimit)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The longest stretch the window could not react: a timer due every
// millisecond, and the longest gap between its runs, less that millisecond.
class BusyStretch : public QObject {
public:
    BusyStretch()
    {
        beat.setTimerType(Qt::PreciseTimer);
        connect(&beat, &QTimer::timeout, this, [this] {
            if (sinceBeat.isValid())
                longest = std::max(longest, msSince(sinceBeat) - beatInterval);
            sinceBeat.start();
        });
        beat.start(beatInterval);
    }
    // The longest since the last call; what runs now is not counted.
    double takeLongest()
    {
        sinceBeat.invalidate();
        return std::exchange(longest, 0.0);
    }

private:
    static constexpr int beatInterval = 1; // ms
    QTimer beat;
    QElapsedTimer sinceBeat;
    double longest = 0;
};

// What the list showed at its paints since the last forget(): whether it
// changed, whether its last change has been painted, and the row counts it
// was painted with after a change.
class ListWatch : public QObject {
public:
    ListWatch()
        : model(list()->model())
        , viewport(list()->viewport())
    {
        const auto changed = [this] {
            changes = true;
            lastPainted = false;
        };
        connect(model, &QAbstractItemModel::modelReset, this, changed);
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        viewport->installEventFilter(this);
    }
    void forget()
    {
        changes = lastPainted = false;
        paintedRows.clear();
    }
    // Whether the list's last change (if any) has been painted.
    bool settled() const { return !changes || lastPainted; }
    // Whether the list has been painted with this many rows after a change,
    // or shows them unchanged.
    bool shown(int rows) const
    {
        return changes ? std::find(paintedRows.begin(), paintedRows.end(), rows) != paintedRows.end()
                       : model->rowCount() == rows;
    }
    // Handles events until the last change has been painted.
    bool waitUntilPainted()
    {
        return waitFor([this] { return settled(); });
    }

protected:
    // A paint is counted as it starts; it is over when its event has been
    // handled, which is when waitFor looks.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == viewport && event->type() == QEvent::Paint && changes) {
            lastPainted = true;
            paintedRows.push_back(model->rowCount());
        }
        return QObject::eventFilter(object, event);
    }

private:
    QAbstractItemModel* model;
    QWidget* viewport;
    bool changes = false;
    bool lastPainted = false;
    std::vector<int> paintedRows;
};

// A key pressed where the focus is, as a keyboard gives it.
void press(int code, const QString& text = QString())
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : mainWindow;
    QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier, text);
    QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QApplication::sendEvent(target, &up);
}

void printSamples(const char* name, const std::vector<double>& samples)
{
    std::printf("  \"%s\": [", name);
    for (std::size_t i = 0; i < samples.size(); ++i)
        std::printf("%s%.3f", i ? ", " : "", samples[i]);
    std::printf("],\n");
}

long residentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Whether the list shows every note the limit's walk of the data folder
// finds, in the reverse of its order.
bool listShowsTheFolder()
{
    const std::vector<std::string> names = limits::walkNames("data");
    const QAbstractItemModel* model = list()->model();
    if (model->rowCount() != static_cast<int>(names.size()))
        return false;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString().toStdString() != names[names.size() - 1 - std::size_t(row)])
            return false;
    return true;
}

// ------------------------------------------------------------------ save

int saves(startup::Windows& windows, int samples)
{
    const QAbstractItemModel* model = list()->model();
    if (model->rowCount() < 2)
        return 1;
    const dialogs::DialogScript quiet; // the "saved" message is recorded, not shown
    const int row = model->rowCount() / 2;
    mainWindow->openNote(model->index(row, 0)); // a note as a user opens it
    auto* editor = windows.noteWindow().findChild<QPlainTextEdit*>(QStringLiteral("textEdit"));
    const std::string file = windows.changes().notes().foundPath(listModel().noteAt(row));
    const std::string folder = file.substr(0, file.find_last_of('/'));
    const QString original = editor->toPlainText();
    const auto settled = [&] { return !windows.changes().listingInBackground(); };
    std::vector<double> program, limit, busyAfterSave, busyAfterOther;
    BusyStretch busy;
    for (int i = 0; i < samples; ++i) {
        const QString text = original + QStringLiteral("regel %1\n").arg(i);
        editor->setPlainText(text);
        QCoreApplication::processEvents(); // the edit is on screen before the clock starts
        const std::string bytes = notetext::fromEditor(text);
        for (int turn = 0; turn < 2; ++turn) {
            const bool saved = (i + turn) % 2 == 0;
            QElapsedTimer clock;
            clock.start();
            if (saved) {
                windows.noteWindow().save();
                QCoreApplication::processEvents(); // and what the window has to show after it
                program.push_back(msSince(clock));
            } else {
                limits::durableWrite(folder, "limiet.txt", bytes);
                limit.push_back(msSince(clock));
            }
            // A large folder listed again in the background is done before
            // the next save is timed; what the watcher hears of the saves too.
            busy.takeLongest();
            QElapsedTimer quietTime;
            quietTime.start();
            if (!waitFor([&] { return settled() && quietTime.elapsed() > 400; }))
                return failed("the list did not settle after a write");
            (saved ? busyAfterSave : busyAfterOther).push_back(busy.takeLongest());
            // Both write the same bytes: the note saved, the limit's file.
            const std::string written = saved ? file : folder + "/limiet.txt";
            if (benchdata::readFile(written) != bytes)
                return failed(written + " does not hold the bytes written (" +
                              (saved ? "the program's save" : "the limit's write") + ")");
        }
    }
    // Every write was taken in: the list shows what a walk of the folder finds.
    if (!listShowsTheFolder())
        return failed("after the saves the list differs from a walk of the data folder");
    std::printf("{\n");
    printSamples("program", program);
    printSamples("limit", limit);
    printSamples("busy_after_save", busyAfterSave);
    printSamples("busy_after_other", busyAfterOther);
    std::printf("  \"notes\": %d\n}\n", model->rowCount());
    return 0;
}

// ------------------------------------------------------------------ keys

// The sum of the notes' own sizes and their names, what the index keeps.
std::uint64_t textAndNames(const NoteCatalog& catalog)
{
    std::uint64_t bytes = 0;
    for (const NoteCatalog::NoteId id : catalog.searchOrder())
        bytes += notestore::size(catalog.prefix(), notestore::FoundPath(catalog.foundPath(id))).value_or(0) +
                 catalog.displayName(id).size();
    return bytes;
}

// What the list must show for one text in the search field: the name
// matches, and the whole answer (texts included), each as a count and a
// fingerprint of the names in the list's order.
struct Expected {
    int count = 0;
    std::uint64_t fingerprint = 0;
};
struct Answer {
    Expected names, whole;
};

// The answers bench_search_limit computed for the typing script, by the
// field's text.
std::map<QString, Answer> readAnswers(const QString& path)
{
    std::map<QString, Answer> answers;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return answers;
    const QJsonObject all =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("answers")).toObject();
    const auto expected = [](const QJsonValue& value) {
        const QJsonArray pair = value.toArray();
        return Expected{pair.at(0).toInt(-1), pair.at(1).toString().toULongLong(nullptr, 16)};
    };
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject one = it.value().toObject();
        answers[it.key()] = {expected(one.value(QStringLiteral("names"))),
                             expected(one.value(QStringLiteral("whole")))};
    }
    return answers;
}

// The display names of these notes, in this order, as the list shows them.
limits::ListFingerprint fingerprintOf(const NoteCatalog& catalog, const std::vector<NoteCatalog::NoteId>& ids)
{
    limits::ListFingerprint list;
    for (const NoteCatalog::NoteId id : ids)
        list.add(catalog.displayName(id));
    return list;
}

// The notes the list shows now, in its order.
void takeRows(std::vector<NoteCatalog::NoteId>& ids)
{
    const NoteListModel& model = listModel();
    ids.clear();
    for (int row = 0; row < model.rowCount(); ++row)
        ids.push_back(model.noteAt(row));
}

bool matches(const limits::ListFingerprint& list, const Expected& expected)
{
    return static_cast<int>(list.count()) == expected.count && list.value() == expected.fingerprint;
}

// Whether the list model's rows show exactly the catalog's display names
// of its note ids (what the checks below fingerprint).
bool rowsShowTheirNames(const NoteCatalog& catalog)
{
    const NoteListModel& model = listModel();
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row, 0).data().toString().toStdString() != catalog.displayName(model.noteAt(row)))
            return false;
    return true;
}

int keys(startup::Windows& windows, int rounds, const QString& answersFile)
{
    const std::map<QString, Answer> answers = readAnswers(answersFile);
    const std::vector<std::string> script = typingscript::fieldTexts();
    for (const std::string& text : script)
        if (!answers.contains(QString::fromStdString(text)))
            return failed("no expected answer for \"" + text + "\" in " + answersFile.toStdString());
    const NoteCatalog& catalog = windows.changes().notes();
    if (!rowsShowTheirNames(catalog))
        return failed("the list's rows do not show their notes' display names");

    ListWatch changes;
    const long before = residentKiB();
    auto busy = std::make_unique<BusyStretch>();
    QElapsedTimer opening;
    opening.start();
    mainWindow->findChild<QAction*>(QStringLiteral("actionSearch"))->trigger();
    press(Qt::Key_unknown, QStringLiteral("a")); // names folded, the index begins to fill
    const double firstKey = msSince(opening);
    // After the key, until its names' matches change the list: what the
    // window does meanwhile for the first reading (the matching is not counted).
    busy->takeLongest();
    double untilNames = -1;
    const QMetaObject::Connection firstNames = QObject::connect(list()->model(), &QAbstractItemModel::modelReset, [&] {
        if (untilNames < 0)
            untilNames = busy->takeLongest();
    });
    const NoteSearch& search = mainWindow->search();
    qint64 indexBytes = 0;
    QObject::connect(&search, &NoteSearch::indexFilled, [&](qint64 bytes) { indexBytes = bytes; });
    if (!waitFor([&] { return indexBytes > 0 && search.answered(); }))
        return failed("the index was not filled");
    QObject::disconnect(firstNames);
    busy.reset(); // its timer would slow the keys below
    if (untilNames < 0)
        return failed("the first key's names' matches never changed the list");
    const double filled = msSince(opening);
    const long after = residentKiB();
    press(Qt::Key_Escape);
    if (!changes.waitUntilPainted())
        return failed("the whole list was not painted after Escape");

    // Kept from key to key: the names' list is taken before the wait for the
    // whole answer goes on, and checked once that is painted.
    std::vector<NoteCatalog::NoteId> namesShown, wholeShown;
    namesShown.reserve(catalog.size());
    wholeShown.reserve(catalog.size());
    std::vector<double> names, answered;
    int namesChecked = 0; // keys whose names' list was on show on its own, and checked
    double longestTaking = 0; // ms: taking that list, which the whole answer's time includes
    for (int round = 0; round < rounds; ++round) {
        QString typed;
        for (const std::string& text : script) {
            const QString field = QString::fromStdString(text);
            const Answer& expected = answers.at(field);
            changes.forget();
            QElapsedTimer clock;
            clock.start();
            if (field.size() > typed.size())
                press(Qt::Key_unknown, field.right(1));
            else
                press(Qt::Key_Backspace);
            typed = field;
            // The names' matches painted; or the whole answer, when it came
            // first (then its check below is the names' check too).
            const auto answerPainted = [&] { return search.answered() && changes.settled(); };
            if (!waitFor([&] { return changes.shown(expected.names.count) || answerPainted(); }))
                return failed("\"" + text + "\": the list was never painted with the names' matches");
            names.push_back(msSince(clock));
            const bool namesOnShow = !search.answered() && listModel().rowCount() == expected.names.count;
            if (namesOnShow) {
                QElapsedTimer taking;
                taking.start();
                takeRows(namesShown);
                longestTaking = std::max(longestTaking, msSince(taking));
            }
            if (!waitFor(answerPainted))
                return failed("\"" + text + "\": the whole answer was never painted");
            answered.push_back(msSince(clock));
            takeRows(wholeShown);
            if (namesOnShow && !matches(fingerprintOf(catalog, namesShown), expected.names))
                return failed("\"" + text + "\": the names' matches shown differ from the expected ones");
            namesChecked += namesOnShow;
            if (!matches(fingerprintOf(catalog, wholeShown), expected.whole))
                return failed("\"" + text + "\": the whole answer shown differs from the expected one (" +
                              std::to_string(wholeShown.size()) + " notes, " + std::to_string(expected.whole.count) +
                              " expected)");
        }
    }
    std::printf("{\n");
    printSamples("names", names);
    printSamples("answers", answered);
    std::printf("  \"names_checked\": %d,\n  \"names_taken_longest\": %.3f,\n", namesChecked, longestTaking);
    std::printf("  \"first_key\": %.3f,\n  \"first_key_after\": %.3f,\n  \"filled\": %.3f,\n", firstKey, untilNames,
                filled);
    std::printf("  \"index_bytes\": %lld,\n  \"resident_growth\": %lld,\n", static_cast<long long>(indexBytes),
                static_cast<long long>(after - before) * 1024);
    std::printf("  \"own_bytes\": %llu,\n", static_cast<unsigned long long>(textAndNames(catalog)));
    std::printf("  \"notes\": %zu\n}\n", catalog.size());
    return 0;
}

// ------------------------------------------------------------------ cold

int cold(startup::Windows& windows, const QString& word)
{
    ListWatch changes;
    QElapsedTimer clock;
    clock.start();
    mainWindow->findChild<QAction*>(QStringLiteral("actionSearch"))->trigger();
    searchField()->setText(word); // pasted: one search
    if (!waitFor([] { return mainWindow->search().answered(); }) || !changes.waitUntilPainted())
        return failed("the first search's answer was never painted");
    const double ms = msSince(clock);
    // The files found, for the driver to compare with the limit's.
    const NoteListModel& model = listModel();
    std::printf("{\n  \"ms\": %.3f,\n  \"found\": %d,\n  \"files\": [", ms, model.rowCount());
    for (int row = 0; row < model.rowCount(); ++row)
        std::printf("%s\n    %s", row ? "," : "",
                    benchdata::jsonString(windows.changes().notes().foundPath(model.noteAt(row))).c_str());
    std::printf("\n  ]\n}\n");
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    startup::prepareApplication(app);
    const bool keysRun = argc == 4 && std::strcmp(argv[1], "keys") == 0;
    if (argc != 3 && !keysRun) {
        std::fprintf(stderr, "usage: %s save <samples> | keys <rounds> <answers> | cold <word>\n", argv[0]);
        return 2;
    }
    startup::Windows windows;
    mainWindow = &windows.mainWindow();
    windows.start();
    PaintWatch shown(list()->viewport());
    mainWindow->activateWindow(); // typing goes where the focus is, as on a desktop
    if (!shown.waitForPaint(0, waitLimit) || !waitFor([] { return mainWindow->isActiveWindow(); }))
        return 1;
    int result = 2;
    if (std::strcmp(argv[1], "save") == 0)
        result = saves(windows, std::atoi(argv[2]));
    else if (keysRun)
        result = keys(windows, std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    else if (std::strcmp(argv[1], "cold") == 0)
        result = cold(windows, QString::fromUtf8(argv[2]));
    // Leave at once: the teardown of a million entries is not what is measured.
    std::fflush(stdout);
    std::_Exit(result);
}
