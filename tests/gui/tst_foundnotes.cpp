// Every entry of the list opens the very file that was found, and saves back
// to it: whatever its extension or the bytes of its name, beside another file
// of the same display name, through a folder link; files that are no notes
// (temporary files of Quillet or of a sync engine) are not listed; and the
// list follows a data folder that another program replaced.
#include "guifixture.h"
#include "messages.h"

#include "windows/mainwindow.h"
#include "windows/notewindow.h"

#include <QDir>
#include <QTest>

using dialogs::Answer;
namespace fs = std::filesystem;

namespace {

NoteWindowControls ui()
{
    return noteWindow();
}

// The row the list shows the file in, found by what the file holds.
int rowHolding(const GuiFixture& f, const QString& name, const QString& text)
{
    for (int row = 0; row < f.listed().size(); ++row) {
        if (f.listed()[row] != name)
            continue;
        f.clickRow(row);
        const bool holds = ui().textEdit->toPlainText() == text;
        theNoteWindow()->close();
        if (holds)
            return row;
    }
    return -1;
}

} // namespace

class TestFoundNotes : public QObject {
    Q_OBJECT

private slots:
    void entryOpensAndSavesTheFileThatWasFound_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("entry");
        QTest::newRow("another extension") << QByteArray("readme.md") << QStringLiteral("readme.md");
        QTest::newRow("no extension") << QByteArray("notities") << QStringLiteral("notities");
        QTest::newRow("two extensions") << QByteArray("a.txt.txt") << QStringLiteral("a.txt");
#ifndef _WIN32 // Windows names are UTF-16: every name there is text
        QTest::newRow("a name that is not UTF-8") << QByteArray("caf\xe9.txt") << QStringLiteral("caf\ufffd");
#endif
        QTest::newRow("in a subfolder") << QByteArray("oud/foto.jpg")
                                        << QDir::toNativeSeparators(QStringLiteral("oud/foto.jpg"));
    }

    void entryOpensAndSavesTheFileThatWasFound()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, entry);
        GuiFixture f;
        const std::string path = dataFile(file.toStdString());
        f.writeFile(path, "eerste regel\r\n");
        f.start();
        QCOMPARE(f.listed(), QStringList{entry});
        f.clickEntry(entry);
        QVERIFY(f.script.boxes().empty());
        QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("eerste regel\n"));
        typeIntoNoteAtEnd(QStringLiteral("tweede"));
        theNoteWindow()->close();
        QCOMPARE(f.script.texts(), QStringList{messages::saved});
        QCOMPARE(f.readFile(path), std::optional<std::string>("eerste regel\r\ntweede\r\n"));
        // Nothing else was written: no "<entry>.txt" beside it.
        QCOMPARE(f.listed(), QStringList{entry});
    }

    void twoFilesOfTheSameNameEachOpenTheirOwn()
    {
        GuiFixture f;
        f.writeFile(dataFile("x"), "zonder extensie\r\n");
        f.writeFile(dataFile("x.txt"), "met extensie\r\n");
        f.start();
        QCOMPARE(f.listed(), (QStringList{"x", "x"}));
        const int bare = rowHolding(f, "x", "zonder extensie\n");
        const int withExtension = rowHolding(f, "x", "met extensie\n");
        QVERIFY(bare >= 0 && withExtension >= 0 && bare != withExtension);
        f.clickRow(bare);
        typeIntoNoteAtEnd(QStringLiteral("!"));
        theNoteWindow()->close();
        QCOMPARE(f.readFile(dataFile("x")), std::optional<std::string>("zonder extensie\r\n!\r\n"));
        QCOMPARE(f.readFile(dataFile("x.txt")), std::optional<std::string>("met extensie\r\n"));
    }

    void temporaryFilesAreNotListed()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        // Left behind by a save that was cut short, and by a sync engine.
        f.writeFile(dataFile(".quillet-0123456789abcdef.tmp"), "half");
        f.writeFile(dataFile(".syncthing.groot.txt.tmp"), "onderweg");
        f.writeFile(dataFile("~syncthing~b.txt.tmp"), "onderweg");
        // The user's own text in a conflict copy is a note like any other.
        f.writeFile(dataFile("a.sync-conflict-20261215-101500-ABCDEFG.txt"), "de andere kant\r\n");
        f.start();
        QCOMPARE(f.listed().size(), 2);
        QVERIFY(f.listed().contains(QStringLiteral("a")));
        QVERIFY(f.listed().contains(QStringLiteral("a.sync-conflict-20261215-101500-ABCDEFG")));
    }

    void syncEngineReplacingAnUntouchedNoteIsShown()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        // How a sync engine delivers a file: a temporary name, then a rename over the note.
        f.writeFile(dataFile(".syncthing.a.txt.tmp"), "melk\r\nvan de andere computer\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(f.listed(), QStringList{QStringLiteral("a")}, 2000);
        fs::rename(dataFile(".syncthing.a.txt.tmp"), dataFile("a.txt"));
        QTRY_COMPARE(ui().textEdit->toPlainText(), QStringLiteral("melk\nvan de andere computer\n"));
        QCOMPARE(f.listed(), QStringList{QStringLiteral("a")});
        theNoteWindow()->close();
        QVERIFY(f.script.boxes().empty());
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nvan de andere computer\r\n"));
    }

    void folderLinksAreFollowed_data()
    {
        QTest::addColumn<bool>("linkedDataFolder");
        QTest::newRow("data is a link") << true;
        QTest::newRow("a link inside data") << false;
    }

    void folderLinksAreFollowed()
    {
        QFETCH(bool, linkedDataFolder);
        GuiFixture f;
        f.writeFile("elders/Lijst.txt", "melk\r\n");
        if (linkedDataFolder) {
            if (!makeFolderLink("elders", "data"))
                QSKIP(noFolderLinksHere);
        } else {
            fs::create_directory("data");
            if (!makeFolderLink("../elders", dataFile("map")))
                QSKIP(noFolderLinksHere);
        }
        const QString entry =
            linkedDataFolder ? QStringLiteral("Lijst") : QDir::toNativeSeparators(QStringLiteral("map/Lijst"));
        f.start();
        QCOMPARE(f.listed(), QStringList{entry});
        f.clickEntry(entry);
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        theNoteWindow()->close();
        QCOMPARE(f.readFile("elders/Lijst.txt"), std::optional<std::string>("melk\r\nbrood\r\n"));
        QVERIFY(isFolderLink(linkedDataFolder ? "data" : dataFile("map")));
    }

    void aLinkLoopListsEveryNoteOnce()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "x\r\n");
        f.writeFile(dataFile("sub/b.txt"), "y\r\n");
        if (!makeFolderLink("..", dataFile("sub/terug")) || !makeFolderLink(".", dataFile("hier")))
            QSKIP(noFolderLinksHere);
        f.start();
        QStringList listed = f.listed();
        listed.sort();
        QCOMPARE(listed, (QStringList{"a", QDir::toNativeSeparators("sub/b")}));
    }

    void listFollowsADataFolderReplacedByAnotherProgram()
    {
        GuiFixture f;
        f.writeFile(dataFile("oud.txt"), "x\r\n");
        f.start();
        QCOMPARE(f.listed(), QStringList{QStringLiteral("oud")});
        fs::rename("data", "data.bewaard");
        f.writeFile(dataFile("nieuw.txt"), "y\r\n");
        QTRY_COMPARE(f.listed(), QStringList{QStringLiteral("nieuw")});
        // And the new folder is watched itself.
        f.writeFile(dataFile("later.txt"), "z\r\n");
        QTRY_COMPARE(f.listed().size(), 2);
        f.clickEntry(QStringLiteral("later"));
        QCOMPARE(ui().textEdit->toPlainText(), QStringLiteral("z\n"));
    }
};

QUILLET_GUI_TEST_MAIN(TestFoundNotes)

#include "tst_foundnotes.moc"
