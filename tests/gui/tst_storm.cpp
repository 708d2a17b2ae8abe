// A storm of changes made elsewhere while the search field is open on a
// query: hundreds of notes made (in folders that were there and in new ones),
// written where they are, replaced by a rename, renamed and removed, a folder
// removed with its notes and one renamed. Once it is over the search's answer
// is that of a fresh search of the folder, and the whole list that of a fresh
// walk, without a walk of everything.
#include "guifixture.h"

#include "list/changewatcher.h"
#include "list/notecatalog.h"
#include "list/notelistmodel.h"
#include "search/notesearch.h"
#include "store/notestore.h"
#include "windows/mainwindow.h"

#include <QTest>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const QString query = QStringLiteral("appel");
const QString otherQuery = QStringLiteral("peren");

// A note's text that mentions the query's word for one in three.
std::string textFor(int number)
{
    return "notitie " + std::to_string(number) + (number % 3 == 0 ? " met appels\r\n" : " met peren\r\n");
}

std::string noteName(const std::string& folder, int number)
{
    return "data/" + folder + (folder.empty() ? "" : "/") + "n" + std::to_string(number) + ".txt";
}

// The tree before the storm: notes in the data folder and in five folders,
// a folder that will be removed and one that will be renamed.
void plantTree(const GuiFixture& f)
{
    for (const char* folder : {"a", "b", "c", "d", "e", "weg", "verhuis"})
        fs::create_directories(fs::path("data") / folder);
    for (int n = 0; n < 200; ++n)
        f.writeFile(noteName("", n), textFor(n));
    for (const char* folder : {"a", "b", "c", "d", "e", "weg", "verhuis"})
        for (int n = 200; n < 240; ++n)
            f.writeFile(noteName(folder, n), textFor(n));
}

// The storm, as fast as the file system takes it. Windows may refuse to
// remove or rename a folder that a program watches: the comparison is with
// whatever the folder then holds.
void storm(const GuiFixture& f)
{
    for (const char* folder : {"nieuw1", "nieuw2", "nieuw3"})
        fs::create_directories(fs::path("data") / folder);
    const std::vector<std::string> into{"", "a", "b", "c", "nieuw1", "nieuw2", "nieuw3"};
    for (int n = 1000; n < 1210; ++n)
        f.writeFile(noteName(into[static_cast<std::size_t>(n) % into.size()], n), textFor(n));
    for (int n = 0; n < 60; ++n) // written where they are, some now with the word and some without
        f.writeFile(noteName("", n), textFor(n + 1));
    for (int n = 60; n < 120; ++n) { // replaced by a rename
        f.writeFile(noteName("", n) + ".tmp", textFor(n + 2));
        fs::rename(noteName("", n) + ".tmp", noteName("", n));
    }
    for (int n = 120; n < 160; ++n) // renamed, some into another folder
        fs::rename(noteName("", n), noteName(n % 2 ? "d" : "", n + 5000));
    for (int n = 160; n < 200; ++n)
        fs::remove(noteName("", n));
    for (int n = 200; n < 240; n += 2) {
        fs::remove(noteName("a", n));
        f.writeFile(noteName("b", n), textFor(n + 1));
    }
    std::error_code refused;
    fs::remove_all("data/weg", refused);
    fs::rename("data/verhuis", "data/verhuisd", refused);
}

// What a fresh start shows: the catalog walked anew, the list over it, and
// the query searched anew (its own index read from the files).
struct FreshStart {
    NoteCatalog catalog;
    NoteListModel list{catalog};
    NoteSearch search{catalog, list};

    QStringList rows() const
    {
        QStringList names;
        for (int row = 0; row < list.rowCount(); ++row)
            names << list.index(row, 0).data().toString();
        return names;
    }
};

QStringList freshAnswer(const QString& words = query)
{
    FreshStart fresh;
    fresh.search.catalogChanged(fresh.catalog.walkAll());
    fresh.search.setQuery(words);
    if (!QTest::qWaitFor([&] { return fresh.search.answered(); }, 20000))
        return {QStringLiteral("the fresh search did not answer")};
    return fresh.rows();
}

QStringList freshWalk()
{
    FreshStart fresh;
    fresh.search.catalogChanged(fresh.catalog.walkAll());
    return fresh.rows();
}

// Whether the program has nothing left to do that it knows of.
bool atRest(const GuiFixture& f)
{
    return !f.changes().listingInBackground() && f.changes().watching() && theMainWindow()->search().answered();
}

} // namespace

class TestStorm : public QObject {
    Q_OBJECT

private slots:
    void listAndAnswerAreAFreshStartsAfterAStorm_data()
    {
        QTest::addColumn<bool>("inTheBackground");
        QTest::newRow("folders listed here") << false;
        // As the data folder of many thousands of notes is listed.
        QTest::newRow("folders listed in the background") << true;
    }

    void listAndAnswerAreAFreshStartsAfterAStorm()
    {
        QFETCH(bool, inTheBackground);
        GuiFixture f;
        plantTree(f);
        f.start();
        if (inTheBackground)
            f.changes().setLargeFolder(20);
        const MainWindowControls ui = mainWindow();
        ui.actionSearch->trigger();
        typeText(ui.searchField, query);
        QTRY_VERIFY(atRest(f));
        const QStringList before = f.listed();
        QCOMPARE(before, freshAnswer());
        QVERIFY(!before.isEmpty());

        storm(f);
        const QStringList expected = freshAnswer();
        QVERIFY(expected != before);
        // Polled until it holds, then again once nothing is left to do.
        QTRY_COMPARE_WITH_TIMEOUT(f.listed(), expected, 30000); // Wine under load is slow to tell
        QTRY_VERIFY_WITH_TIMEOUT(atRest(f), 30000);
        QCOMPARE(f.listed(), expected);

        // Once a burst of changes is over the memory it left unused goes
        // back: the watcher tells so after a thousand changes (more than this
        // storm makes) and a quiet second. The answer stays, and the next
        // query is answered from what is kept.
        emit f.changes().manyChangesSettled();
        QCOMPARE(f.listed(), expected);
        QTest::keyClick(ui.searchField, Qt::Key_A, Qt::ControlModifier);
        typeText(ui.searchField, otherQuery);
        const QStringList other = freshAnswer(otherQuery);
        QVERIFY(other != expected);
        QTRY_COMPARE_WITH_TIMEOUT(f.listed(), other, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(atRest(f), 30000);
        QCOMPARE(f.listed(), other);

        press(theMainWindow(), QKeyCombination(Qt::Key_Escape));
        QVERIFY(!ui.searchField->isVisible());
        QCOMPARE(f.listed(), freshWalk());
        QCOMPARE(f.changes().notes().walks(), std::size_t(1));
    }
};

QUILLET_GUI_TEST_MAIN(TestStorm)

#include "tst_storm.moc"
