// The watch on the open note's file: it tells when another program changed
// the file (once per save, however many events the save makes), follows the
// file that has the note's name after a replace by a rename, and tells
// nothing when the file holds what the note window knows (Quillet's own save).
#include "guifixture.h"

#include "list/notefilewatch.h"
#include "store/notestore.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Change {
    WrittenInPlace,
    ReplacedByRename,
    Removed,
    RewrittenWithTheSameBytes,
};

const std::string note = dataFile("a.txt");

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The file as the watch knows it.
notestore::FileState stateNow()
{
    return notestore::read(notestore::dataPrefix(), notestore::FoundPath(note)).state;
}

// Changes the note's file the way another program would.
void change(Change how, const std::string& bytes)
{
    switch (how) {
    case Change::WrittenInPlace: writeBytes(note, bytes); break;
    case Change::ReplacedByRename:
        writeBytes(note + ".tmp", bytes);
        fs::rename(note + ".tmp", note);
        break;
    case Change::Removed: fs::remove(note); break;
    case Change::RewrittenWithTheSameBytes:
        writeBytes(note, notestore::read(notestore::dataPrefix(), notestore::FoundPath(note)).text);
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestNoteFileWatch : public QObject {
    Q_OBJECT

private slots:
    void tellsOnceWhenAnotherProgramChangedTheFile_data()
    {
        QTest::addColumn<Change>("how");
        QTest::addColumn<int>("told");
        QTest::newRow("written in place") << Change::WrittenInPlace << 1;
        QTest::newRow("replaced by a rename") << Change::ReplacedByRename << 1;
        QTest::newRow("removed") << Change::Removed << 1;
        QTest::newRow("rewritten with the same bytes") << Change::RewrittenWithTheSameBytes << 0;
    }

    void tellsOnceWhenAnotherProgramChangedTheFile()
    {
        QFETCH(Change, how);
        QFETCH(int, told);
        GuiFixture f;
        f.writeFile(note, "melk\r\n");
        NoteFileWatch watch(notestore::dataPrefix());
        watch.watch(notestore::FoundPath(note), stateNow());
        QSignalSpy changed(&watch, &NoteFileWatch::changed);
        QSignalSpy looked(settleTimer(watch), &QTimer::timeout);
        change(how, "kaas\r\n");
        QTRY_VERIFY(looked.count() > 0);
        QCOMPARE(changed.count(), told);
    }

    // The note window saves (a new file renamed over the note) and watches
    // the file with what it wrote: the look after the save's events tells
    // nothing, and the next change another program makes is told.
    void quilletsOwnSaveTellsNothing()
    {
        GuiFixture f;
        f.writeFile(note, "melk\r\n");
        NoteFileWatch watch(notestore::dataPrefix());
        watch.watch(notestore::FoundPath(note), stateNow());
        QSignalSpy changed(&watch, &NoteFileWatch::changed);
        watch.watch(notestore::FoundPath(note),
                    notestore::write(notestore::dataPrefix(), notestore::FoundPath(note), "kaas"));
        watch.lookNow(); // as the look at the note's folder does
        QCOMPARE(changed.count(), 0);
        change(Change::WrittenInPlace, "brood\r\n");
        QTRY_COMPARE(changed.count(), 1);
    }

    void followsTheFileThatHasTheNameAfterAReplace_data()
    {
        QTest::addColumn<Change>("how");
        QTest::addColumn<bool>("holdOldFiles");
        QTest::newRow("replaced by a rename") << Change::ReplacedByRename << false;
#ifndef _WIN32 // Windows renames nothing over a file held open
        // The replaced files live on, and so would a watch on them.
        QTest::newRow("replaced by a rename, the old files held open") << Change::ReplacedByRename << true;
#endif
        QTest::newRow("written in place") << Change::WrittenInPlace << false;
    }

    // After each change the note window reads the file again and watches it
    // with what it read; the next change is told too.
    void followsTheFileThatHasTheNameAfterAReplace()
    {
        QFETCH(Change, how);
        QFETCH(bool, holdOldFiles);
        GuiFixture f;
        f.writeFile(note, "melk\r\n");
        NoteFileWatch watch(notestore::dataPrefix());
        watch.watch(notestore::FoundPath(note), stateNow());
        QSignalSpy changed(&watch, &NoteFileWatch::changed);
        std::vector<std::unique_ptr<std::ifstream>> held;
        for (const std::string bytes : {"kaas\r\n", "eieren\r\n", "brood\r\n"}) {
            if (holdOldFiles)
                held.push_back(std::make_unique<std::ifstream>(note, std::ios::binary));
            const int before = changed.count();
            change(how, bytes);
            QTRY_COMPARE(changed.count(), before + 1);
            watch.watch(notestore::FoundPath(note), stateNow());
        }
    }

private:
    static QTimer* settleTimer(const NoteFileWatch& watch)
    {
        auto* timer = watch.findChild<QTimer*>(QStringLiteral("noteSettleTimer"));
        if (!timer)
            qFatal("the note file watch has no noteSettleTimer");
        return timer;
    }
};

QUILLET_GUI_TEST_MAIN(TestNoteFileWatch)

#include "tst_notefilewatch.moc"
