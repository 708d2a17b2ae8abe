// Finding in the note on show (Ctrl+F, Enter/F3 and Shift with them,
// Escape), the main search's words shown in a note opened from it, a query
// that finds nothing made a new note's title, and the notes' folder opened.
#include "guifixture.h"

#include "search/notesearch.h"
#include "windows/mainwindow.h"
#include "windows/newnotedialog.h"
#include "windows/notewindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>

namespace {

// Looked up by object name at each call. The result is used without a null check throughout, so
// the name here must match the one the window gives the field.
QLineEdit* findField()
{
    return theNoteWindow()->findChild<QLineEdit*>(QStringLiteral("findField"));
}

// Reads the label beside the field, which holds either a position such as "1 van 3" or "Niet
// gevonden".
QString findCount()
{
    return theNoteWindow()->findChild<QLabel*>(QStringLiteral("findCount"))->text();
}

// The text the text box has selected (the current match), and how many
// stretches are highlighted.
QString selected()
{
    return noteWindow().textEdit->textCursor().selectedText();
}

// Counts the extra selections set on the text box at this moment, which need not be all matches in
// the note: in a long note only those in sight are there. The cast to int lets QCOMPARE take plain
// numbers, as it wants both sides of one type.
int highlighted()
{
    return static_cast<int>(noteWindow().textEdit->extraSelections().size());
}

// Opens the field with the real shortcut and types the query into it, so a caller can check the
// outcome at once. A check that fails in here leaves only this helper: the test is marked as
// failed but its next lines still run.
void findInNote(const QString& query)
{
    press(theNoteWindow(), QKeyCombination(Qt::CTRL, Qt::Key_F));
    QVERIFY(findField()->isVisible());
    QCOMPARE(QApplication::focusWidget(), findField());
    typeText(findField(), query);
}

// Opens the search, types the query and waits for the whole answer.
void search(const QString& query)
{
    // The wait for the answer matters: without it a caller could compare the list, or press Enter,
    // while the results are still coming in.
    mainWindow().actionSearch->trigger();
    typeText(mainWindow().searchField, query);
    QTRY_VERIFY(theMainWindow()->search().answered());
}

// A handler for file: addresses, standing in for the system's file manager.
class FileManager : public QObject {
    Q_OBJECT

public:
    // The addresses in the order they came, so a test can tell one opening from none or two.
    QList<QUrl> opened;

public slots:
    // Qt calls this by its name, given as a string to setUrlHandler. Renaming it, or taking it out
    // of the slots, still compiles but no address would arrive.
    void openUrl(const QUrl& url) { opened << url; }
};

} // namespace

// Qt Test runs each private slot as a test and takes the rows for it from the slot of the same
// name ending in _data. Each test makes its own GuiFixture, and so starts the program for itself.
class TestFindInNote : public QObject {
    Q_OBJECT

private slots:
    void theFieldTakesTheTopOfTheTextBoxUntilItCloses()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "een twee\r\n");
        // Taken before the field opens: the measure for the smaller box while the field is there
        // and for the full one after Escape.
        const QRect drawn = noteWindow().textEdit->geometry();
        findInNote(QStringLiteral("twee"));
        const QRect field = findField()->geometry();
        QCOMPARE(field.top(), drawn.top());
        QCOMPARE(field.left(), drawn.left());
        // QRect counts bottom() as the last row inside the rectangle, so "greater than" means the
        // field and the text share no row of pixels. With the unchanged bottom edge below, the box
        // gives up room at its top only.
        QVERIFY(noteWindow().textEdit->geometry().top() > field.bottom());
        QCOMPARE(noteWindow().textEdit->geometry().bottom(), drawn.bottom());
        QCOMPARE(selected(), QStringLiteral("twee"));
        press(theNoteWindow(), Qt::Key_Escape);
        QVERIFY(theNoteWindow()->isVisible()); // Escape closed the field, not the window
        QVERIFY(!findField()->isVisible());
        QCOMPARE(noteWindow().textEdit->geometry(), drawn);
        QCOMPARE(QApplication::focusWidget(), noteWindow().textEdit);
        // "een " takes positions 0 to 3, so "twee" begins at 4.
        QCOMPARE(noteWindow().textEdit->textCursor().position(), 4); // at the match, nothing selected
        QVERIFY(!noteWindow().textEdit->textCursor().hasSelection());
        QCOMPARE(highlighted(), 0);
        press(theNoteWindow(), Qt::Key_Escape);
        QVERIFY(!theNoteWindow()->isVisible());
        QVERIFY(f.script.boxes().empty()); // nothing changed, nothing saved
    }

    void goingThroughTheMatches_data()
    {
        QTest::addColumn<QList<QKeyCombination>>("keys"); // pressed in the field after typing "cafe"
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("at"); // where the current match begins
        // Positions in the editor, where a line break counts as one character although the file
        // has two. "Café au lait" is 12 long, so its break is at 12 and CAFE begins at 13; that
        // ends at 17 with its own break, and café begins at 18.
        const QList<int> starts{0, 13, 18}; // Café, CAFE, café
        // No key at all: typing the query already selects the first match.
        QTest::newRow("the first") << QList<QKeyCombination>{} << "1 van 3" << starts[0];
        QTest::newRow("Enter: the next") << QList<QKeyCombination>{Qt::Key_Return} << "2 van 3" << starts[1];
        QTest::newRow("F3: the next") << QList<QKeyCombination>{Qt::Key_F3} << "2 van 3" << starts[1];
        // From match 1, three times Enter goes to 2, 3 and back to 1.
        QTest::newRow("wrapping round") << QList<QKeyCombination>{Qt::Key_Return, Qt::Key_Return, Qt::Key_Return}
                                        << "1 van 3" << starts[0];
        // One back from match 1 wraps round to the last, the café at 18.
        QTest::newRow("Shift+Enter: the one before")
            << QList<QKeyCombination>{QKeyCombination(Qt::SHIFT, Qt::Key_Return)} << "3 van 3" << starts[2];
        QTest::newRow("Shift+F3 after F3")
            << QList<QKeyCombination>{Qt::Key_F3, QKeyCombination(Qt::SHIFT, Qt::Key_F3)} << "1 van 3" << starts[0];
    }

    void goingThroughTheMatches()
    {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(QString, count);
        QFETCH(int, at);
        GuiFixture f;
        f.startWithNoteOpen("a", "Café au lait\r\nCAFE\r\ncafé\r\n");
        findInNote(QStringLiteral("cafe"));
        QCOMPARE(highlighted(), 3); // every occurrence, accents and case ignored
        // The keys go to the field itself, so this also shows that F3 and Shift+F3 work while the
        // field has the keyboard.
        for (const QKeyCombination key : keys)
            QTest::keyClick(findField(), key.key(), key.keyboardModifiers());
        QCOMPARE(findCount(), count);
        QCOMPARE(noteWindow().textEdit->textCursor().selectionStart(), at);
        // Only the length is compared, because the selection has the note's own spelling: Café,
        // CAFE or café, each four characters.
        QCOMPARE(selected().size(), 4);
        QCOMPARE(QApplication::focusWidget(), findField()); // typing goes on in the field
    }

    void nothingFound()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "een twee\r\n");
        findInNote(QStringLiteral("drie"));
        QCOMPARE(findCount(), QStringLiteral("Niet gevonden"));
        QCOMPARE(highlighted(), 0);
        // Enter with no match to go to must leave the message as it is.
        QTest::keyClick(findField(), Qt::Key_Return);
        QCOMPARE(findCount(), QStringLiteral("Niet gevonden"));
    }

    void anEditIsSeenByTheNextFind()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "een\r\n");
        findInNote(QStringLiteral("twee"));
        QCOMPARE(findCount(), QStringLiteral("Niet gevonden"));
        // The field stays open with its query while the text changes. F3 then goes to the window
        // and must search the text as it is now, not the matches of the first search: the one
        // "twee" gives "1 van 1".
        typeIntoNoteAtEnd(QStringLiteral("twee"));
        press(theNoteWindow(), Qt::Key_F3);
        QCOMPARE(findCount(), QStringLiteral("1 van 1"));
        QCOMPARE(selected(), QStringLiteral("twee"));
    }

    // Opened from the search: the words are shown in the text, the first in
    // view; a name that matches opens the text at the top. Nothing of it is
    // saved, and it goes with the first edit or Escape.
    void aNoteOpenedFromTheSearchShowsItsWords_data()
    {
        // The file's name without its extension. "koffie" matches the query by name as well as by
        // text, "recept" by text alone.
        QTest::addColumn<std::string>("name");
        QTest::addColumn<bool>("atTheTop");
        QTest::newRow("found by its text") << std::string("recept") << false;
        QTest::newRow("found by its name") << std::string("koffie") << true;
    }

    void aNoteOpenedFromTheSearchShowsItsWords()
    {
        QFETCH(std::string, name);
        QFETCH(bool, atTheTop);
        GuiFixture f;
        std::string text;
        // Enough lines to push the last one, with the words, out of sight when the note opens at
        // the top. The two spellings in that line give the count of 2 below.
        for (int line = 0; line < 200; ++line)
            text += "regel " + std::to_string(line) + "\r\n";
        text += "sterke Koffie en koffie\r\n";
        f.writeFile(dataFile(name + ".txt"), text);
        f.start();
        search(QStringLiteral("koffie"));
        // One entry, also in the row where both the name and the text match.
        QCOMPARE(f.listed(), QStringList{QString::fromStdString(name)});
        QTest::keyClick(mainWindow().searchField, Qt::Key_Return);
        QVERIFY(theNoteWindow()->isVisible());
        QCOMPARE(highlighted(), atTheTop ? 0 : 2); // what is in sight
        QPlainTextEdit* box = noteWindow().textEdit;
        if (atTheTop) {
            QCOMPARE(box->textCursor().position(), 0);
            QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier); // the words are shown down there
            // The highlights follow the scrolling a moment later, so this waits for them.
            QTRY_COMPARE(highlighted(), 2);
        } else {
            // The text ends in a line break, so the document has an empty block after this one;
            // the cursor must be on the match, not at the very end.
            QCOMPARE(box->textCursor().block().text(), QStringLiteral("sterke Koffie en koffie"));
            // Both rectangles are in the viewport's coordinates, so an overlap means the cursor is
            // in sight.
            QVERIFY(box->cursorRect().intersects(box->viewport()->rect()));
        }
        press(theNoteWindow(), Qt::Key_Escape); // the words go, the window stays
        QVERIFY(theNoteWindow()->isVisible());
        QCOMPARE(highlighted(), 0);
        press(theNoteWindow(), Qt::Key_Escape);
        QVERIFY(!theNoteWindow()->isVisible());
        // The whole file is compared with what was written, so that neither showing the words nor
        // taking them away counts as an edit that gets saved.
        QCOMPARE(f.readFile(dataFile(name + ".txt")), std::optional<std::string>(text));
        QVERIFY(f.script.boxes().empty());
    }

    void theFirstEditTakesTheWordsAway()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "koffie\r\n");
        f.start();
        search(QStringLiteral("koffie"));
        QTest::keyClick(mainWindow().searchField, Qt::Key_Return);
        QCOMPARE(highlighted(), 1);
        typeIntoNoteAtEnd(QStringLiteral("!"));
        QCOMPARE(highlighted(), 0);
    }

    // A query that matches no note becomes the title of a new one on Enter;
    // given up, the search is as it was.
    void enterOnAQueryThatFindsNothingMakesANote_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved") << true;
        QTest::newRow("given up") << false;
    }

    void enterOnAQueryThatFindsNothingMakesANote()
    {
        QFETCH(bool, saved);
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "een\r\n");
        f.start();
        search(QStringLiteral("Kerstlijst"));
        QVERIFY(f.listed().isEmpty());
        QString title;
        QWidget* focus = nullptr;
        // Set before Enter is pressed, because the key press returns only when the new-note window
        // has closed again. The timer fires inside that window's event loop; what it sees there is
        // kept in title and focus and compared afterwards, as a failing check in the lambda would
        // leave only the lambda.
        QTimer::singleShot(0, theNewNoteDialog(), [&] {
            QVERIFY(QTest::qWaitForWindowActive(theNewNoteDialog()));
            title = newNoteWindow().titleField->text();
            focus = QApplication::focusWidget();
            if (saved) {
                typeText(newNoteWindow().textEdit, QStringLiteral("boom"));
                newNoteWindow().saveButton->click();
            } else {
                theNewNoteDialog()->done(QDialog::Rejected);
            }
        });
        QTest::keyClick(mainWindow().searchField, Qt::Key_Return);
        QCOMPARE(title, QStringLiteral("Kerstlijst"));
        // The title is filled in already, so the keyboard waits in the text.
        QCOMPARE(focus, newNoteWindow().textEdit);
        QVERIFY(mainWindow().searchField->isVisible());
        QCOMPARE(mainWindow().searchField->text(), QStringLiteral("Kerstlijst"));
        if (saved) {
            QCOMPARE(f.readFile(dataFile("Kerstlijst.txt")), std::optional<std::string>("boom\r\n"));
            // The search still holds the query, and the new note answers to it by its name; "a"
            // stays out of the list. The list catches up after the save, hence the wait.
            QTRY_COMPARE(f.listed(), QStringList{QStringLiteral("Kerstlijst")});
        } else {
            QVERIFY(!f.readFile(dataFile("Kerstlijst.txt")));
            QVERIFY(f.listed().isEmpty());
        }
    }

    void theNotesFolderIsOpened_data()
    {
        QTest::addColumn<bool>("dataMissing");
        QTest::newRow("there") << false;
        QTest::newRow("missing: made first") << true;
    }

    void theNotesFolderIsOpened()
    {
        QFETCH(bool, dataMissing);
        GuiFixture f;
        // With no file written there is no data folder either, which is the "missing" case.
        if (!dataMissing)
            f.writeFile(dataFile("a.txt"), "een\r\n");
        f.start();
        FileManager manager;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &manager, "openUrl");
        mainWindow().actionOpenFolder->trigger();
        // Qt wants a handler unset before its object is destroyed. The manager is local and a
        // failing check returns at once, so this comes before the checks.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        const QString folder = QDir::current().absoluteFilePath(QStringLiteral("data"));
        QCOMPARE(manager.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(f.script.boxes().empty());
    }

    void aFolderThatCannotBeMadeIsReported()
    {
        GuiFixture f;
        // A plain file takes the name the folder needs, so the folder cannot be made.
        f.writeFile("data", "geen map");
        f.start();
        FileManager manager;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &manager, "openUrl");
        mainWindow().actionOpenFolder->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(manager.opened.isEmpty());
        QCOMPARE(f.script.boxes().size(), std::size_t(1));
        // Only the beginning is compared; the rest of the message can change without breaking this
        // test.
        QVERIFY(f.script.boxes().front().text.startsWith(QStringLiteral("De map met notities")));
    }
};

// FileManager and TestFindInNote are declared in this .cpp with Q_OBJECT, so the .moc include
// below is needed for their meta-objects.
QUILLET_GUI_TEST_MAIN(TestFindInNote)
#include "tst_findinnote.moc"
