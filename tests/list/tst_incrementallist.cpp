// The list kept up to date by what changed gives exactly what a fresh walk of
// the whole data folder gives, after any mix of changes made elsewhere: files
// created, removed and renamed (within and between folders), subfolders made,
// removed and renamed. Checked on the catalog itself over many random rounds
// (the folders named as the file system watcher names them, or found by their
// stamps as showNotes finds them), and through the real windows, watcher and
// background listing.
#include "guifixture.h"

#include "list/changewatcher.h"
#include "list/notecatalog.h"
#include "store/notestore.h"
#include "windows/mainwindow.h"

#include <QDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// What the list must show: a fresh walk, reversed, as display names.
QStringList freshWalk()
{
    const std::string prefix = notestore::dataPrefix();
    const std::vector<std::string> found = notestore::list(prefix);
    QStringList names;
    for (auto path = found.rbegin(); path != found.rend(); ++path)
        names << QString::fromStdString(notestore::displayName(*path, prefix));
    return names;
}

std::vector<std::string> foundPaths(const NoteCatalog& catalog)
{
    std::vector<std::string> paths;
    for (const NoteCatalog::NoteId id : catalog.searchOrder())
        paths.push_back(catalog.foundPath(id));
    return paths;
}

// A path as the store gives it on this system ("data\\werk" on Windows).
std::string native(const char* path)
{
    return fs::path(path).make_preferred().string();
}

void touch(const fs::path& file, const std::string& text = "x\r\n")
{
    std::ofstream(file, std::ios::binary) << text;
}

// The folder as the watcher names it: "data", "data/a/b" (on Windows "data\\a\\b").
std::string watched(const fs::path& folder)
{
    return folder.lexically_normal().string();
}

// Changes another program might make, at random, each with the folders the
// file system watcher names for it.
class RandomChanges {
public:
    explicit RandomChanges(unsigned seed)
        : random(seed)
    {
    }

    // Makes one change; returns the folders it touched.
    std::set<std::string> once()
    {
        const std::vector<fs::path> folders = all(true);
        const std::vector<fs::path> files = all(false);
        switch (pick(7)) {
        case 0: // a new note
        default: {
            const fs::path folder = any(folders);
            touch(folder / newName(pick(4) == 0 ? "" : ".txt"));
            return {watched(folder)};
        }
        case 1: // a note removed
            if (files.empty())
                return {};
            else {
                const fs::path file = any(files);
                fs::remove(file);
                return {watched(file.parent_path())};
            }
        case 2: // a note renamed, maybe into another folder
            if (files.empty())
                return {};
            else {
                const fs::path file = any(files);
                const fs::path to = any(folders) / newName(".txt");
                fs::rename(file, to);
                return {watched(file.parent_path()), watched(to.parent_path())};
            }
        case 3: { // a new subfolder with notes, maybe one deeper
            const fs::path folder = any(folders) / newName("");
            fs::create_directory(folder);
            for (int n = pick(4); n > 0; --n)
                touch(folder / newName(".txt"));
            if (pick(2) == 0) {
                fs::create_directory(folder / "diep");
                touch(folder / "diep" / newName(".txt"));
            }
            return {watched(folder.parent_path())};
        }
        case 6: // a note saved by a rename: another file under the same name
            if (files.empty())
                return {};
            else {
                const fs::path file = any(files);
                const fs::path temporary = file.parent_path() / newName(".tmp");
                touch(temporary, "bewaard\r\n");
                fs::rename(temporary, file);
                return {watched(file.parent_path())};
            }
        // Windows refuses to rename or remove a folder while a program watches
        // it (or one inside it): there such a change may be refused, or made
        // only in part.
        case 4: // a subfolder removed with all it holds
            if (folders.size() < 2)
                return {};
            else {
                const fs::path folder = any(std::vector<fs::path>(folders.begin() + 1, folders.end()));
                std::set<std::string> touched{watched(folder.parent_path()), watched(folder)};
                for (const fs::path& inside : all(true, folder))
                    touched.insert(watched(inside));
                std::error_code refused;
                fs::remove_all(folder, refused);
                return touched;
            }
        case 5: // a subfolder renamed in its place
            if (folders.size() < 2)
                return {};
            else {
                const fs::path folder = any(std::vector<fs::path>(folders.begin() + 1, folders.end()));
                std::error_code refused;
                fs::rename(folder, folder.parent_path() / newName(""), refused);
                return {watched(folder.parent_path())};
            }
        }
    }

private:
    // Every folder (the top first) or every file under `top`, links not followed.
    static std::vector<fs::path> all(bool folders, const fs::path& top = "data")
    {
        std::vector<fs::path> found;
        if (folders)
            found.push_back(top);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top))
            if (entry.is_directory() == folders && !entry.is_symlink())
                found.push_back(entry.path());
        std::sort(found.begin() + (folders ? 1 : 0), found.end());
        return found;
    }
    int pick(int choices) { return std::uniform_int_distribution<int>(0, choices - 1)(random); }
    fs::path any(const std::vector<fs::path>& among)
    {
        return among[static_cast<std::size_t>(pick(static_cast<int>(among.size())))];
    }
    std::string newName(const char* extension) { return "n" + std::to_string(++made) + extension; }

    std::mt19937 random;
    int made = 0;
};

// False when the links asked for cannot be made here.
bool plantTree(bool withLinks)
{
    for (const char* folder : {"data/werk/oud", "data/thuis", "data/leeg"})
        fs::create_directories(folder);
    for (const char* file : {"data/a.txt", "data/b", "data/werk/plan.txt", "data/werk/oud/x.txt", "data/thuis/y.txt"})
        touch(file);
    if (withLinks) {
        fs::create_directories("elders/binnen");
        touch("elders/z.txt");
        touch("elders/binnen/w.txt");
        const std::string elders = fs::absolute("elders").string();
        return makeFolderLink(elders, "data/naar-elders") && makeFolderLink(elders, "data/thuis/ook-naar-elders") &&
               makeFolderLink(".", "data/werk/lus");
    }
    return true;
}

enum class Told { ByTheWatcher, ByStamps, ByListingsTakenElsewhere };

// Relists a folder as the watcher does with a large one: listed elsewhere,
// told what changed against the listing taken there before.
NoteCatalog::Changes relistAsTakenElsewhere(NoteCatalog& catalog, LastListings& elsewhere, const std::string& folder)
{
    const std::optional<ListingRequest> request = catalog.askListing(folder);
    if (!request)
        return {};
    FolderDiff diff = elsewhere.list(*request);
    return catalog.apply(folder, diff);
}

} // namespace

Q_DECLARE_METATYPE(Told)

class TestIncrementalList : public QObject {
    Q_OBJECT

private slots:
    void sameAsAFreshWalkAfterRandomChanges_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<Told>("told");
        QTest::addColumn<bool>("withLinks");
        for (unsigned seed : {1u, 2u, 3u, 4u})
            QTest::addRow("watcher, seed %u", seed) << seed << Told::ByTheWatcher << false;
        for (unsigned seed : {5u, 6u})
            QTest::addRow("stamps, seed %u", seed) << seed << Told::ByStamps << false;
        for (unsigned seed : {9u, 10u})
            QTest::addRow("listed elsewhere, seed %u", seed) << seed << Told::ByListingsTakenElsewhere << false;
        for (unsigned seed : {7u, 8u})
            QTest::addRow("folder links, seed %u", seed) << seed << Told::ByTheWatcher << true;
    }

    void sameAsAFreshWalkAfterRandomChanges()
    {
        QFETCH(unsigned, seed);
        QFETCH(Told, told);
        QFETCH(bool, withLinks);
        GuiFixture f; // the working folder
        if (!plantTree(withLinks))
            QSKIP(noFolderLinksHere);
        // Told by stamps, a folder changed within the catalog's recent span is
        // listed again whatever its stamp; that span is made short here, and
        // each round waits it out, so that the stamps decide every time.
        const std::chrono::milliseconds recentSpan(50);
        NoteCatalog catalog(notestore::dataPrefix(),
                            told == Told::ByStamps ? recentSpan : notestore::coarsestTimestamp);
        LastListings elsewhere;
        catalog.walkAll();
        QCOMPARE(foundPaths(catalog), notestore::list(catalog.prefix()));
        RandomChanges changes(seed);
        int roundsStampsLeftSomeOut = 0;
        for (int round = 0; round < 60; ++round) {
            std::set<std::string> named;
            for (int change = 0; change <= round % 4; ++change)
                named.merge(changes.once());
            std::vector<std::string> folders(named.begin(), named.end());
            if (told == Told::ByStamps) {
                std::this_thread::sleep_for(recentSpan + std::chrono::milliseconds(10));
                folders = catalog.foldersChangedSinceListed();
                if (folders.size() < catalog.searchedFolders().size())
                    ++roundsStampsLeftSomeOut;
            }
            std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
            // Folders new to the list are listed after the look that found
            // them, as the watcher does.
            for (std::size_t at = 0; at < folders.size(); ++at) {
                if (told == Told::ByListingsTakenElsewhere)
                    relistAsTakenElsewhere(catalog, elsewhere, folders[at]);
                else
                    catalog.relist(folders[at]);
                for (std::string& found : catalog.takeUnlisted())
                    folders.push_back(std::move(found));
            }
            QCOMPARE(foundPaths(catalog), notestore::list(catalog.prefix()));
        }
        if (!withLinks)
            QCOMPARE(catalog.walks(), std::size_t(1)); // all by what changed, no walk of everything
        if (told == Told::ByStamps)
            QVERIFY2(roundsStampsLeftSomeOut >= 30, "most rounds listed every folder again: the stamps did not decide");
    }

    void entriesKeepTheirIdsWhileTheirFilesStay()
    {
        GuiFixture f;
        plantTree(false);
        NoteCatalog catalog;
        catalog.walkAll();
        const std::optional<NoteCatalog::NoteId> plan = catalog.find(native("data/werk/plan.txt"));
        QVERIFY(plan);
        touch("data/werk/nieuw.txt");
        fs::rename("data/werk/oud/x.txt", "data/werk/x.txt");
        const NoteCatalog::Changes changed = catalog.relist(native("data/werk"));
        QCOMPARE(catalog.find(native("data/werk/plan.txt")), plan);
        QCOMPARE(changed.added.size(), std::size_t(2)); // nieuw and x under its new name
        QVERIFY(changed.removed.empty()); // x's old folder was not looked at yet
        QVERIFY(changed.replaced.empty());
        const NoteCatalog::Changes moved = catalog.relist(native("data/werk/oud"));
        QCOMPARE(moved.removed.size(), std::size_t(1));
        // Another file under the same name (a save by rename) is a replaced entry.
        touch("data/werk/plan.txt.tmp", "nieuwe tekst\r\n");
        fs::rename("data/werk/plan.txt.tmp", "data/werk/plan.txt");
        const NoteCatalog::Changes replaced = catalog.relist(native("data/werk"));
        QCOMPARE(replaced.replaced, std::vector<NoteCatalog::NoteId>{*plan});
    }

    // The watcher names files written where they are (their folder's entries
    // stay as they were): those that are entries are replaced.
    void filesWrittenWhereTheyAreAreTheirEntries()
    {
        GuiFixture f;
        plantTree(false);
        NoteCatalog catalog;
        catalog.walkAll();
        const std::string data = native("data");
        const auto idOf = [&](const char* path) { return *catalog.find(native(path)); };
        const auto replaced = [&](const std::vector<std::string>& names) {
            std::vector<NoteCatalog::NoteId> ids = catalog.written(data, names).replaced;
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        const auto sortedIds = [](std::vector<NoteCatalog::NoteId> ids) {
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        QCOMPARE(replaced({"a.txt"}), std::vector<NoteCatalog::NoteId>{idOf("data/a.txt")});
        QCOMPARE(replaced({"b", ".quillet-0123456789abcdef.tmp", "a.txt", "plan.txt"}),
                 sortedIds({idOf("data/a.txt"), idOf("data/b")})); // plan.txt is in another folder
        QCOMPARE(replaced({"nieuw.txt"}), std::vector<NoteCatalog::NoteId>{}); // no entry yet
        // Once the folder's entries changed, the names are looked up among them anew.
        touch("data/nieuw.txt");
        fs::remove("data/b");
        catalog.relist(data);
        QCOMPARE(replaced({"nieuw.txt", "a.txt"}), sortedIds({idOf("data/a.txt"), idOf("data/nieuw.txt")}));
        QCOMPARE(replaced({"b"}), std::vector<NoteCatalog::NoteId>{}); // gone
    }

    void aSaveByRenameInAFolderListedElsewhereReplacesItsEntry()
    {
        GuiFixture f;
        plantTree(false);
        NoteCatalog catalog;
        LastListings elsewhere;
        catalog.walkAll();
        const std::string werk = native("data/werk");
        relistAsTakenElsewhere(catalog, elsewhere, werk); // what it holds now is remembered
        const std::optional<NoteCatalog::NoteId> plan = catalog.find(native("data/werk/plan.txt"));
        QVERIFY(plan);
        touch("data/werk/plan.tmp", "nieuwe tekst\r\n");
        fs::rename("data/werk/plan.tmp", "data/werk/plan.txt");
        const NoteCatalog::Changes saved = relistAsTakenElsewhere(catalog, elsewhere, werk);
        QCOMPARE(saved.replaced, std::vector<NoteCatalog::NoteId>{*plan});
        QVERIFY(saved.added.empty());
        QVERIFY(saved.removed.empty());
        QCOMPARE(relistAsTakenElsewhere(catalog, elsewhere, werk).replaced.size(), std::size_t(0)); // told once
    }

    // A walk hands the listings of its large folders to the lister, so that
    // the first listing there afterwards is told as a difference.
    void aLargeFolderListedByTheWalkIsToldAsADifferenceNext()
    {
        GuiFixture f;
        plantTree(false);
        NoteCatalog catalog;
        catalog.keepListingsOver(0); // any folder with a file counts as large here
        LastListings elsewhere;
        catalog.walkAll();
        const std::string werk = native("data/werk");
        std::vector<NoteCatalog::KeptListing> kept = catalog.takeKeptListings();
        const auto inWerk = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.folder == werk; });
        QVERIFY(inWerk != kept.end());
        QCOMPARE(elsewhere.adopt(werk, std::move(inWerk->files)).size(), std::size_t(1)); // plan.txt
        fs::rename("data/werk/plan.txt", "data/werk/plan2.txt");
        const std::optional<ListingRequest> request = catalog.askListing(werk);
        QVERIFY(request);
        FolderDiff diff = elsewhere.list(*request);
        QVERIFY(diff.since != 0);
        QCOMPARE(diff.nameHashes.size(), std::size_t(1));
        const NoteCatalog::Changes changed = catalog.apply(werk, diff);
        QCOMPARE(changed.added.size(), std::size_t(1));
        QCOMPARE(changed.removed.size(), std::size_t(1));
        QCOMPARE(foundPaths(catalog), notestore::list(catalog.prefix()));
        QVERIFY(catalog.takeKeptListings().empty()); // only walks keep them
    }

    void whatAListingElsewhereKnewIsNotTakenOnceTheFolderChangedMeanwhile()
    {
        // Listed elsewhere as {a, b}; then looked at here as {a, c}; then
        // listed elsewhere as {a, b} again: the same names as that thread saw
        // before, but not what the list holds now.
        GuiFixture f;
        fs::create_directories("data/map");
        touch("data/map/a.txt");
        touch("data/map/b.txt");
        NoteCatalog catalog;
        LastListings elsewhere;
        catalog.walkAll();
        const std::string map = native("data/map");
        relistAsTakenElsewhere(catalog, elsewhere, map);
        fs::rename("data/map/b.txt", "data/map/c.txt");
        catalog.relist(map);
        QCOMPARE(foundPaths(catalog), notestore::list(catalog.prefix()));
        fs::rename("data/map/c.txt", "data/map/b.txt");
        const NoteCatalog::Changes back = relistAsTakenElsewhere(catalog, elsewhere, map);
        QCOMPARE(back.added.size(), std::size_t(1));
        QCOMPARE(back.removed.size(), std::size_t(1));
        QCOMPARE(foundPaths(catalog), notestore::list(catalog.prefix()));
    }

    void aListingOlderThanTheFoldersIsNotTakenIn_data()
    {
        QTest::addColumn<bool>("newerTakenElsewhere");
        QTest::newRow("a newer listing taken here") << false;
        QTest::newRow("a newer listing taken elsewhere") << true;
    }

    // A listing taken elsewhere that comes back after a newer one of the same
    // folder was taken in would undo what the newer one saw.
    void aListingOlderThanTheFoldersIsNotTakenIn()
    {
        QFETCH(bool, newerTakenElsewhere);
        GuiFixture f;
        fs::create_directories("data/map");
        touch("data/map/a.txt");
        touch("data/map/b.txt");
        NoteCatalog catalog;
        LastListings elsewhere;
        catalog.walkAll();
        const std::string map = native("data/map");
        relistAsTakenElsewhere(catalog, elsewhere, map);
        const std::optional<ListingRequest> older = catalog.askListing(map);
        QVERIFY(older);
        FolderDiff late = elsewhere.list(*older); // a and b
        fs::rename("data/map/b.txt", "data/map/c.txt");
        if (newerTakenElsewhere)
            relistAsTakenElsewhere(catalog, elsewhere, map);
        else
            catalog.relist(map);
        QCOMPARE(foundPaths(catalog), notestore::list(catalog.prefix()));
        QVERIFY(catalog.apply(map, late).empty());
        QCOMPARE(foundPaths(catalog), notestore::list(catalog.prefix()));
    }

    void listFollowsRandomChangesMadeElsewhere()
    {
        GuiFixture f;
        plantTree(false);
        f.start();
        QCOMPARE(f.listed(), freshWalk());
        RandomChanges changes(11);
        for (int round = 0; round < 5; ++round) {
            for (int change = 0; change < 3; ++change)
                changes.once();
            QTRY_COMPARE_WITH_TIMEOUT(f.listed(), freshWalk(), 20000); // Wine under load is slow to tell
        }
        QCOMPARE(f.changes().notes().walks(), std::size_t(1));
    }

    void largeFolderIsListedInTheBackground()
    {
        GuiFixture f;
        // A smaller folder counts as large here: making tens of thousands of
        // files takes minutes under Wine.
        constexpr std::size_t large = 500;
        fs::create_directories("data/groot");
        for (std::size_t n = 0; n <= large; ++n)
            touch("data/groot/" + std::to_string(n) + ".txt", "");
        touch("data/klein.txt");
        f.start();
        f.changes().setLargeFolder(large);
        touch("data/groot/nieuw.txt");
        theMainWindow()->showNotes();
        QVERIFY(f.changes().listingInBackground());
        QVERIFY(!f.listed().contains(QDir::toNativeSeparators(QStringLiteral("groot/nieuw"))));
        QTRY_VERIFY_WITH_TIMEOUT(!f.changes().listingInBackground(), 30000);
        QVERIFY(f.listed().contains(QDir::toNativeSeparators(QStringLiteral("groot/nieuw"))));
        QCOMPARE(f.listed(), freshWalk());
        QCOMPARE(f.changes().notes().walks(), std::size_t(1));
    }
};

QUILLET_GUI_TEST_MAIN(TestIncrementalList)

#include "tst_incrementallist.moc"
