// Notes are plain files that other programs change too: the note window never
// writes over a newer file without asking, shows a newer file while the user
// has not typed, and the list follows the folder.
#include "guifixture.h"
#include "messages.h"

#include "list/changewatcher.h"
#include "list/folderwatch.h"
#include "search/notesearch.h"

#include "windows/mainwindow.h"
#include "windows/notewindow.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <fstream>

using dialogs::Answer;
using dialogs::BoxType;
namespace fs = std::filesystem;

namespace {

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

NoteWindowControls ui()
{
    return noteWindow();
}

// Another program's ways of changing a note.
enum class Writer { InPlace, ReplacedByRename };
// What another program does to the open note.
enum class Change { WrittenInPlace, ReplacedByRename, Removed };
// What makes the note window look at its file.
enum class Leaving { Close, OpenAnotherNote };

void writeAsAnotherProgram(const GuiFixture& f, Writer writer, const std::string& file, const std::string& bytes)
{
    if (writer == Writer::InPlace) {
        f.writeFile(file, bytes);
    } else {
        f.writeFile(file + ".sync-tmp", bytes);
        fs::rename(file + ".sync-tmp", file);
    }
}

// Times out each time the folder is looked at after a change.
QTimer* folderSettleTimer(const GuiFixture& f)
{
    auto* timer = f.changes().findChild<QTimer*>(QStringLiteral("folderSettleTimer"));
    if (!timer)
        qFatal("the change watcher has no folderSettleTimer");
    return timer;
}

} // namespace

class TestExternalChanges : public QObject {
    Q_OBJECT

private slots:
    void changedOnBothSidesAsksFirst_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<Leaving>("leaving");
        QTest::addColumn<Answer>("answer");
        const std::pair<const char*, Change> changes[] = {{"written in place", Change::WrittenInPlace},
                                                          {"replaced by a rename", Change::ReplacedByRename},
                                                          {"removed", Change::Removed}};
        const std::pair<const char*, Leaving> ways[] = {{"closing", Leaving::Close},
                                                        {"opening another note", Leaving::OpenAnotherNote}};
        for (const auto& [changeName, change] : changes)
            for (const auto& [wayName, leaving] : ways) {
                QTest::addRow("%s, %s, yes overwrites", changeName, wayName) << change << leaving << Answer::Yes;
                QTest::addRow("%s, %s, cancel keeps both", changeName, wayName) << change << leaving << Answer::Cancel;
            }
    }

    // The user changed the open note and another program changed its file
    // too: before the note is left, the user is asked whether to overwrite;
    // Ja writes the user's text over the file, Annuleren leaves the file as
    // the other program left it and keeps the user's text as a copy.
    void changedOnBothSidesAsksFirst()
    {
        QFETCH(Change, change);
        QFETCH(Leaving, leaving);
        QFETCH(Answer, answer);
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        f.writeFile(dataFile("b.txt"), "kaas\r\n");
        f.start();
        f.clickEntry(QStringLiteral("a"));
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        const std::optional<std::string> theirs =
            change == Change::Removed ? std::nullopt : std::optional<std::string>("melk\r\nkaas van de buren\r\n");
        if (change == Change::Removed)
            fs::remove(dataFile("a.txt"));
        else
            writeAsAnotherProgram(f, change == Change::WrittenInPlace ? Writer::InPlace : Writer::ReplacedByRename,
                                  dataFile("a.txt"), *theirs);
        f.script.answer(answer);
        if (leaving == Leaving::Close) {
            theNoteWindow()->close();
            QVERIFY(!theNoteWindow()->isVisible());
        } else {
            f.clickEntry(QStringLiteral("b"));
            QCOMPARE(theNoteWindow()->windowTitle(), QStringLiteral("b"));
            QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("kaas\n"));
        }
        const dialogs::Box& question = f.script.boxes().front();
        QCOMPARE(question.text, messages::overwriteQuestion);
        QCOMPARE(question.type, BoxType::Confirmation);
        QCOMPARE(question.defaultAnswer, Answer::Cancel);
        if (answer == Answer::Yes) {
            QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nbrood\r\n"));
            QCOMPARE(f.script.texts(), (QStringList{messages::overwriteQuestion, messages::saved}));
            QVERIFY(!fs::exists(dataFile("a (kopie).txt")));
        } else {
            QCOMPARE(f.readFile(dataFile("a.txt")), theirs);
            QCOMPARE(f.readFile(dataFile("a (kopie).txt")), std::optional<std::string>("melk\r\nbrood\r\n"));
            QCOMPARE(f.script.texts(),
                     (QStringList{messages::overwriteQuestion, messages::keptAsCopy(QStringLiteral("a (kopie)"))}));
            QVERIFY(f.listed().contains(QStringLiteral("a (kopie)")));
        }
    }

    void copyTakesTheNextFreeTitle()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        f.writeFile(dataFile("a (kopie).txt"), "eerdere kopie\r\n");
        f.writeFile(dataFile("a (kopie 2).txt"), "nog een\r\n");
        f.start();
        f.clickEntry(QStringLiteral("a"));
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        f.writeFile(dataFile("a.txt"), "anders\r\n");
        f.script.answer(Answer::Cancel);
        theNoteWindow()->close();
        QCOMPARE(f.readFile(dataFile("a (kopie 3).txt")), std::optional<std::string>("melk\r\nbrood\r\n"));
        QCOMPARE(f.readFile(dataFile("a (kopie).txt")), std::optional<std::string>("eerdere kopie\r\n"));
        QCOMPARE(f.script.texts().last(), messages::keptAsCopy(QStringLiteral("a (kopie 3)")));
    }

    void untouchedWindowShowsTheNewText_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::newRow("written in place") << Writer::InPlace;
        QTest::newRow("replaced by a rename") << Writer::ReplacedByRename;
    }

    void untouchedWindowShowsTheNewText()
    {
        QFETCH(Writer, writer);
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        writeAsAnotherProgram(f, writer, dataFile("a.txt"), "kaas\r\n");
        QTRY_COMPARE(ui().textEdit->toPlainText(), QStringLiteral("kaas\n"));
        // A second change is seen too (the watch follows a replaced file).
        writeAsAnotherProgram(f, writer, dataFile("a.txt"), "eieren\r\n");
        QTRY_COMPARE(ui().textEdit->toPlainText(), QStringLiteral("eieren\n"));
        // The new text is the snapshot: closing writes nothing and asks nothing.
        theNoteWindow()->close();
        QVERIFY(!theNoteWindow()->isVisible());
        QVERIFY(f.script.boxes().empty());
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("eieren\r\n"));
    }

    void editedWindowKeepsTheUsersText()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        QSignalSpy checked(folderSettleTimer(f), &QTimer::timeout);
        f.writeFile(dataFile("b.txt"), "iets\r\n"); // lets the folder be looked at once more
        f.writeFile(dataFile("a.txt"), "kaas\r\n");
        QTRY_VERIFY(checked.count() > 0);
        QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("melk\nbrood"));
    }

    void grownPastWhatTheWindowOpensKeepsTheTextAndNeverWritesOverIt_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("untouched") << false;
        QTest::newRow("edited") << true;
    }

    // Another program makes the open note larger than the window opens (16 MB):
    // the window keeps what it shows, and the large file is never written over.
    void grownPastWhatTheWindowOpensKeepsTheTextAndNeverWritesOverIt()
    {
        QFETCH(bool, edited);
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        if (edited)
            typeIntoNoteAtEnd(QStringLiteral("brood"));
        std::string grown = "melk\r\n";
        while (grown.size() <= 16'000'000)
            grown += std::string(78, 'x') + "\r\n";
        QSignalSpy checked(folderSettleTimer(f), &QTimer::timeout);
        f.writeFile(dataFile("a.txt"), grown);
        QTRY_VERIFY(checked.count() > 0); // the folder's look also looks at the open note
        const QString shown = edited ? QStringLiteral("melk\nbrood") : QStringLiteral("melk\n");
        QCOMPARE(ui().textEdit->toPlainText(), shown);
        f.script.answer(Answer::Cancel); // the overwrite question, when the text was edited
        theNoteWindow()->close();
        QVERIFY(!theNoteWindow()->isVisible());
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>(grown));
        if (edited) {
            QCOMPARE(f.script.texts(), (QStringList{messages::overwriteQuestion, messages::keptAsCopy("a (kopie)")}));
            QCOMPARE(f.readFile(dataFile("a (kopie).txt")), std::optional<std::string>("melk\r\nbrood\r\n"));
        } else {
            QVERIFY(f.script.boxes().empty());
        }
    }

    // Past the system's limit of watches, folders are looked at by their
    // stamps every few seconds, and notes written in place by their versions.
    void foldersThatCannotBeWatchedAreLookedAtByTheirStamps()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        f.start(false);
        auto* watch = f.changes().findChild<FolderWatch*>();
        QVERIFY(watch);
        watch->limitFolders(0);
        QTRY_VERIFY(f.changes().watching());
        QVERIFY(watch->folders().isEmpty());
        mainWindow().actionSearch->trigger();
        typeText(mainWindow().searchField, QStringLiteral("kiwi"));
        QTRY_VERIFY(theMainWindow()->search().answered());
        QVERIFY(f.listed().isEmpty());

        f.writeFile(dataFile("b.txt"), "een kiwi\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(f.listed(), QStringList{QStringLiteral("b")}, 10000);
        std::ofstream(dataFile("a.txt"), std::ios::binary | std::ios::app) << "en kiwi\r\n";
        QTRY_COMPARE_WITH_TIMEOUT(sorted(f.listed()), (QStringList{"a", "b"}), 10000);
    }

    void removedWhileUntouchedKeepsTextAndWritesNothing()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        fs::remove(dataFile("a.txt"));
        QTRY_VERIFY(!f.listed().contains(QStringLiteral("a")));
        QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("melk\n"));
        theNoteWindow()->close();
        QVERIFY(!fs::exists(dataFile("a.txt")));
        QVERIFY(f.script.boxes().empty());
    }

    void listFollowsCreateRemoveAndRename()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        f.start();
        f.writeFile(dataFile("nieuw.txt"), "x\r\n");
        QTRY_VERIFY(f.listed().contains(QStringLiteral("nieuw")));
        fs::rename(dataFile("nieuw.txt"), dataFile("hernoemd.txt"));
        QTRY_VERIFY(f.listed().contains(QStringLiteral("hernoemd")));
        QVERIFY(!f.listed().contains(QStringLiteral("nieuw")));
        fs::remove(dataFile("a.txt"));
        QTRY_COMPARE(f.listed(), QStringList{QStringLiteral("hernoemd")});
    }

    void changeBeforeTheFoldersAreWatchedIsSeen_data()
    {
        QTest::addColumn<bool>("dataFolderFirst");
        QTest::newRow("a note added") << true;
        QTest::newRow("the data folder made") << false;
    }

    // The folders are watched only once the list is on screen; what changed
    // before that is found by the folders' stamps, also a data folder that
    // was not there at the start.
    void changeBeforeTheFoldersAreWatchedIsSeen()
    {
        QFETCH(bool, dataFolderFirst);
        GuiFixture f;
        QStringList listed;
        if (dataFolderFirst) {
            f.writeFile(dataFile("a.txt"), "melk\r\n");
            listed << QStringLiteral("a");
        }
        f.start(false);
        QVERIFY(!f.changes().watching());
        f.writeFile(dataFile("b.txt"), "kaas\r\n");
        listed << QStringLiteral("b");
        QTRY_VERIFY(f.changes().watching());
        QTRY_COMPARE_WITH_TIMEOUT(sorted(f.listed()), listed, 5000);
        f.writeFile(dataFile("c.txt"), "brood\r\n"); // and from now on the watcher hears
        listed << QStringLiteral("c");
        QTRY_COMPARE_WITH_TIMEOUT(sorted(f.listed()), listed, 5000);
    }

    void listFollowsNewSubfoldersAndANewDataFolder()
    {
        GuiFixture f;
        f.start(); // no data folder yet
        QVERIFY(f.listed().isEmpty());
        f.writeFile(dataFile("eerste.txt"), "x\r\n");
        QTRY_COMPARE(f.listed(), QStringList{QStringLiteral("eerste")});
        fs::create_directory(dataFile("map"));
        f.writeFile(dataFile("map/diep.txt"), "y\r\n");
        QTRY_VERIFY(f.listed().contains(QDir::toNativeSeparators(QStringLiteral("map/diep"))));
        // The new subfolder is watched itself too.
        f.writeFile(dataFile("map/later.txt"), "z\r\n");
        QTRY_VERIFY(f.listed().contains(QDir::toNativeSeparators(QStringLiteral("map/later"))));
    }

    void burstOfNewFilesGivesAFewRefreshes()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        f.start();
        QSignalSpy refreshes(mainWindow().noteList->model(), &QAbstractItemModel::modelReset);
        for (int i = 0; i < 1000; ++i)
            f.writeFile(dataFile("burst-" + std::to_string(i) + ".txt"), "x\r\n");
        QTRY_COMPARE(f.listed().size(), 1001);
        QVERIFY2(refreshes.count() <= 5, qPrintable(QString::number(refreshes.count())));
    }

    void ownSaveCausesNoExtraRefresh()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        QSignalSpy refreshes(mainWindow().noteList->model(), &QAbstractItemModel::modelReset);
        QSignalSpy checked(folderSettleTimer(f), &QTimer::timeout);
        theNoteWindow()->close();
        QCOMPARE(refreshes.count(), 0); // the save keeps its entry: nothing to show anew
        QTRY_VERIFY(checked.count() > 0); // the folder was looked at after the save
        QCOMPARE(refreshes.count(), 0);
    }
};

QUILLET_GUI_TEST_MAIN(TestExternalChanges)

#include "tst_externalchanges.moc"
