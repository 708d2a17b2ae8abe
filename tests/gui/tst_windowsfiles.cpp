// Notes on a Windows file system, where names are compared without regard
// to case and other programs' saves are heard through the system's change
// notifications: what differs from Linux, tested where it differs.
#include "guifixture.h"
#include "messages.h"

#include "windows/mainwindow.h"
#include "windows/newnotedialog.h"
#include "windows/notewindow.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using dialogs::Answer;
namespace fs = std::filesystem;

namespace {

// What the folder holds, by name as the file system spells it.
QStringList namesIn(const fs::path& folder)
{
    QStringList names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names << QString::fromStdWString(entry.path().filename().wstring());
    names.sort();
    return names;
}

// Saves bytes into a note the way another program does: a separate process
// (the system's command interpreter) copies a file over it, in place or by a
// rename.
enum class Writer { InPlace, ReplacedByRename };

void saveAsAnotherProgram(const GuiFixture& f, Writer writer, const std::string& note, const std::string& bytes)
{
    const std::string source = "elders.tmp";
    f.writeFile(source, bytes);
    const QString from = QString::fromStdString(source);
    const QString to = QDir::toNativeSeparators(QString::fromStdString(note));
    const QString command = writer == Writer::InPlace ? QStringLiteral("copy /y \"%1\" \"%2\" >nul").arg(from, to)
                                                      : QStringLiteral("move /y \"%1\" \"%2\" >nul").arg(from, to);
    QProcess other;
    other.setProgram(QStringLiteral("cmd.exe"));
    other.setNativeArguments(QStringLiteral("/c ") + command); // cmd reads its own quotes
    other.start();
    QVERIFY2(other.waitForFinished(30000), "cmd.exe did not finish");
    QCOMPARE(other.exitCode(), 0);
    QCOMPARE(f.readFile(note), std::optional<std::string>(bytes));
}

} // namespace

class TestWindowsFiles : public QObject {
    Q_OBJECT

private slots:
    void newNoteDifferingOnlyInCaseReplacesTheNote()
    {
        GuiFixture f;
        f.writeFile(dataFile("Boodschappen.txt"), "melk\r\n");
        f.start();
        f.script.answer(Answer::Yes);
        const bool closed = f.withNewNoteWindow([] {
            newNoteWindow().titleField->insert(QStringLiteral("BOODSCHAPPEN"));
            typeText(newNoteWindow().textEdit, QStringLiteral("kaas"));
            newNoteWindow().saveButton->click();
        });
        QVERIFY(closed);
        QCOMPARE(f.script.texts(), (QStringList{messages::replaceQuestion, messages::saved}));
        QCOMPARE(namesIn("data").size(), 1);
        QCOMPARE(f.readFile(dataFile("boodschappen.txt")), std::optional<std::string>("kaas\r\n"));
        QCOMPARE(f.listed().size(), 1);
        QCOMPARE(f.listed().front().toLower(), QStringLiteral("boodschappen"));
    }

    void extensionInAnyCaseIsTheNotesOwn_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("entry");
        QTest::newRow("upper case") << QStringLiteral("Lijst.TXT") << QStringLiteral("Lijst");
        QTest::newRow("mixed case") << QStringLiteral("Lijst.Txt") << QStringLiteral("Lijst");
        QTest::newRow("in a subfolder") << QStringLiteral("Oud\\Lijst.tXt") << QStringLiteral("Oud\\Lijst");
    }

    void extensionInAnyCaseIsTheNotesOwn()
    {
        QFETCH(QString, file);
        QFETCH(QString, entry);
        GuiFixture f;
        const std::string path = dataFile(file.toStdString());
        f.writeFile(path, "melk\r\n");
        f.start();
        QCOMPARE(f.listed(), QStringList{entry});
        f.clickEntry(entry);
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        theNoteWindow()->close();
        QCOMPARE(f.script.texts(), QStringList{messages::saved});
        // Saved back under the very name it had: no second file.
        QCOMPARE(f.readFile(path), std::optional<std::string>("melk\r\nbrood\r\n"));
        QCOMPARE(f.listed(), QStringList{entry});
        const fs::path note = fs::u8path(path);
        QCOMPARE(namesIn(note.parent_path()), QStringList{QString::fromStdWString(note.filename().wstring())});
    }

    void anotherProgramsSaveIsShown_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::newRow("in place") << Writer::InPlace;
        QTest::newRow("replaced by a rename") << Writer::ReplacedByRename;
    }

    void anotherProgramsSaveIsShown()
    {
        QFETCH(Writer, writer);
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        saveAsAnotherProgram(f, writer, dataFile("a.txt"), "melk\r\nkaas van de buren\r\n");
        QTRY_COMPARE(noteWindow().textEdit->toPlainText(), QStringLiteral("melk\nkaas van de buren\n"));
        // Nothing to save: the window shows what the file holds.
        theNoteWindow()->close();
        QVERIFY(f.script.boxes().empty());
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nkaas van de buren\r\n"));
    }

    void anotherProgramsNewNoteIsListed()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        f.start();
        saveAsAnotherProgram(f, Writer::ReplacedByRename, dataFile("Nieuw van elders.txt"), "x\r\n");
        QTRY_COMPARE(f.listed().size(), 2);
        QVERIFY(f.listed().contains(QStringLiteral("Nieuw van elders")));
    }

    void editedNoteAsksBeforeOverwritingAnotherProgramsSave()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        saveAsAnotherProgram(f, Writer::InPlace, dataFile("a.txt"), "melk\r\nkaas van de buren\r\n");
        f.script.answer(Answer::Yes);
        theNoteWindow()->close();
        QCOMPARE(f.script.texts(), (QStringList{messages::overwriteQuestion, messages::saved}));
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nbrood\r\n"));
    }
};

QUILLET_GUI_TEST_MAIN(TestWindowsFiles)

#include "tst_windowsfiles.moc"
