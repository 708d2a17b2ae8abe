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
//                                 it in, the longest the window was busy
//   bench_search keys <rounds>    the search field's typing script with the
//                                 note index filled: each key until the name
//                                 matches are painted, and until the whole
//                                 answer is; the index's memory
//   bench_search cold <word>      the first search, index cold: from the word
//                                 typed until the whole answer is painted
#include "benchlimits.h"
#include "paintwatch.h"

#include "changewatcher.h"
#include "dialogs.h"
#include "notesearch.h"
#include "notestore.h"
#include "notetext.h"
#include "startup.h"
#include "unit1.h"
#include "unit3.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

constexpr int waitLimit = 600'000; // ms: a benchmark that hangs ends as a failure

// The search field's typing script: words typed key by key and taken back,
// from one that matches a tenth of the names to one that matches none.
const char* const typedQueries[] = {"vakantie", "notitie 0042", "ideeen", "map 07 archief", "zzz"};

QListView* list()
{
    return Form1->findChild<QListView*>(QStringLiteral("ListBox1"));
}

QLineEdit* searchField()
{
    return Form1->findChild<QLineEdit*>(QStringLiteral("Edit1"));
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

// Whether the list has changed since it was last painted.
class ListChanges : public QObject {
public:
    explicit ListChanges(PaintWatch& paints)
        : paints(paints)
    {
        QAbstractItemModel* model = list()->model();
        const auto changed = [this] { changedAt = this->paints.paints(); };
        connect(model, &QAbstractItemModel::modelReset, this, changed);
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    }
    // Handles events until the last change has been painted.
    bool waitUntilPainted()
    {
        return waitFor([this] { return changedAt < 0 || paints.paints() > changedAt; });
    }
    void forget() { changedAt = -1; }

private:
    PaintWatch& paints;
    int changedAt = -1; // the paints seen when the list last changed; -1: no change
};

// A key pressed where the focus is, as a keyboard gives it.
void press(int code, const QString& text = QString())
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Form1;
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

// ------------------------------------------------------------------ save

int saves(startup::Windows& windows, int samples)
{
    const QAbstractItemModel* model = list()->model();
    if (model->rowCount() < 2)
        return 1;
    const dialogs::DialogScript quiet; // the "saved" message is recorded, not shown
    Form1->ListBox1Click(model->index(model->rowCount() / 2, 0)); // a note as a user opens it
    auto* editor = Form3->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    const std::string file = unit1::selectedFile;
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
                Form3->SaveNow();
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
                return 1;
            (saved ? busyAfterSave : busyAfterOther).push_back(busy.takeLongest());
        }
    }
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
        bytes += notestore::sizeFound(catalog.prefix(), catalog.foundPath(id)).value_or(0) +
                 catalog.displayName(id).size();
    return bytes;
}

int keys(startup::Windows& windows, int rounds)
{
    PaintWatch paints(list()->viewport());
    ListChanges changes(paints);
    const long before = residentKiB();
    QElapsedTimer opening;
    opening.start();
    Form1->findChild<QAction*>(QStringLiteral("MenuItem7"))->trigger();
    press(Qt::Key_unknown, QStringLiteral("a")); // names folded, the index begins to fill
    const double firstKey = msSince(opening);
    const NoteSearch& search = Form1->search();
    qint64 indexBytes = 0;
    QObject::connect(&search, &NoteSearch::indexFilled, [&](qint64 bytes) { indexBytes = bytes; });
    if (!waitFor([&] { return indexBytes > 0 && search.answered(); }))
        return 1;
    const double filled = msSince(opening);
    const long after = residentKiB();
    press(Qt::Key_Escape);
    if (!changes.waitUntilPainted())
        return 1;

    std::vector<double> names, answers;
    for (int round = 0; round < rounds; ++round) {
        for (const char* query : typedQueries) {
            const QString typed = QString::fromUtf8(query);
            std::vector<QChar> keysTyped(typed.begin(), typed.end());
            for (int k = 0; k < 2 * int(keysTyped.size()); ++k) {
                changes.forget();
                QElapsedTimer clock;
                clock.start();
                if (k < int(keysTyped.size()))
                    press(Qt::Key_unknown, QString(keysTyped[std::size_t(k)]));
                else
                    press(Qt::Key_Backspace);
                if (!changes.waitUntilPainted())
                    return 1;
                names.push_back(msSince(clock));
                if (!waitFor([&] { return search.answered(); }) || !changes.waitUntilPainted())
                    return 1;
                answers.push_back(msSince(clock));
            }
        }
    }
    std::printf("{\n");
    printSamples("names", names);
    printSamples("answers", answers);
    std::printf("  \"first_key\": %.3f,\n  \"filled\": %.3f,\n", firstKey, filled);
    std::printf("  \"index_bytes\": %lld,\n  \"resident_growth\": %lld,\n", static_cast<long long>(indexBytes),
                static_cast<long long>(after - before) * 1024);
    std::printf("  \"own_bytes\": %llu,\n", static_cast<unsigned long long>(textAndNames(windows.changes().notes())));
    std::printf("  \"notes\": %zu\n}\n", windows.changes().notes().size());
    return 0;
}

// ------------------------------------------------------------------ cold

int cold(const QString& word)
{
    PaintWatch paints(list()->viewport());
    ListChanges changes(paints);
    QElapsedTimer clock;
    clock.start();
    Form1->findChild<QAction*>(QStringLiteral("MenuItem7"))->trigger();
    searchField()->setText(word); // pasted: one search
    if (!waitFor([] { return Form1->search().answered(); }) || !changes.waitUntilPainted())
        return 1;
    std::printf("{\n  \"ms\": %.3f,\n  \"found\": %d\n}\n", msSince(clock), list()->model()->rowCount());
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    startup::prepareApplication(app);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s save <samples> | keys <rounds> | cold <word>\n", argv[0]);
        return 2;
    }
    startup::Windows windows;
    windows.start();
    PaintWatch shown(list()->viewport());
    Form1->activateWindow(); // typing goes where the focus is, as on a desktop
    if (!shown.waitForPaint(0, waitLimit) || !waitFor([] { return Form1->isActiveWindow(); }))
        return 1;
    int result = 2;
    if (std::strcmp(argv[1], "save") == 0)
        result = saves(windows, std::atoi(argv[2]));
    else if (std::strcmp(argv[1], "keys") == 0)
        result = keys(windows, std::atoi(argv[2]));
    else if (std::strcmp(argv[1], "cold") == 0)
        result = cold(QString::fromUtf8(argv[2]));
    // Leave at once: the teardown of a million entries is not what is measured.
    std::fflush(stdout);
    std::_Exit(result);
}
