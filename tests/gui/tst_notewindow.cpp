// The note window: opening a note from the list, the close check, deleting,
// and keeping what the user typed when a read or a save fails.
#include "guifixture.h"
#include "layouts.h"
#include "messages.h"

#include "windows/cursorblink.h"
#include "windows/mainwindow.h"
#include "windows/notewindow.h"

#include <QElapsedTimer>

#include <QApplication>
#include <QListView>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>

using dialogs::Answer;
using dialogs::BoxType;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Fetches the controls anew at each call, so a test never holds on to those of an earlier fixture.
NoteWindowControls ui()
{
    return noteWindow();
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    // The filter needs no removal: Qt drops it when the counter is destroyed, so counting ends
    // with the counter's scope.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // The base class returns false, which lets the event go on to the widget. Returning true
        // would swallow the paint that is being counted.
        return QObject::eventFilter(watched, event);
    }
    int count = 0;
};

// Opening a note clears the selection in the list, while a failed read leaves it. The tests use
// this to tell the two apart.
bool hasSelection()
{
    return mainWindow().noteList->selectionModel()->hasSelection();
}

// The ways to leave the note on show.
enum class Leaving { Close, OpenAnotherNote, QuitFromTheMenu, CloseTheMainWindow };

// The note on show is "a"; the other note in the list is "b".
void leave(const GuiFixture& f, Leaving leaving)
{
    // These calls work synchronously: the close check, its boxes and the save are over when
    // leave() returns, so callers can check the result at once. Answers must therefore be queued
    // before the call.
    switch (leaving) {
    case Leaving::Close: theNoteWindow()->close(); break;
    case Leaving::OpenAnotherNote: f.clickEntry(QStringLiteral("b")); break;
    case Leaving::QuitFromTheMenu: mainWindow().actionQuit->trigger(); break;
    case Leaving::CloseTheMainWindow: theMainWindow()->close(); break;
    }
}

} // namespace

// Each test makes its own GuiFixture and follows the same order: put files in the data folder,
// start the program, queue answers in f.script, act, then check the boxes, the windows and the
// bytes on disk. Files written after start() stand for the work of another program.
class TestNoteWindow : public QObject {
    Q_OBJECT

private slots:
    void clickOpensNoteWithTitleAndText()
    {
        GuiFixture f;
        f.startWithNoteOpen("Boodschappen", "melk\r\n");
        QVERIFY(theNoteWindow()->isVisible());
        QVERIFY(!theNoteWindow()->isModal());
        QCOMPARE(theNoteWindow()->windowTitle(), QStringLiteral("Boodschappen"));
        QCOMPARE(ui().titleLabel->text(), QStringLiteral("Boodschappen"));
        // The final CR LF shows as one "\n", so the text box ends with an empty paragraph, where
        // typeIntoNoteAtEnd() starts a new line.
        QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("melk\n"));
        QVERIFY(!hasSelection());
        QVERIFY(f.script.boxes().empty());
    }

    void enterOnAnEntryOpensItToo()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        f.writeFile(dataFile("b.txt"), "kaas\r\n");
        f.start();
        QListView* list = mainWindow().noteList;
        list->setFocus();
        // The entry is found by its text, so the test does not depend on the order of the list.
        // match() looks for a prefix by default; of "a" and "b" just one fits.
        const QModelIndex b = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, "b").first();
        list->setCurrentIndex(b);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(theNoteWindow()->isVisible());
        QCOMPARE(theNoteWindow()->windowTitle(), QStringLiteral("b"));
        QVERIFY(!hasSelection());
    }

    void subfolderNoteOpens()
    {
        GuiFixture f;
        f.startWithNoteOpen("oud/Lijst", "a\rb\nc");
        // The file has no final line break, yet the text box shows one: opening adds it. That
        // addition alone does not count as a change, as unchangedTextWritesNothing() checks.
        QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("a\nb\nc\n"));
    }

    void entryWithEmptyNameOpensItsFile()
    {
        GuiFixture f;
        f.writeFile(dataFile(".txt"), "x\r\n");
        f.start();
        // A list with one empty string is not an empty list: the file ".txt" minus its extension
        // has to appear as an entry with no text.
        QCOMPARE(f.listed(), QStringList{QString()});
        f.clickEntry(QString());
        QVERIFY(theNoteWindow()->isVisible());
        QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("x\n"));
        QVERIFY(!hasSelection());
        QVERIFY(f.script.boxes().empty());
    }

    void closeAfterEditWritesExactBytesAndRefreshes()
    {
        GuiFixture f;
        f.startWithNoteOpen("Boodschappen", "melk\r\n");
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        // The file arrives while the note is open, so it can be in the list at the end only if the
        // list was read again after the start.
        f.writeFile(dataFile("van buiten.txt"), "x\r\n");
        theNoteWindow()->close();
        QVERIFY(!theNoteWindow()->isVisible());
        // "brood" was typed without a line break; the save ends the last line with CR LF.
        QCOMPARE(f.readFile(dataFile("Boodschappen.txt")), std::optional<std::string>("melk\r\nbrood\r\n"));
        QCOMPARE(f.script.texts(), QStringList{messages::saved});
        QCOMPARE(f.script.boxes().front().type, BoxType::Information);
        QVERIFY(f.listed().contains(QStringLiteral("van buiten")));
    }

    void unchangedTextWritesNothing_data()
    {
        QTest::addColumn<bool>("editThenUndo");
        QTest::newRow("no edit") << false;
        QTest::newRow("edit undone") << true;
    }

    void unchangedTextWritesNothing()
    {
        QFETCH(bool, editThenUndo);
        GuiFixture f;
        // Not valid UTF-8 and no final line break: a needless write would change it.
        f.writeFile(dataFile("a.txt"), "caf\xe9\r\nlaatste");
        // Equal bytes would not reveal a rewrite with the same content, so the time of the last
        // write is compared too.
        const auto before = fs::last_write_time(dataFile("a.txt"));
        f.start();
        f.clickEntry(QStringLiteral("a"));
        if (editThenUndo) {
            typeIntoNoteAtEnd(QStringLiteral("xy"));
            // One undo() has to take back both letters. With the "x" left behind, the text would
            // still differ and the close would save it.
            ui().textEdit->undo();
        }
        theNoteWindow()->close();
        QVERIFY(!theNoteWindow()->isVisible());
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("caf\xe9\r\nlaatste"));
        QCOMPARE(fs::last_write_time(dataFile("a.txt")), before);
        QVERIFY(f.script.boxes().empty());
    }

    // The rows end in CR LF, so "extra" becomes a line of its own and the expected file is simply
    // the row's bytes followed by "extra\r\n".
    void bytesTheUserDidNotTouchStay_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("windows-1252 note") << QByteArray("caf\xe9\r\nna\xefve \x93zo\x94\r\n");
        QTest::newRow("stray invalid byte") << QByteArray("melk \xff brood\r\n");
        QTest::newRow("NUL byte") << QByteArray("a\0b\r\n", 5);
        // QPlainTextEdit::toPlainText() turns a no-break space into an ordinary one. A save built
        // on it would write 20 in place of C2 A0.
        QTest::newRow("no-break space") << QByteArray("10\xc2\xa0kg\r\n");
    }

    void bytesTheUserDidNotTouchStay()
    {
        QFETCH(QByteArray, bytes);
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), bytes.toStdString());
        f.start();
        f.clickEntry(QStringLiteral("a"));
        typeIntoNoteAtEnd(QStringLiteral("extra"));
        theNoteWindow()->close();
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>(bytes.toStdString() + "extra\r\n"));
    }

    void editingAgainDoesNotGrowTheNote()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        f.start();
        // Each round replaces the first letter with a different one, so each close really saves:
        // "melk" becomes "Melk", "Welk" and "Melk" again. The file has to stay at 6 bytes; a line
        // break added at each opening or save would show up as 2 more per round.
        for (const QString& letter : {QStringLiteral("M"), QStringLiteral("W"), QStringLiteral("M")}) {
            f.clickEntry(QStringLiteral("a"));
            QTextCursor cursor(ui().textEdit->document());
            // A new cursor stands at position 0, so this removes the first letter.
            cursor.deleteChar();
            cursor.insertText(letter);
            theNoteWindow()->close();
            QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>(letter.toStdString() + "elk\r\n"));
        }
    }

    void deleteAsks_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("edited");
        QTest::newRow("yes") << Answer::Yes << false;
        // An edited note must not bring up a save question or a "saved" message on its way out:
        // the delete question stays the only box.
        QTest::newRow("yes after an edit") << Answer::Yes << true;
        QTest::newRow("cancel") << Answer::Cancel << false;
    }

    void deleteAsks()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, edited);
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        f.writeFile(dataFile("b.txt"), "kaas\r\n");
        f.start();
        f.clickEntry(QStringLiteral("a"));
        if (edited)
            typeIntoNoteAtEnd(QStringLiteral("nog iets"));
        // The question is answered while click() is still running, so the answer has to be in the
        // queue beforehand.
        f.script.answer(answer);
        ui().deleteButton->click();
        QCOMPARE(f.script.texts(), QStringList{messages::deleteQuestion});
        QCOMPARE(f.script.boxes().front().type, BoxType::Information);
        // Deleting cannot be undone: Enter keeps the note.
        QCOMPARE(f.script.boxes().front().defaultAnswer, Answer::Cancel);
        // File, window and list entry must agree: after Yes all three are gone, after Cancel all
        // three are still there.
        const bool yes = answer == Answer::Yes;
        QCOMPARE(fs::exists(dataFile("a.txt")), !yes);
        QCOMPARE(theNoteWindow()->isVisible(), !yes);
        QCOMPARE(f.listed().contains(QStringLiteral("a")), !yes);
        QCOMPARE(f.readFile(dataFile("b.txt")), std::optional<std::string>("kaas\r\n"));
    }

    void failedReadIsReportedInDutchAndNothingIsOfferedForEditing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("anotherNoteOnShow");
        QTest::addColumn<QString>("report");
        // The path is put in the message before any GuiFixture exists, so dataFile() must give the
        // same path here as it does later in the test.
        const QString gone = QStringLiteral("Kan \"%1\" niet openen: het bestand of de map bestaat niet.")
                                 .arg(QString::fromStdString(dataFile("weg.txt")));
#ifdef _WIN32
        const QString step = QStringLiteral("openen"); // Windows opens no folder as a file
#else
        const QString step = QStringLiteral("lezen"); // POSIX opens it, and refuses to read it
#endif
        // One arg() call with two values fills %1 and %2 in a single pass, so a percent sign in
        // the path is not taken for a place to fill.
        const QString folder = QStringLiteral("Kan \"%1\" niet %2: er staat een map met die naam.")
                                   .arg(QString::fromStdString(dataFile("weg.txt")), step);
        QTest::newRow("removed, first note") << "removed" << false << gone;
        QTest::newRow("removed, another note on show") << "removed" << true << gone;
        QTest::newRow("a folder now, another note on show") << "folder" << true << folder;
    }

    void failedReadIsReportedInDutchAndNothingIsOfferedForEditing()
    {
        QFETCH(QString, fault);
        QFETCH(bool, anotherNoteOnShow);
        QFETCH(QString, report);
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "eerste notitie\r\n");
        f.writeFile(dataFile("weg.txt"), "straks weg\r\n");
        f.start();
        if (anotherNoteOnShow)
            f.clickEntry(QStringLiteral("a"));
        // The file goes after the list was read, so its entry is still there to click.
        fs::remove(dataFile("weg.txt"));
        if (fault == QLatin1String("folder"))
            fs::create_directory(dataFile("weg.txt"));
        // Taken after the fault was set up, so that a difference can come only from the click.
        const std::string before = f.snapshotOfData();
        f.clickEntry(QStringLiteral("weg"));
        QCOMPARE(f.script.boxes().size(), 1u);
        QCOMPARE(f.script.boxes().front().type, BoxType::Error);
        QCOMPARE(f.script.boxes().front().text, report);
        // The selection stays on the entry that failed to open; a note that opens clears it.
        QVERIFY(hasSelection());
        // A failed read neither opens the window nor closes it: it is visible only if "a" was
        // already on show.
        QCOMPARE(theNoteWindow()->isVisible(), anotherNoteOnShow);
        if (!anotherNoteOnShow) {
            QCOMPARE(f.snapshotOfData(), before);
            return;
        }
        // The note on show stays as it was: its caption, its text, its file.
        QCOMPARE(theNoteWindow()->windowTitle(), QStringLiteral("a"));
        QCOMPARE(ui().titleLabel->text(), QStringLiteral("a"));
        QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("eerste notitie\n"));
        // Typing and closing shows which file the window still belongs to. Had the failed read
        // switched it to "weg", the text would end up there instead of in a.txt.
        typeIntoNoteAtEnd(QStringLiteral("getypt"));
        theNoteWindow()->close();
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("eerste notitie\r\ngetypt\r\n"));
        // The save of "a" must not have created a file under the name that could not be read.
        QVERIFY(fs::is_directory(dataFile("weg.txt")) || !fs::exists(dataFile("weg.txt")));
    }

    void leavingAChangedNoteSavesItFirst_data()
    {
        QTest::addColumn<Leaving>("leaving");
        QTest::addColumn<std::optional<SaveFault>>("fault");
        const std::pair<const char*, Leaving> ways[] = {{"closing", Leaving::Close},
                                                        {"opening another note", Leaving::OpenAnotherNote},
                                                        {"quitting from the menu", Leaving::QuitFromTheMenu},
                                                        {"closing the main window", Leaving::CloseTheMainWindow}};
        // Four ways times three cases makes 12 rows. An empty optional means that nothing stands
        // in the way of the save.
        for (const auto& [name, leaving] : ways) {
            QTest::addRow("%s", name) << leaving << std::optional<SaveFault>();
            QTest::addRow("%s, data folder replaced by a file", name)
                << leaving << std::optional<SaveFault>(SaveFault::DataFolderIsAFile);
            QTest::addRow("%s, write refused", name) << leaving << std::optional<SaveFault>(SaveFault::WriteRefused);
        }
    }

    // Whichever way the user leaves a changed note, it is saved first; when
    // the save fails, nothing is left and the text stays on screen, until
    // the user tries again once the cause is gone.
    void leavingAChangedNoteSavesItFirst()
    {
        QFETCH(Leaving, leaving);
        QFETCH(std::optional<SaveFault>, fault);
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        f.writeFile(dataFile("b.txt"), "kaas\r\n");
        f.start();
        f.clickEntry(QStringLiteral("a"));
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        // What is asked before the save, answered so that the save is tried.
        QStringList asked;
        // The answers are used in the order they are queued, which must be the order of the boxes:
        // first the quit question, then the one about overwriting. The list in "asked" grows along
        // with them to give the expected texts.
        if (leaving == Leaving::QuitFromTheMenu) {
            f.script.answer(Answer::Yes);
            asked << messages::quitQuestion;
        }
        // Without its folder the note looks removed by another program: the
        // user is asked first and chooses to write it.
        if (fault == SaveFault::DataFolderIsAFile) {
            f.script.answer(Answer::Yes);
            asked << messages::overwriteQuestion;
        }
        if (fault) {
            {
                // The fault lasts until the closing brace. The checks in this block see the
                // program while saving is impossible; a.txt is read after it, when the data folder
                // is back in place.
                ScopedSaveFault failing(*fault);
                leave(f, leaving);
                // The report, then the ways out, none of them taken (Cancel).
                QCOMPARE(f.script.texts().size(), asked.size() + 2);
                // The last text is left out of this comparison because it includes the cause,
                // which differs by fault and system. Its beginning is checked separately below.
                QCOMPARE(f.script.texts().mid(0, asked.size() + 1), asked + QStringList{messages::saveFailed});
                const dialogs::Box& wayOut = f.script.boxes().back();
                QVERIFY(wayOut.afterFailedSave);
                QCOMPARE(wayOut.defaultAnswer, Answer::Cancel);
                QVERIFY2(wayOut.text.startsWith(QStringLiteral("De notitie \"a\" kan niet worden opgeslagen: ")),
                         qPrintable(wayOut.text));
                QVERIFY(!f.terminated());
                QVERIFY(theMainWindow()->isVisible());
                QVERIFY(theNoteWindow()->isVisible());
                QCOMPARE(theNoteWindow()->windowTitle(), QStringLiteral("a"));
                // The failed save leaves the text as typed. The final line break that a successful
                // save puts in the file is not in the text box.
                QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("melk\nbrood"));
            }
            // The failed attempt must leave the old content whole, not an empty or half-written
            // file.
            QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\n"));
            // The user tries again once the cause is gone: only the quit question comes again.
            const qsizetype before = f.script.texts().size();
            // From here on "asked" covers the second attempt alone, to match mid(before), which
            // skips the boxes of the first. With the folder back, the overwrite question must not
            // return.
            asked.clear();
            if (leaving == Leaving::QuitFromTheMenu) {
                f.script.answer(Answer::Yes);
                asked << messages::quitQuestion;
            }
            leave(f, leaving);
            QCOMPARE(f.script.texts().mid(before), asked + QStringList{messages::saved});
        } else {
            leave(f, leaving);
            QCOMPARE(f.script.texts(), asked + QStringList{messages::saved});
        }
        QCOMPARE(f.script.boxes().back().type, BoxType::Information);
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nbrood\r\n"));
        // Closing the note window or opening another note leaves the program running; the other
        // two ways end it, but only after the save has succeeded.
        QCOMPARE(f.terminated(), leaving == Leaving::QuitFromTheMenu || leaving == Leaving::CloseTheMainWindow);
        if (leaving == Leaving::Close)
            QVERIFY(!theNoteWindow()->isVisible());
        if (leaving == Leaving::OpenAnotherNote) {
            // The other note appears only now: while the save failed, "a" kept its place in the
            // window.
            QCOMPARE(theNoteWindow()->windowTitle(), QStringLiteral("b"));
            QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("kaas\n"));
        }
    }

    void bytesAfterACtrlZSurviveASave_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("saved");
        // The text shown ends before the first Ctrl-Z (1A). The rest is kept aside and put back
        // behind the edited text, so "brood" lands between "melk" and the 1A, not at the end of
        // the file.
        QTest::newRow("after a line") << QByteArray("melk\r\n\x1a\r\ngeheim\r\n")
                                      << QByteArray("melk\r\nbrood\r\n\x1a\r\ngeheim\r\n");
        // Here the text before the 1A has no line break. One is added after "melk", so "brood"
        // gets its own line, and another after "brood"; the bytes from the 1A on stay as they
        // were.
        QTest::newRow("inside a line") << QByteArray("melk\x1ageheim") << QByteArray("melk\r\nbrood\r\n\x1ageheim");
        // Only the first 1A divides the file. The second belongs to the part that is kept, as does
        // FF, which is not valid UTF-8.
        QTest::newRow("two of them") << QByteArray("melk\r\n\x1a\x1a\xff")
                                     << QByteArray("melk\r\nbrood\r\n\x1a\x1a\xff");
    }

    void bytesAfterACtrlZSurviveASave()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, saved);
        GuiFixture f;
        f.startWithNoteOpen("a", bytes.toStdString());
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        theNoteWindow()->close();
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>(saved.toStdString()));
    }

    void aFailedSaveLeavesAWayOut_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("closes");
        const QString shortTitle = QStringLiteral("Lijst");
        // A name so long that " (kopie)" would not fit beside it.
        const QString longTitle = QString(124, QChar(u'\u00e9'));
        QTest::newRow("as a new note") << shortTitle << Answer::SaveAsNewNote << true;
        // In UTF-8 the 124 letters take 248 bytes, or 252 with ".txt". Adding the 8 bytes of "
        // (kopie)" gives 260, more than the 255 that common Linux file systems allow, so the title
        // has to be shortened.
        QTest::newRow("as a new note, long title") << longTitle << Answer::SaveAsNewNote << true;
        QTest::newRow("close without saving") << shortTitle << Answer::CloseWithoutSaving << true;
        QTest::newRow("cancel") << shortTitle << Answer::Cancel << false;
    }

    void aFailedSaveLeavesAWayOut()
    {
        QFETCH(QString, title);
        QFETCH(Answer, answer);
        QFETCH(bool, closes);
        GuiFixture f;
        // The note sits in a subfolder so that its folder can vanish while the data folder stays
        // usable for the copy.
        const std::string file = "oud/" + title.toStdString();
        f.startWithNoteOpen(file, "melk\r\n");
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        // Another program renames the note's folder away: the save cannot succeed.
        fs::rename(dataFile("oud"), dataFile("weg"));
        // Taken after the rename, so that it holds only what the program itself must leave alone.
        const std::string before = f.snapshotOfData();
        f.script.answer(Answer::Yes); // write it all the same
        // The second answer is for the ways out. The report that the save failed comes in between
        // and uses up neither answer.
        f.script.answer(answer);
        theNoteWindow()->close();
        QCOMPARE(f.script.texts().mid(0, 2), (QStringList{messages::overwriteQuestion, messages::saveFailed}));
        // The boxes so far are the overwrite question (0), the report (1) and the ways out (2).
        const dialogs::Box& wayOut = f.script.boxes()[2];
        QVERIFY(wayOut.afterFailedSave);
        QCOMPARE(wayOut.defaultAnswer, Answer::Cancel);
        QVERIFY2(wayOut.text.contains(QStringLiteral("het bestand of de map bestaat niet")), qPrintable(wayOut.text));
        // Saving as a new note and closing without saving both close the window; Cancel keeps it
        // open with the text.
        QCOMPARE(theNoteWindow()->isVisible(), !closes);
        if (answer != Answer::SaveAsNewNote) {
            QCOMPARE(f.snapshotOfData(), before);
            return;
        }
        // The text is kept in a new note in the data folder itself.
        const QString keptAs = f.script.texts().last();
        QVERIFY2(keptAs.startsWith(QStringLiteral("Uw tekst is bewaard als notitie")), qPrintable(keptAs));
        QStringList copies = f.listed().filter(QStringLiteral("(kopie)"));
        QCOMPARE(copies.size(), 1);
        // A long title may lose its end to make room for the suffix, but its first 100 letters
        // must remain. For "Lijst", left(100) is the whole title.
        QVERIFY(copies.first().startsWith(title.left(100)));
        // Entries in subfolders carry a slash, as "oud/Lijst" does, so a name without one lies
        // directly in the data folder.
        QVERIFY(!copies.first().contains(QLatin1Char('/')));
        QCOMPARE(f.readFile(dataFile(copies.first().toStdString() + ".txt")),
                 std::optional<std::string>("melk\r\nbrood\r\n"));
        // The file that was renamed away keeps its old text: the edit went to the copy alone.
        QCOMPARE(f.readFile(dataFile("weg/" + title.toStdString() + ".txt")), std::optional<std::string>("melk\r\n"));
    }

    void aFailedDeletionIsReportedAndKeepsTheWindow()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        // Another program puts a folder in the note's place: it cannot be deleted as a note.
        fs::remove(dataFile("a.txt"));
        // The inner folder matters: an empty folder can be removed in the same way as a file, one
        // with something in it cannot.
        fs::create_directories(dataFile("a.txt/binnen"));
        f.script.answer(Answer::Yes);
        ui().deleteButton->click();
        // First the delete question, then the report of the failure.
        QCOMPARE(f.script.boxes().size(), 2u);
        QCOMPARE(f.script.boxes()[1].type, BoxType::Error);
        // Only the beginning is compared, because the reason after it depends on the system.
        QVERIFY2(f.script.boxes()[1].text.startsWith(QStringLiteral("De notitie kon niet worden verwijderd: ")),
                 qPrintable(f.script.boxes()[1].text));
        QVERIFY(theNoteWindow()->isVisible());
        QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("melk\n"));
        QVERIFY(fs::is_directory(dataFile("a.txt/binnen")));
    }

    void titlesAreShownLiterally_data()
    {
        QTest::addColumn<QString>("title");
        // Read as rich text, this would show as "<".
        QTest::newRow("entity") << QStringLiteral("&lt;");
#ifndef _WIN32 // < > and * are refused in Windows names
        QTest::newRow("markup") << QStringLiteral("Lijst <b>x</b>");
        // Qt treats [*] in a window title as the place for the "modified" mark and leaves it out
        // while the window is not marked as modified.
        QTest::newRow("modified mark") << QStringLiteral("a [*] b");
        // Qt reads a doubled mark as one literal [*], so passing this title on unchanged would
        // lose half of it.
        QTest::newRow("two modified marks") << QStringLiteral("[*][*]");
#endif
    }

    void titlesAreShownLiterally()
    {
        QFETCH(QString, title);
        GuiFixture f;
        f.startWithNoteOpen(title.toStdString(), "x\r\n");
        // With the default, AutoText, the label would guess from the title whether it is markup.
        QCOMPARE(ui().titleLabel->textFormat(), Qt::PlainText);
        QCOMPARE(ui().titleLabel->text(), title);
        // The caption as the platform's window gets it.
        QCOMPARE(theNoteWindow()->windowHandle()->title(), title);
    }

    void aMinimisedNoteWindowComesBackForTheNextNote()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        f.writeFile(dataFile("b.txt"), "kaas\r\n");
        f.start();
        f.clickEntry(QStringLiteral("a"));
        theNoteWindow()->showMinimized();
        QVERIFY(theNoteWindow()->isMinimized());
        f.clickEntry(QStringLiteral("b"));
        // isVisible() is true for a minimised window as well, so this is the check that shows the
        // window was restored.
        QVERIFY(!theNoteWindow()->isMinimized());
        QVERIFY(theNoteWindow()->isVisible());
        QCOMPARE(theNoteWindow()->windowTitle(), QStringLiteral("b"));
    }

    void notesTooLargeToEditAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("report"); // empty: it opens
        // A line has 41 characters plus CR LF, 43 bytes; 500,000 of them make 21,500,000 bytes,
        // the "21,5 MB" of the message. A MB is a million bytes here.
        const QByteArray shortLines = QByteArray("woord woord woord woord woord woord woord\r\n").repeated(500'000);
        QTest::newRow("22 MB of short lines") << shortLines
                                              << QStringLiteral("De notitie \"groot\" is 21,5 MB groot. Quillet opent "
                                                                "notities tot 16 MB, zodat typen vlot blijft; open "
                                                                "deze notitie met een ander programma.");
        // Well under the 16 MB for a whole note, so only the limit on a single paragraph can
        // refuse it.
        QTest::newRow("one paragraph of 1.5 MB")
            << QByteArray(1'500'000, 'x')
            << QStringLiteral("De notitie \"groot\" heeft een alinea van 1,5 MB zonder regeleinde. Quillet opent "
                              "notities met alinea's "
                              "tot 1 MB, zodat typen vlot blijft; open deze notitie met een ander programma.");
        // The cut falls inside a line, which does no harm: the note stays below both limits.
        QTest::newRow("15 MB of short lines opens") << shortLines.left(15'000'000) << QString();
    }

    void notesTooLargeToEditAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, report);
        GuiFixture f;
        f.writeFile(dataFile("groot.txt"), bytes.toStdString());
        f.start();
        f.clickEntry(QStringLiteral("groot"));
        if (report.isEmpty()) {
            QVERIFY(f.script.boxes().empty());
            QVERIFY(theNoteWindow()->isVisible());
            return;
        }
        QCOMPARE(f.script.texts(), QStringList{report});
        QCOMPARE(f.script.boxes().front().type, BoxType::Error);
        QVERIFY(!theNoteWindow()->isVisible());
        // A refused note must not be cut short or rewritten.
        QCOMPARE(f.readFile(dataFile("groot.txt")), std::optional<std::string>(bytes.toStdString()));
    }

    void anIdleCursorStopsBlinking()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        const int flashTime = QApplication::cursorFlashTime();
        // A flash time of 0 means that the cursor does not blink at all. The timeouts below are
        // multiples of it and would be 0 too.
        QVERIFY(flashTime > 0);
        // The cursor blinks only in a text box that has the focus in the active window.
        theNoteWindow()->activateWindow();
        ui().textEdit->setFocus();
        // While the user works, the cursor blinks: how long three blinks take here.
        QElapsedTimer blinking;
        blinking.start();
        {
            // This counter lives in its own block, so it is gone before the next one starts from
            // 0.
            PaintCounter paints(ui().textEdit->viewport());
            QTRY_VERIFY_WITH_TIMEOUT(paints.count >= 3, 10 * flashTime);
        }
        const qint64 threeBlinks = blinking.elapsed();
        // Without input, it comes to rest; then as long again paints nothing.
        qApp->findChild<CursorBlink*>()->setRestAfter(300);
        // At rest, the flash time is set to 0 for the whole application, which is what stops the
        // painting.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::cursorFlashTime(), 0, 5000);
        PaintCounter paints(ui().textEdit->viewport());
        // The wait is taken from the time measured above, so a slow machine waits longer. If the
        // cursor were still blinking, some paints would fall within it.
        QTest::qWait(static_cast<int>(2 * threeBlinks));
        QCOMPARE(paints.count, 0);
        // With the rest still at 300 ms, the cursor could stop again before three paints have been
        // counted.
        qApp->findChild<CursorBlink*>()->setRestAfter(10'000);
        QTest::keyClick(ui().textEdit, Qt::Key_End); // input: it blinks again
        QCOMPARE(QApplication::cursorFlashTime(), flashTime);
        // The same counter stood at 0 after the wait, so these three paints come after the key
        // press.
        QTRY_VERIFY_WITH_TIMEOUT(paints.count >= 3, 10 * flashTime);
    }

    void layoutAndNames()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        QUILLET_VERIFY_AS_DRAWN(theNoteWindow());
        QVERIFY(!ui().titleLabel->wordWrap()); // one line: a long title is cut short with "…"
        QCOMPARE(ui().textEdit->accessibleName(), QStringLiteral("Tekst"));
        // Tab moves on to the next control instead of putting a tab in the text, which the order
        // checked below depends on.
        QVERIFY(ui().textEdit->tabChangesFocus());
        // Two steps from the text box: to the delete button and back again, so no other control
        // takes the focus in between.
        const QList<QWidget*> expected{ui().textEdit, ui().deleteButton, ui().textEdit};
        QCOMPARE(tabOrder(ui().textEdit, 2), expected);
    }
};

QUILLET_GUI_TEST_MAIN(TestNoteWindow)

#include "tst_notewindow.moc"
