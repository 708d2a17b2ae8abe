// Text that is not saved yet is kept in the recovery journal, outside the data
// folder, within a second or two of typing, and goes once saved or given up;
// what an earlier run left is offered on start, one question per note; an
// orderly end keeps the text without asking anything.
#include "guifixture.h"
#include "messages.h"

#include "notestore.h"
#include "recoveryjournal.h"
#include "unit1.h"
#include "unit2.h"
#include "unit3.h"

#include <QDirIterator>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using dialogs::Answer;
namespace fs = std::filesystem;

namespace {

const QString recoverQuestion = QStringLiteral(
    "Quillet is de vorige keer niet netjes afgesloten. Er is niet-opgeslagen tekst van \"a\" gevonden. Wilt u die "
    "terugzetten?");
const QString throwAwayQuestion = QStringLiteral("De teruggevonden tekst wordt dan weggegooid. Weet u het zeker?");

// Where the program keeps its per-user data ($XDG_DATA_HOME/Quillet, which
// the fixture points at a folder of its own; %LOCALAPPDATA%\Quillet on Windows).
QString programDataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quillet");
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
    return notestore::readFound(notestore::dataPrefix(), dataFile("a.txt")).state;
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT

private slots:
    void typedTextIsKeptOutsideTheDataFolderUntilSaved()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        QTRY_COMPARE_WITH_TIMEOUT(recordsUnder(recordFolder()).size(), 1, 3000);
        const QString record = recordsUnder(recordFolder()).first();
        QVERIFY(contentOf(record).endsWith("melk\r\nbrood"));
        QVERIFY(!record.startsWith(QDir::currentPath()));
        QCOMPARE(f.listed(), QStringList{QStringLiteral("a")});
        // Typing on rewrites the same record.
        typeIntoNoteAtEnd(QStringLiteral(" en kaas"));
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(record).endsWith("brood en kaas"), 3000);
        QCOMPARE(recordsUnder(recordFolder()).size(), 1);
        Form3->close();
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nbrood en kaas\r\n"));
        f.journal().flush();
        QVERIFY(recordsUnder(recordFolder()).isEmpty());
    }

    void textBackAsOnDiskHasNoRecord()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        typeIntoNoteAtEnd(QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(recordsUnder(recordFolder()).size(), 1, 3000);
        QTest::keyClick(noteWindow().Memo1, Qt::Key_Backspace);
        QTRY_VERIFY_WITH_TIMEOUT(recordsUnder(recordFolder()).isEmpty(), 3000);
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
            newNoteWindow().Edit1->insert(QStringLiteral("Nieuw"));
            typeText(newNoteWindow().Memo1, QStringLiteral("tekst"));
            QTRY_COMPARE_WITH_TIMEOUT(recordsUnder(recordFolder()).size(), 1, 3000);
            QVERIFY(contentOf(recordsUnder(recordFolder()).first()).endsWith("tekst"));
            (save ? newNoteWindow().Button2 : newNoteWindow().Button1)->click();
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
        QCOMPARE(Form3->isVisible(), restored);
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\n"));
        if (restored) {
            // Unsaved changes, written by the ordinary close check.
            QCOMPARE(noteWindow().Memo1->toPlainText(), QStringLiteral("melk\nbrood"));
            Form3->close();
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
        f.script.answer(Answer::Yes);    // restore
        f.script.answer(Answer::Cancel); // do not overwrite: keep both
        f.start();
        QTRY_VERIFY(Form3->isVisible());
        Form3->close();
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
            if (!Form2 || !Form2->isVisible())
                return;
            whileShown.stop();
            title = newNoteWindow().Edit1->text();
            text = newNoteWindow().Memo1->toPlainText();
            newNoteWindow().Button2->click();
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
        QTest::qWait(100);
        QVERIFY(f.script.boxes().empty());
        QCOMPARE(recordsUnder(recordFolder("elders/data/")).size(), 1);
        QVERIFY(recordsUnder(recordFolder()).isEmpty());
    }

    void anOrderlyEndKeepsTheTextWithoutAsking_data()
    {
        QTest::addColumn<bool>("changedElsewhere");
        QTest::newRow("saved as on quitting") << false;
        QTest::newRow("changed elsewhere: both kept") << true;
    }

    void anOrderlyEndKeepsTheTextWithoutAsking()
    {
        QFETCH(bool, changedElsewhere);
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        if (changedElsewhere)
            f.writeFile(dataFile("a.txt"), "van elders\r\n");
        Form1->EndInOrder(true);
        QVERIFY(f.terminated());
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
            Form1->EndInOrder(true);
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
