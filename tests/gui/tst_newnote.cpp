// The new-note window: saving, the fill-in and error messages, replacing an
// existing note, discarding and every way of closing.
#include "guifixture.h"
#include "layouts.h"
#include "messages.h"

#include "windows/mainwindow.h"
#include "windows/newnotedialog.h"

#include <QApplication>
#include <QTest>

using dialogs::Answer;
using dialogs::BoxType;

namespace {

// Called anew for each access instead of being kept in a variable, so a step works with the
// controls as newNoteWindow() gives them at that moment.
NewNoteWindowControls ui()
{
    return newNoteWindow();
}

// Types into the fields as a user would; the text box takes Enter as a line break.
void type(const QString& title, const QString& text)
{
    // insert() adds at the cursor and does not clear the field first, so the title comes out as
    // given only when the field starts empty.
    ui().titleField->insert(title); // as pasted: a line break stays in it
    typeText(ui().textEdit, text);
}

// What a save does with a title.
enum class Outcome { Saved, Refused };

#ifdef _WIN32
// Lets the same rows run on every platform with a different expectation: "a:b" has to be refused
// on Windows and saved elsewhere.
constexpr Outcome refusedOnWindows = Outcome::Refused;
#else
constexpr Outcome refusedOnWindows = Outcome::Saved;
#endif

// Gives the name of every entry in the current folder, subfolders included but not entered, with a
// semicolon after each. When only the data folder is there the result is "data;"; a title such as
// ../x that got out of it would add "x.txt;". The order of a directory listing is unspecified, so
// comparing the whole string works only while a single entry is expected.
std::string filesBesideData()
{
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names += entry.path().filename().string() + ";";
    return names;
}

} // namespace

// The tests pass their steps to withNewNoteWindow(), which runs them while the window is open. Its
// result is true when the steps themselves made the window close and false when they left it open.
// What the fields hold is therefore checked inside the steps, and files, messages and the list
// afterwards.
class TestNewNote : public QObject {
    Q_OBJECT

private slots:
    void saveWritesNoteClosesAndLists()
    {
        GuiFixture f;
        f.start();
        const bool closed = f.withNewNoteWindow([] {
            QVERIFY(theNewNoteDialog()->isModal());
            type(QStringLiteral("Boodschappen"), QStringLiteral("melk"));
            ui().saveButton->click();
        });
        QVERIFY(closed);
        // The text was typed without a line break at the end; the stored note ends in one all the
        // same.
        QCOMPARE(f.readFile(dataFile("Boodschappen.txt")), std::optional<std::string>("melk\r\n"));
        QCOMPARE(f.script.texts(), QStringList{messages::saved});
        QCOMPARE(f.script.boxes().front().type, BoxType::Information);
        // No refresh is asked for here, so closing after a save has to bring the new note into the
        // list.
        QCOMPARE(f.listed(), QStringList{QStringLiteral("Boodschappen")});
    }

    void textIsStoredWithCrLfAndUnicodeRoundTrips()
    {
        GuiFixture f;
        f.start();
        // Mixes characters of two, three and four bytes in UTF-8; the last one also takes two code
        // units in a QString.
        const QString title = QStringLiteral("Café 日本語 📝");
        f.withNewNoteWindow([&] {
            type(title, QStringLiteral("één\ntwee €"));
            ui().saveButton->click();
        });
        // toStdString() gives UTF-8, and the content is spelled out in bytes so that the source
        // file's encoding plays no part: é is c3 a9 and € is e2 82 ac. The single \n that was
        // typed has become \r\n.
        QCOMPARE(f.readFile(dataFile(title.toStdString() + ".txt")),
                 std::optional<std::string>("\xc3\xa9\xc3\xa9n\r\ntwee \xe2\x82\xac\r\n"));
        QCOMPARE(f.listed(), QStringList{title});
    }

    void emptyFieldGivesFillInMessageAndTouchesNothing_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty text") << QStringLiteral("Boodschappen") << QString();
        QTest::newRow("empty title") << QString() << QStringLiteral("melk");
        QTest::newRow("both empty") << QString() << QString();
        // A title of only white space could not be told apart in the list.
        QTest::newRow("title of blanks") << QStringLiteral("   ") << QStringLiteral("melk");
        // Blank means more than the space character: a tab and U+00A0 count as white space too.
        QTest::newRow("title of a tab and a no-break space") << QStringLiteral("\t\u00a0") << QStringLiteral("melk");
    }

    void emptyFieldGivesFillInMessageAndTouchesNothing()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        GuiFixture f;
        f.start();
        const bool closed = f.withNewNoteWindow([&] {
            type(title, text);
            ui().saveButton->click();
            QVERIFY(theNewNoteDialog()->isVisible());
            // The title is compared as typed, so a title of three blanks must still be three
            // blanks after the message.
            QCOMPARE(ui().titleField->text(), title);
            QCOMPARE(ui().textEdit->toPlainText(), text);
        });
        QVERIFY(!closed);
        QCOMPARE(f.script.texts(), QStringList{messages::fillIn});
        // Not even an empty data folder may appear: the fields are checked before anything is done
        // on disk.
        QVERIFY(!std::filesystem::exists("data"));
    }

    void blanksInTheTextAreContent()
    {
        GuiFixture f;
        f.start();
        f.withNewNoteWindow([] {
            type(QStringLiteral(" x "), QStringLiteral(" "));
            ui().saveButton->click();
        });
        // Blanks are refused only as a whole title. Here neither field is trimmed: the title " x "
        // gives the file " x .txt", and a text of one blank is stored as that blank and a line
        // break.
        QCOMPARE(f.readFile(dataFile(" x .txt")), std::optional<std::string>(" \r\n"));
        QCOMPARE(f.script.texts(), QStringList{messages::saved});
    }

    void titleIsSavedOrRefused_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Outcome>("outcome");
        // Names that would leave the data folder, that no file can have, or
        // that no one could type back.
        QTest::newRow("missing subfolder") << QStringLiteral("geenmap/x") << Outcome::Refused;
        QTest::newRow("parent folder") << QStringLiteral("../x") << Outcome::Refused;
        QTest::newRow("parent folder alone") << QStringLiteral("..") << Outcome::Refused;
        // Refused on every platform, although a backslash is an ordinary character in a Linux file
        // name. Compare the root-relative row further down, which Linux saves.
        QTest::newRow("parent folder with a backslash") << QStringLiteral("..\\x") << Outcome::Refused;
        QTest::newRow("absolute path") << QStringLiteral("/tmp/quillet-escape") << Outcome::Refused;
        // With .txt added this makes 304 characters, above the 255 that common file systems allow
        // for one name.
        QTest::newRow("over-long name") << QString(300, QLatin1Char('n')) << Outcome::Refused;
        // Pasted with its line break, or with a tab.
        QTest::newRow("line feed") << QStringLiteral("twee\nregels") << Outcome::Refused;
        QTest::newRow("tab") << QStringLiteral("met\ttab") << Outcome::Refused;
        // U+0085 is a control character beyond ASCII, so looking only for codes below 32 would let
        // it through.
        QTest::newRow("C1 control") << QStringLiteral("a\u0085b") << Outcome::Refused;
        // Names Windows refuses, which Linux takes.
        QTest::newRow("colon") << QStringLiteral("a:b") << refusedOnWindows;
        QTest::newRow("question mark") << QStringLiteral("wat?") << refusedOnWindows;
        QTest::newRow("asterisk") << QStringLiteral("ster*") << refusedOnWindows;
        QTest::newRow("double quote") << QStringLiteral("zo\"n") << refusedOnWindows;
        QTest::newRow("angle brackets") << QStringLiteral("<b>") << refusedOnWindows;
        QTest::newRow("bar") << QStringLiteral("a|b") << refusedOnWindows;
        QTest::newRow("device name") << QStringLiteral("CON") << refusedOnWindows;
        // Windows reserves device names in any letter case and with an extension, so the resulting
        // nul.log.txt would still mean the device.
        QTest::newRow("device name in lower case with an extension") << QStringLiteral("nul.log") << refusedOnWindows;
        QTest::newRow("device name with trailing blanks") << QStringLiteral("COM1  ") << refusedOnWindows;
        QTest::newRow("drive") << QStringLiteral("C:\\quillet-escape") << refusedOnWindows;
        QTest::newRow("drive-relative") << QStringLiteral("C:quillet-escape") << refusedOnWindows;
        QTest::newRow("UNC path") << QStringLiteral("\\\\server\\share\\x") << refusedOnWindows;
        QTest::newRow("root-relative with a backslash") << QStringLiteral("\\quillet-escape") << refusedOnWindows;
        // Odd, and still a title everywhere.
        QTest::newRow("three dots") << QStringLiteral("...") << Outcome::Saved;
        QTest::newRow("dots before") << QStringLiteral("..a") << Outcome::Saved;
        // The file is called "einde..txt", so the title's dot is not at the end of the file name,
        // where Windows would drop it.
        QTest::newRow("trailing dot") << QStringLiteral("einde.") << Outcome::Saved;
        QTest::newRow("hidden") << QStringLiteral(".verborgen") << Outcome::Saved;
        QTest::newRow("blanks around") << QStringLiteral("  twee spaties  ") << Outcome::Saved;
        QTest::newRow("like a device name") << QStringLiteral("console") << Outcome::Saved;
        // The reserved names have a single digit after COM, so com10 is an ordinary name; a check
        // that looked only at how the title begins would refuse it wrongly.
        QTest::newRow("no device name") << QStringLiteral("com10") << Outcome::Saved;
        QTest::newRow("no-break space") << QStringLiteral("a\u00a0b") << Outcome::Saved;
        QTest::newRow("right-to-left override") << QStringLiteral("\u202etxt.exe") << Outcome::Saved;
        // Holds an accented letter built from combining marks next to a precomposed one. Both have
        // to come back from the folder as typed, without being normalised to one form.
        QTest::newRow("combining accents") << QStringLiteral("e\u0301\u0301 caf\u00e9") << Outcome::Saved;
        QTest::newRow("emoji") << QStringLiteral("📝 notities 🇳🇱") << Outcome::Saved;
    }

    // A refused title keeps the window and both fields, so that it can be
    // corrected; nothing is written anywhere, inside the data folder or out.
    void titleIsSavedOrRefused()
    {
        QFETCH(QString, title);
        QFETCH(Outcome, outcome);
        GuiFixture f;
        f.start();
        const bool closed = f.withNewNoteWindow([&] {
            type(title, QStringLiteral("melk\nbrood"));
            ui().saveButton->click();
            // Done inside the steps because the fields can only be judged while the window is
            // still open; after a successful save it has already closed.
            if (outcome == Outcome::Refused) {
                QVERIFY(theNewNoteDialog()->isVisible());
                QCOMPARE(ui().titleField->text(), title);
                QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("melk\nbrood"));
            }
        });
        QCOMPARE(closed, outcome == Outcome::Saved);
        if (outcome == Outcome::Refused) {
            QCOMPARE(f.script.texts(), QStringList{messages::createFailed});
            // The snapshot is empty when the data folder holds no files, so a partly written note
            // would show up here.
            QCOMPARE(f.snapshotOfData(), std::string());
        } else {
            QCOMPARE(f.script.texts(), QStringList{messages::saved});
            QCOMPARE(f.readFile(dataFile(title.toStdString() + ".txt")),
                     std::optional<std::string>("melk\r\nbrood\r\n"));
            QCOMPARE(f.listed(), QStringList{title});
        }
        // Expected for both outcomes. Even a refused title leaves the data folder behind, unlike
        // an empty field, which stops the save before the folder is made.
        QCOMPARE(filesBesideData(), std::string("data;"));
        // An absolute title would end up outside the current folder, where the listing above
        // cannot see it, so that place is checked by name.
        QVERIFY(!std::filesystem::exists("/tmp/quillet-escape.txt"));
#ifdef _WIN32
        QVERIFY(!std::filesystem::exists("C:\\quillet-escape.txt"));
#endif
    }

    void failedWriteKeepsFieldsAndOldNote_data()
    {
        QTest::addColumn<bool>("nameTakenByFolder");
        QTest::newRow("write refused") << false;
        QTest::newRow("note's name taken by a folder") << true;
    }

    void failedWriteKeepsFieldsAndOldNote()
    {
        QFETCH(bool, nameTakenByFolder);
        GuiFixture f;
        // Creates data and, inside it, a folder called a.txt, so the path where the note should go
        // exists but is no file.
        if (nameTakenByFolder)
            std::filesystem::create_directories(dataFile("a.txt"));
        else
            f.writeFile(dataFile("a.txt"), "oud\r\n");
        f.start();
        const std::string before = f.snapshotOfData();
        // Needed in both rows: a.txt already exists, as a file or as a folder, so the question
        // comes before the attempt to write.
        f.script.answer(Answer::Yes); // replace what is there
        const bool closed = f.withNewNoteWindow([&] {
            type(QStringLiteral("a"), QStringLiteral("een nieuwe, langere tekst"));
            // Held in an optional so that the fault is set up in one row only. It is destroyed
            // when the steps end, before the files are read back.
            std::optional<ScopedSaveFault> failing;
            if (!nameTakenByFolder)
                failing.emplace(SaveFault::WriteRefused);
            ui().saveButton->click();
            QVERIFY(theNewNoteDialog()->isVisible());
            QCOMPARE(ui().titleField->text(), QStringLiteral("a"));
            QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("een nieuwe, langere tekst"));
        });
        QVERIFY(!closed);
        // The order matters: first the question, then the failure, and no message that the note
        // was saved.
        QCOMPARE(f.script.texts(), (QStringList{messages::replaceQuestion, messages::createFailed}));
        // Compares names and contents, so it catches a damaged old note as well as a temporary
        // file left in the folder. The next check does the same for the folder around it.
        QCOMPARE(f.snapshotOfData(), before);
        QCOMPARE(filesBesideData(), std::string("data;"));
        if (nameTakenByFolder)
            QVERIFY(std::filesystem::is_directory(dataFile("a.txt")));
        else
            QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("oud\r\n"));
    }

    void existingTitleAsksBeforeReplacing_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("closed");
        QTest::newRow("yes replaces") << Answer::Yes << QByteArray("nieuw\r\n") << true;
        QTest::newRow("cancel keeps both") << Answer::Cancel << QByteArray("oud\r\n") << false;
    }

    void existingTitleAsksBeforeReplacing()
    {
        QFETCH(Answer, answer);
        QFETCH(QByteArray, stored);
        QFETCH(bool, closed);
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "oud\r\n");
        f.start();
        f.script.answer(answer);
        const bool closedBySave = f.withNewNoteWindow([] {
            type(QStringLiteral("a"), QStringLiteral("nieuw"));
            ui().saveButton->click();
            // Holds in the cancel row only; after a yes the window has closed and there are no
            // fields to compare.
            if (theNewNoteDialog()->isVisible()) {
                QCOMPARE(ui().titleField->text(), QStringLiteral("a"));
                QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("nieuw"));
            }
        });
        QCOMPARE(closedBySave, closed);
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>(stored.toStdString()));
        const dialogs::Box& question = f.script.boxes().front();
        QCOMPARE(question.text, messages::replaceQuestion);
        QCOMPARE(question.type, BoxType::Confirmation);
        QCOMPARE(question.defaultAnswer, Answer::Cancel);
        // Replacing brings up the question and then the message that the note was saved, two
        // boxes. Cancelling stops after the question.
        QCOMPARE(f.script.boxes().size(), closed ? 2u : 1u);
    }

    void everyCloseRefreshesListAndWritesNothing_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("closed");
        const char* ways[] = {"close box", "escape", "discard button"};
        // Three ways with two answers give six rows with typed text; the four rows below cover
        // empty fields.
        for (int way = 0; way < 3; ++way) {
            // Typed text is only given up after the question, whichever way.
            QTest::addRow("%s, typed, yes", ways[way]) << way << true << Answer::Yes << true;
            QTest::addRow("%s, typed, cancel", ways[way]) << way << true << Answer::Cancel << false;
        }
        // With nothing typed, only the button asks.
        QTest::newRow("close box, empty") << 0 << false << Answer::Yes << true;
        // The answer in this row is never used, as no question comes up; only the discard button
        // asks when the fields are empty.
        QTest::newRow("escape, empty") << 1 << false << Answer::Yes << true;
        QTest::newRow("discard button, empty, yes") << 2 << false << Answer::Yes << true;
        QTest::newRow("discard button, empty, cancel") << 2 << false << Answer::Cancel << false;
    }

    void everyCloseRefreshesListAndWritesNothing()
    {
        QFETCH(int, way);
        QFETCH(bool, typed);
        QFETCH(Answer, answer);
        QFETCH(bool, closed);
        GuiFixture f;
        f.start();
        f.script.answer(answer);
        const bool closedBySteps = f.withNewNoteWindow([&] {
            if (typed)
                type(QStringLiteral("a"), QStringLiteral("tekst"));
            // Another program adds a note meanwhile; only a refresh shows it.
            f.writeFile(dataFile("van buiten.txt"), "x\r\n");
            // The numbers are positions in the ways array of the data slot. Escape is sent to the
            // text box, not to the window, so the key also has to work while the user is typing.
            if (way == 0)
                theNewNoteDialog()->close();
            else if (way == 1)
                QTest::keyClick(ui().textEdit, Qt::Key_Escape);
            else
                ui().discardButton->click();
            if (theNewNoteDialog()->isVisible()) {
                QCOMPARE(ui().titleField->text(), typed ? QStringLiteral("a") : QString());
                QCOMPARE(ui().textEdit->toPlainText(), typed ? QStringLiteral("tekst") : QString());
            }
        });
        QCOMPARE(closedBySteps, closed);
        // Escape with empty fields gives false, so no box may appear; the discard button with
        // empty fields gives true because way is 2.
        const bool asked = typed || way == 2;
        QCOMPARE(f.script.texts(), asked ? QStringList{messages::discardQuestion} : QStringList{});
        if (asked)
            QCOMPARE(f.script.boxes().front().type, BoxType::Confirmation);
        // Expected in the cancel rows too, where the steps left the window open: the list has been
        // refreshed by the time withNewNoteWindow() returns.
        QCOMPARE(f.listed(), QStringList{QStringLiteral("van buiten")});
        // A snapshot gives a file's path, a line break, its content and then a line with two
        // dashes. One such block means that the typed note "a" was not written.
        QCOMPARE(f.snapshotOfData(), std::string("data/van buiten.txt\nx\r\n\n--\n"));
    }

    void everyShowingStartsEmpty()
    {
        GuiFixture f;
        f.start();
        // These steps neither save nor close, so the fields still hold text when they end. The
        // second showing must not bring it back.
        f.withNewNoteWindow([] { type(QStringLiteral("half"), QStringLiteral("af")); });
        f.withNewNoteWindow([] {
            QCOMPARE(ui().titleField->text(), QString());
            QCOMPARE(ui().textEdit->toPlainText(), QString());
        });
    }

    void layoutAndNames()
    {
        GuiFixture f;
        f.start();
        f.withNewNoteWindow([] {
            QUILLET_VERIFY_AS_DRAWN(theNewNoteDialog());
            QCOMPARE(ui().titleField->placeholderText(), QStringLiteral("Titel..."));
            QCOMPARE(ui().titleField->accessibleName(), QStringLiteral("Titel"));
            QCOMPARE(ui().textEdit->accessibleName(), QStringLiteral("Tekst"));
            QCOMPARE(ui().discardButton->text(), QStringLiteral("Verwijderen"));
            QCOMPARE(ui().saveButton->text(), QStringLiteral("Opslaan"));
            // Five widgets for four presses of Tab: the starting field, then one for each press.
            // Ending at the title field again shows that the round is complete and that no other
            // control takes the focus in between.
            const QList<QWidget*> expected{ui().titleField, ui().textEdit, ui().saveButton, ui().discardButton,
                                           ui().titleField};
            QCOMPARE(tabOrder(ui().titleField, 4), expected);
        });
    }
};

QUILLET_GUI_TEST_MAIN(TestNewNote)

#include "tst_newnote.moc"
