// Text that is not saved yet is kept in the recovery journal, outside the data
// folder, within a second or two of typing, and goes once saved or given up;
// what an earlier run left is offered on start, one question per note; an
// orderly end keeps the text without asking anything. Records belong to the
// run that wrote them: a live run's are never offered or removed by another
// instance, and a run that is gone is taken over by one instance only.
#include "guifixture.h"
#include "messages.h"

#include "app/orderlyend.h"
#include "recovery/recoveryjournal.h"
#include "store/notestore.h"
#include "windows/mainwindow.h"
#include "windows/newnotedialog.h"
#include "windows/notewindow.h"

#include <QDir>
#include <QDirIterator>
#include <QLockFile>
#include <QProcess>
#include <QSemaphore>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

#include <csignal>
#include <cstddef>
#include <functional>
#include <memory>

using dialogs::Answer;
namespace fs = std::filesystem;

namespace {

// The journal writes within a second of typing; a test waits longer for it,
// so that a machine slowed by the sanitizers or by tests run side by side
// does not fail it.
constexpr int journalMargin = 15000;

// A second instance's start, on a thread of its own. (std::async, and
// std::latch, hang under MinGW's threads in Wine.)
class StartingThread : public QThread {
public:
    explicit StartingThread(std::function<void()> work)
        : work(std::move(work))
    {
    }

protected:
    void run() override { work(); }

private:
    std::function<void()> work;
};

const QString recoverQuestion = QStringLiteral(
    "Quillet is de vorige keer niet netjes afgesloten. Er is niet-opgeslagen tekst van \"a\" gevonden. Wilt u die "
    "terugzetten?");
const QString throwAwayQuestion = QStringLiteral("De teruggevonden tekst wordt dan weggegooid. Weet u het zeker?");

// Where the program keeps its per-user data in a window test: a folder of the
// fixture's own, so that no two tests share their recovery files.
QString programDataLocation()
{
    return GuiFixture::userDataLocation();
}

// The folder of the recovery files for the data folder `prefix`.
QString recordFolder(const std::string& prefix = notestore::dataPrefix())
{
    RecoveryJournal journal;
    journal.open(programDataLocation(), prefix);
    return journal.folder();
}

// Every recovery file in the folder.
QStringList recordsUnder(const QString& folder)
{
    QStringList records;
    QDirIterator it(folder, {QStringLiteral("*.recovery")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        records << it.next();
    return records;
}

QByteArray contentOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// A journal of an earlier run, for the same data folder, holding one entry.
void leaveFromEarlierRun(const GuiFixture& f, const RecoveryJournal::Entry& entry)
{
    Q_UNUSED(f);
    RecoveryJournal earlier;
    earlier.open(programDataLocation(), notestore::dataPrefix());
    earlier.write(earlier.recordFor("earlier:" + entry.file + entry.title), entry);
    earlier.flush();
}

RecoveryJournal::Entry noteEntry(const std::string& text, const notestore::FileState& state)
{
    return {RecoveryJournal::Entry::Kind::Note, dataFile("a.txt"), "a", text, state, {}};
}

// What the note's file holds now, as the note window would record it.
notestore::FileState stateOfNote()
{
    return notestore::read(notestore::dataPrefix(), notestore::FoundPath(dataFile("a.txt"))).state;
}

RecoveryJournal::Entry noteEntryOf(const std::string& title, const std::string& text)
{
    return {RecoveryJournal::Entry::Kind::Note, dataFile(title + ".txt"), title, text, {}, {}};
}

QString questionFor(const QString& title)
{
    return QString(recoverQuestion).replace(QStringLiteral("\"a\""), QLatin1Char('"') + title + QLatin1Char('"'));
}

std::unique_ptr<RecoveryJournal> openedJournal()
{
    auto journal = std::make_unique<RecoveryJournal>();
    journal->open(programDataLocation(), notestore::dataPrefix());
    return journal;
}

// The lock a run holds beside its records (<key>-<run>.recovery): <run>.lock.
QString lockOf(const QString& record)
{
    const QFileInfo file(record);
    const QString name = file.fileName().chopped(int(qstrlen(".recovery")));
    return file.dir().filePath(name.mid(name.indexOf(QLatin1Char('-')) + 1) + QStringLiteral(".lock"));
}

// The process id the lock file names, or 0 when there is no lock file.
qint64 ownerOf(const QString& lockFile)
{
    qint64 pid = 0;
    return QLockFile(lockFile).getLockInfo(&pid, nullptr, nullptr) ? pid : 0;
}

// The id of a process that has ended: this test program, started to list its tests.
qint64 idOfAnEndedProcess()
{
    QProcess listing;
    listing.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
    if (!listing.waitForStarted(30000))
        return 0;
    const qint64 pid = listing.processId();
    return listing.waitForFinished(60000) ? pid : 0;
}

// Leaves `lockFile` as a run that did not end in order leaves it: what a lock
// of this program holds, naming the process `pid` (and `processName`).
void leaveLockOf(const QString& lockFile, qint64 pid, const QByteArray& processName = {})
{
    QByteArray held;
    {
        QLockFile real(lockFile);
        if (real.tryLock(0))
            held = contentOf(lockFile);
    } // released: the file is gone
    QList<QByteArray> lines = held.split('\n');
    if (lines.size() < 2)
        return;
    lines[0] = QByteArray::number(pid);
    if (!processName.isEmpty())
        lines[1] = processName;
    QFile out(lockFile);
    if (out.open(QIODevice::WriteOnly))
        out.write(lines.join('\n'));
}

// Another run of the program on the same data folder, as an instance finds it on starting.
enum class OtherRun {
    Alive, // its journal is open and holds its lock
    NoLockFile, // an older version, which kept no lock, or a run that ended in order
    ProcessGone, // it crashed: its lock names a process that has ended
    ProcessIdReused, // it crashed, and its process id now belongs to another program
    TakenOverByAnother, // it crashed, and another instance took its records first
};

// Leaves the note "a"'s text from another run, in `record`, in the state
// `other`; what must stay alive for that state (the run itself, or the
// instance that took it over) goes into `alive`.
void leaveFromOtherRun(OtherRun other, QString& record, std::unique_ptr<RecoveryJournal>& alive)
{
    auto journal = openedJournal();
    record = journal->recordFor("note:" + dataFile("a.txt"));
    journal->write(record, noteEntry("melk\r\nbrood", stateOfNote()));
    journal->flush();
    if (other == OtherRun::Alive) {
        alive = std::move(journal);
        return;
    }
    const QString lock = lockOf(record);
    journal.reset(); // ended in order: its lock went with it
    QVERIFY(!QFile::exists(lock));
    switch (other) {
    case OtherRun::ProcessGone: {
        const qint64 ended = idOfAnEndedProcess();
        QVERIFY(ended > 0);
        leaveLockOf(lock, ended);
        QCOMPARE(ownerOf(lock), ended);
        break;
    }
    case OtherRun::ProcessIdReused:
        leaveLockOf(lock, QCoreApplication::applicationPid(), "another-program");
        QCOMPARE(ownerOf(lock), QCoreApplication::applicationPid());
        break;
    case OtherRun::TakenOverByAnother:
        alive = openedJournal();
        QCOMPARE(alive->left().size(), std::size_t(1));
        break;
    default: break;
    }
}

// How an end the user did not choose reaches the program.
enum class End { InOrder, SessionEnds, Terminated, ConsoleClosed };

void endAs(End end)
{
    switch (end) {
    case End::InOrder: theMainWindow()->endInOrder(true); break;
    case End::SessionEnds: {
        // The session manager's question; nothing of it is read here.
        alignas(std::max_align_t) unsigned char nobody[64] = {};
        emit qApp->commitDataRequest(*reinterpret_cast<QSessionManager*>(nobody));
        break;
    }
    case End::Terminated:
#ifndef Q_OS_WIN
        std::raise(SIGTERM);
#endif
        break;
    case End::ConsoleClosed:
#ifdef Q_OS_WIN
    {
        // As Windows calls it: on a thread of its own, waiting until the text is kept.
        StartingThread windows([] { OrderlyEnd::onConsoleEvent(CTRL_CLOSE_EVENT); });
        windows.start();
        QTRY_VERIFY_WITH_TIMEOUT(windows.isFinished(), journalMargin);
    }
#endif
    break;
    }
}

} // namespace

Q_DECLARE_METATYPE(OtherRun)
Q_DECLARE_METATYPE(End)

class TestRecovery : public QObject {
    Q_OBJECT

private slots:
    void typedTextIsKeptOutsideTheDataFolderUntilSaved()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        QTRY_COMPARE_WITH_TIMEOUT(recordsUnder(recordFolder()).size(), 1, journalMargin);
        const QString record = recordsUnder(recordFolder()).first();
        QVERIFY(contentOf(record).endsWith("melk\r\nbrood"));
        QVERIFY(!record.startsWith(QDir::currentPath()));
        QCOMPARE(f.listed(), QStringList{QStringLiteral("a")});
        // Typing on rewrites the same record.
        typeIntoNoteAtEnd(QStringLiteral(" en kaas"));
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(record).endsWith("brood en kaas"), journalMargin);
        QCOMPARE(recordsUnder(recordFolder()).size(), 1);
        theNoteWindow()->close();
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nbrood en kaas\r\n"));
        f.journal().flush();
        QVERIFY(recordsUnder(recordFolder()).isEmpty());
    }

    void textBackAsOnDiskHasNoRecord()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        typeIntoNoteAtEnd(QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(recordsUnder(recordFolder()).size(), 1, journalMargin);
        QTest::keyClick(noteWindow().textEdit, Qt::Key_Backspace);
        QTRY_VERIFY_WITH_TIMEOUT(recordsUnder(recordFolder()).isEmpty(), journalMargin);
    }

    void newNoteTextIsKeptUntilSavedOrThrownAway_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved") << true;
        QTest::newRow("thrown away") << false;
    }

    void newNoteTextIsKeptUntilSavedOrThrownAway()
    {
        QFETCH(bool, save);
        GuiFixture f;
        f.start();
        f.script.answer(Answer::Yes);
        f.withNewNoteWindow([&] {
            newNoteWindow().titleField->insert(QStringLiteral("Nieuw"));
            typeText(newNoteWindow().textEdit, QStringLiteral("tekst"));
            QTRY_COMPARE_WITH_TIMEOUT(recordsUnder(recordFolder()).size(), 1, journalMargin);
            QVERIFY(contentOf(recordsUnder(recordFolder()).first()).endsWith("tekst"));
            (save ? newNoteWindow().saveButton : newNoteWindow().discardButton)->click();
        });
        f.journal().flush();
        QVERIFY(recordsUnder(recordFolder()).isEmpty());
        QCOMPARE(fs::exists(dataFile("Nieuw.txt")), save);
    }

    void earlierRunsTextIsOffered_data()
    {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Ja restores") << QList<Answer>{Answer::Yes} << true << false;
        QTest::newRow("Annuleren, Ja throws away") << QList<Answer>{Answer::Cancel, Answer::Yes} << false << false;
        QTest::newRow("Annuleren twice keeps it") << QList<Answer>{Answer::Cancel, Answer::Cancel} << false << true;
    }

    void earlierRunsTextIsOffered()
    {
        QFETCH(QList<Answer>, answers);
        QFETCH(bool, restored);
        QFETCH(bool, kept);
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        leaveFromEarlierRun(f, noteEntry("melk\r\nbrood", stateOfNote()));
        for (Answer answer : answers)
            f.script.answer(answer);
        f.start();
        QTRY_COMPARE(f.script.boxes().size(), std::size_t(answers.size()));
        QCOMPARE(f.script.texts().first(), recoverQuestion);
        QCOMPARE(f.script.boxes().front().defaultAnswer, Answer::Yes);
        if (answers.size() > 1)
            QCOMPARE(f.script.boxes()[1].defaultAnswer, Answer::Cancel);
        if (answers.size() > 1)
            QCOMPARE(f.script.texts()[1], throwAwayQuestion);
        QCOMPARE(theNoteWindow()->isVisible(), restored);
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\n"));
        if (restored) {
            // Unsaved changes, written by the ordinary close check.
            QCOMPARE(noteWindow().textEdit->toPlainText(), QStringLiteral("melk\nbrood"));
            theNoteWindow()->close();
            QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nbrood\r\n"));
        }
        f.journal().flush();
        QCOMPARE(recordsUnder(recordFolder()).size(), kept ? 1 : 0);
    }

    void restoredTextAsksWhenTheNoteChangedMeanwhile()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        leaveFromEarlierRun(f, noteEntry("melk\r\nbrood", stateOfNote()));
        f.writeFile(dataFile("a.txt"), "melk\r\nkaas van elders\r\n");
        f.script.answer(Answer::Yes); // restore
        f.script.answer(Answer::Cancel); // do not overwrite: keep both
        f.start();
        QTRY_VERIFY(theNoteWindow()->isVisible());
        theNoteWindow()->close();
        QCOMPARE(f.script.texts()[1], messages::overwriteQuestion);
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nkaas van elders\r\n"));
        QCOMPARE(f.readFile(dataFile("a (kopie).txt")), std::optional<std::string>("melk\r\nbrood\r\n"));
    }

    void earlierRunsNewNoteComesBackInTheNewNoteWindow()
    {
        GuiFixture f;
        leaveFromEarlierRun(f, {RecoveryJournal::Entry::Kind::NewNote, {}, "Plan", "stap 1\r\nstap 2", {}, {}});
        f.script.answer(Answer::Yes);
        QString title;
        QString text;
        // Answers the new-note window from inside its modal showing.
        QTimer whileShown;
        whileShown.setInterval(20);
        QObject::connect(&whileShown, &QTimer::timeout, [&] {
            if (!theNewNoteDialog() || !theNewNoteDialog()->isVisible())
                return;
            whileShown.stop();
            title = newNoteWindow().titleField->text();
            text = newNoteWindow().textEdit->toPlainText();
            newNoteWindow().saveButton->click();
        });
        whileShown.start();
        f.start();
        QTRY_COMPARE(title, QStringLiteral("Plan"));
        QCOMPARE(text, QStringLiteral("stap 1\nstap 2"));
        QCOMPARE(f.readFile(dataFile("Plan.txt")), std::optional<std::string>("stap 1\r\nstap 2\r\n"));
        f.journal().flush();
        QVERIFY(recordsUnder(recordFolder()).isEmpty());
    }

    void anotherDataFolderSeesNothing()
    {
        GuiFixture f;
        {
            RecoveryJournal elsewhere;
            elsewhere.open(programDataLocation(), "elders/data/");
            elsewhere.write(elsewhere.recordFor("x"), noteEntry("anders", {}));
            elsewhere.flush();
        }
        f.start();
        theMainWindow()->offerRecoveredTexts(); // as the start does once its loop runs
        QVERIFY(f.script.boxes().empty());
        QCOMPARE(recordsUnder(recordFolder("elders/data/")).size(), 1);
        QVERIFY(recordsUnder(recordFolder()).isEmpty());
    }

    void anotherRunsTextIsOfferedOnlyWhenThatRunIsGone_data()
    {
        QTest::addColumn<OtherRun>("other");
        QTest::addColumn<bool>("offered");
        QTest::newRow("alive: not offered") << OtherRun::Alive << false;
        QTest::newRow("no lock file: offered") << OtherRun::NoLockFile << true;
        QTest::newRow("crashed, its process ended: offered") << OtherRun::ProcessGone << true;
        QTest::newRow("crashed, its process id reused: offered") << OtherRun::ProcessIdReused << true;
        QTest::newRow("taken over by another instance: not offered") << OtherRun::TakenOverByAnother << false;
    }

    void anotherRunsTextIsOfferedOnlyWhenThatRunIsGone()
    {
        QFETCH(OtherRun, other);
        QFETCH(bool, offered);
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        QString record;
        std::unique_ptr<RecoveryJournal> alive;
        leaveFromOtherRun(other, record, alive);
        if (QTest::currentTestFailed())
            return;
        const QByteArray recorded = contentOf(record);
        // A run that is gone for sure, whose text is always offered: once its
        // question is asked, the start has looked at every record.
        leaveFromEarlierRun(f, noteEntryOf("b", "kaas"));
        // Annuleren, then Ja: whatever is offered is thrown away.
        for (int i = 0; i < 2; ++i) {
            f.script.answer(Answer::Cancel);
            f.script.answer(Answer::Yes);
        }
        f.start();
        QTRY_COMPARE(f.script.boxes().size(), std::size_t(offered ? 4 : 2));
        QVERIFY(f.script.texts().contains(questionFor(QStringLiteral("b"))));
        QCOMPARE(f.script.texts().contains(recoverQuestion), offered);
        f.journal().flush();
        if (offered) {
            QVERIFY(!QFile::exists(record));
        } else {
            QCOMPARE(contentOf(record), recorded);
            QCOMPARE(recordsUnder(recordFolder()), QStringList{record});
        }
        QVERIFY(!theNoteWindow()->isVisible());
    }

    void twoInstancesStartingTogetherOfferARunOnce()
    {
#ifdef _WIN32
        // The rows above check the locks under Windows one start at a time.
        QSKIP("two starts on two threads of one process: under Wine that process hangs at its exit once its "
              "threads have looked at the recovery locks");
#endif
        GuiFixture f;
        constexpr int rounds = 20;
        for (int round = 0; round < rounds; ++round) {
            leaveFromEarlierRun(f, noteEntry("melk\r\nbrood", {}));
            std::size_t found[2] = {};
            {
                const auto first = openedJournal();
                const auto second = openedJournal();
                // Both threads are let go at once, once both are ready.
                QSemaphore ready;
                QSemaphore go;
                const auto look = [&](RecoveryJournal& journal, std::size_t& offered) {
                    return [&] {
                        ready.release();
                        go.acquire();
                        offered = journal.left().size();
                    };
                };
                StartingThread one(look(*first, found[0]));
                StartingThread other(look(*second, found[1]));
                one.start();
                other.start();
                QVERIFY(ready.tryAcquire(2, 30000));
                go.release(2);
                QVERIFY(one.wait(QDeadlineTimer(30000)));
                QVERIFY(other.wait(QDeadlineTimer(30000)));
            }
            QVERIFY2(found[0] + found[1] == 1,
                     qPrintable(QStringLiteral("round %1: %2 and %3").arg(round).arg(found[0]).arg(found[1])));
            for (const QString& record : recordsUnder(recordFolder()))
                QVERIFY(QFile::remove(record));
        }
    }

    void aTakenOverRunStaysWithItsInstanceUntilItEnds()
    {
        GuiFixture f;
        leaveFromEarlierRun(f, noteEntry("melk\r\nbrood", {}));
        auto first = openedJournal();
        QCOMPARE(first->left().size(), std::size_t(1));
        // Asked again, the instance that holds the run still has its records.
        QCOMPARE(first->left().size(), std::size_t(1));
        const auto second = openedJournal();
        QVERIFY(second->left().empty());
        first.reset();
        QCOMPARE(second->left().size(), std::size_t(1));
    }

    void aLockLeftWithoutRecordsGoesOnlyWhenItsRunIsGone_data()
    {
        QTest::addColumn<bool>("gone");
        QTest::newRow("gone: removed") << true;
        QTest::newRow("alive: kept") << false;
    }

    void aLockLeftWithoutRecordsGoesOnlyWhenItsRunIsGone()
    {
        QFETCH(bool, gone);
        GuiFixture f;
        auto run = openedJournal();
        const QString record = run->recordFor("note:" + dataFile("a.txt"));
        run->write(record, noteEntry("melk\r\nbrood", {}));
        run->remove(record); // saved: the run keeps its lock, without records
        run->flush();
        const QString lock = lockOf(record);
        QVERIFY(QFile::exists(lock));
        if (gone) {
            run.reset();
            const qint64 ended = idOfAnEndedProcess();
            QVERIFY(ended > 0);
            leaveLockOf(lock, ended);
            QCOMPARE(ownerOf(lock), ended);
        }
        QVERIFY(openedJournal()->left().empty());
        QCOMPARE(QFile::exists(lock), !gone);
        QVERIFY(recordsUnder(recordFolder()).isEmpty());
    }

    void anOrderlyEndKeepsTheTextWithoutAsking_data()
    {
        QTest::addColumn<bool>("changedElsewhere");
        QTest::addColumn<End>("end");
        for (const auto& [name, end] : std::initializer_list<std::pair<const char*, End>>{
                 {"ended in order", End::InOrder},
                 {"session ends", End::SessionEnds},
#ifdef Q_OS_WIN
                 {"console closed", End::ConsoleClosed},
#else
                 {"SIGTERM", End::Terminated},
#endif
             }) {
            QTest::addRow("%s, saved as on quitting", name) << false << end;
            QTest::addRow("%s, changed elsewhere: both kept", name) << true << end;
        }
    }

    void anOrderlyEndKeepsTheTextWithoutAsking()
    {
        QFETCH(bool, changedElsewhere);
        QFETCH(End, end);
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        if (changedElsewhere)
            f.writeFile(dataFile("a.txt"), "van elders\r\n");
        endAs(end);
        // At the session's end the session ends the program, after the text is kept.
        QTRY_COMPARE(f.terminated(), end != End::SessionEnds);
        QVERIFY(f.script.boxes().empty());
        if (changedElsewhere) {
            QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("van elders\r\n"));
            QCOMPARE(f.readFile(dataFile("a (kopie).txt")), std::optional<std::string>("melk\r\nbrood\r\n"));
        } else {
            QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nbrood\r\n"));
        }
        QVERIFY(recordsUnder(recordFolder()).isEmpty());
    }

    void anOrderlyEndThatCannotSaveKeepsTheTextInTheJournal()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        {
            ScopedSaveFault failing(SaveFault::DataFolderIsAFile);
            theMainWindow()->endInOrder(true);
        }
        QVERIFY(f.script.boxes().empty());
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\n"));
        QVERIFY(!fs::exists(dataFile("a (kopie).txt")));
        const QStringList records = recordsUnder(recordFolder());
        QCOMPARE(records.size(), 1);
        QVERIFY(contentOf(records.first()).endsWith("melk\r\nbrood"));
    }
};

QUILLET_GUI_TEST_MAIN(TestRecovery)

#include "tst_recovery.moc"
