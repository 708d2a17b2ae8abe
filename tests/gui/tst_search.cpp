// Type to find: which notes match a query (names and texts, without regard to
// case or accents, names first), the search field opened from the keyboard,
// the menu or by typing in the list and closed again with the list back in
// its place, Enter on the chosen match, and the texts' index following notes
// created, changed and removed elsewhere and Quillet's own saves.
#include "guifixture.h"

#include "list/changewatcher.h"
#include "search/notesearch.h"
#include "text/notetext.h"
#include "windows/mainwindow.h"
#include "windows/notewindow.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <fstream>

#ifdef _WIN32
#include <qt_windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

struct Note {
    std::string file; // under data/
    std::string text;
};
using Notes = std::vector<Note>;

void writeNotes(const GuiFixture& f, const Notes& notes)
{
    for (const Note& note : notes)
        f.writeFile(dataFile(note.file), note.text);
}

// Replaced by a rename, as sync engines and most editors save.
void replaceElsewhere(const GuiFixture& f, const std::string& file, const std::string& text)
{
    f.writeFile(dataFile(file + ".nieuw"), text);
    fs::rename(dataFile(file + ".nieuw"), dataFile(file));
}

bool answered()
{
    return theMainWindow()->search().answered();
}

// Types the query into the search field and waits for the whole answer.
void search(const QString& query)
{
    const MainWindowControls ui = mainWindow();
    if (!ui.searchField->isVisible())
        ui.actionSearch->trigger();
    ui.searchField->clear();
    typeText(ui.searchField, query);
    QTRY_VERIFY(answered());
}

// Of the entries in the list's order, those in `names`.
QStringList inListOrder(const QStringList& list, const QStringList& names)
{
    QStringList kept;
    for (const QString& entry : list)
        if (names.contains(entry))
            kept << entry;
    return kept;
}

QSet<QString> asSet(const QStringList& names)
{
    return QSet<QString>(names.cbegin(), names.cend());
}

// Writes the bytes into the file where it is (its inode stays), as `>`
// (truncating) or `>>` (appending) does in a shell.
void writeInPlace(const std::string& file, const std::string& bytes, std::ios::openmode mode)
{
    std::ofstream out(dataFile(file), std::ios::binary | mode);
    out << bytes;
}

// Copies a file over another, as the system's own copy does (cp; on Windows
// CopyFile, as Explorer and `copy` do). (MinGW's std::filesystem::copy_file
// refuses to overwrite.)
void copyOver(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    if (!CopyFileW(fs::path(from).c_str(), fs::path(to).c_str(), FALSE))
        QFAIL(qPrintable(QStringLiteral("CopyFile failed: %1").arg(GetLastError())));
#else
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
#endif
}

// Ways other programs put new text into a note; most keep the note's inode,
// or give it an inode number that the file system took back and handed out again.
enum class WriteElsewhere {
    Appended,
    TruncatedAndRewritten,
    CopiedOver,
    MadeEmptyThenWritten,
    RemovedAndMadeAnew,
    ReplacedByRenameTwice,
    RenamedAwayWrittenAndBack, // the very same inode under the name, with another text
    MadeReadable,
};

const QRect listPlace(8, 0, 304, 496);

enum class Opening { CtrlF, Menu, TypingInTheList };
enum class Closing { Escape, Emptied };

} // namespace

Q_DECLARE_METATYPE(Notes)
Q_DECLARE_METATYPE(Opening)
Q_DECLARE_METATYPE(Closing)
Q_DECLARE_METATYPE(WriteElsewhere)

class TestSearch : public QObject {
    Q_OBJECT

private slots:
    void matching_data()
    {
        QTest::addColumn<Notes>("notes");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("byName"); // matched by the name alone
        QTest::addColumn<QStringList>("byText"); // matched with the text's help
        QTest::newRow("case, in the name") << Notes{{"Boodschappen.txt", "melk\r\n"}, {"Werk.txt", "x\r\n"}}
                                           << "BOODSCHAP" << QStringList{"Boodschappen"} << QStringList{};
        QTest::newRow("case, in the text") << Notes{{"a.txt", "Melk en BROOD\r\n"}, {"b.txt", "kaas\r\n"}} << "brood"
                                           << QStringList{} << QStringList{"a"};
        QTest::newRow("accent in the name")
            << Notes{{"Ideeën.txt", "x\r\n"}} << "idee" << QStringList{"Ideeën"} << QStringList{};
        QTest::newRow("accent in the text")
            << Notes{{"recept.txt", "Een café au lait\r\n"}} << "CAFE" << QStringList{} << QStringList{"recept"};
        QTest::newRow("accent typed") << Notes{{"Cafe.txt", "x\r\n"}} << "café" << QStringList{"Cafe"} << QStringList{};
        QTest::newRow("part of a word") << Notes{{"Vergadering.txt", "x\r\n"}} << "gader" << QStringList{"Vergadering"}
                                        << QStringList{};
        QTest::newRow("one word in the name, one in the text")
            << Notes{{"Recept.txt", "soep met prei\r\n"}, {"Soep.txt", "x\r\n"}} << "prei recept" << QStringList{}
            << QStringList{"Recept"};
        QTest::newRow("every word must occur")
            << Notes{{"Recept.txt", "soep\r\n"}} << "recept prei" << QStringList{} << QStringList{};
        QTest::newRow("names first, then texts") << Notes{{"a.txt", "de tuin\r\n"},
                                                          {"tuinplan.txt", "y\r\n"},
                                                          {"z.txt", "tuin en meer\r\n"},
                                                          {"Tuin.txt", "z\r\n"},
                                                          {"q.txt", "niets\r\n"}}
                                                 << "tuin" << QStringList{"tuinplan", "Tuin"} << QStringList{"a", "z"};
        QTest::newRow("no match") << Notes{{"a.txt", "melk\r\n"}} << "kiwi" << QStringList{} << QStringList{};
        QTest::newRow("the folder is part of the name")
            << Notes{{"werk/plan.txt", "x\r\n"}, {"thuis.txt", "y\r\n"}} << "werk"
            << QStringList{QDir::toNativeSeparators("werk/plan")} << QStringList{};
        QTest::newRow("any file, any extension")
            << Notes{{"readme.md", "installatie\r\n"}} << "installatie" << QStringList{} << QStringList{"readme.md"};
        // Bytes that are not UTF-8 (Windows-1252 here) are searched as the
        // note window shows them: characters nobody types.
        const Note oldNote{"oud.txt", "Caf\xe9 met idee\xebn\r\n"};
        QTest::newRow("not UTF-8, the text before the byte")
            << Notes{oldNote} << "caf" << QStringList{} << QStringList{"oud"};
        QTest::newRow("not UTF-8, the byte itself") << Notes{oldNote} << "cafe" << QStringList{} << QStringList{};
        QTest::newRow("not UTF-8, a later word") << Notes{oldNote} << "met" << QStringList{} << QStringList{"oud"};
    }

    void matching()
    {
        QFETCH(Notes, notes);
        QFETCH(QString, query);
        QFETCH(QStringList, byName);
        QFETCH(QStringList, byText);
        GuiFixture f;
        writeNotes(f, notes);
        f.start();
        const QStringList all = f.listed();
        search(query);
        QCOMPARE(f.listed(), inListOrder(all, byName) + inListOrder(all, byText));
    }

    void notesTooLargeToOpenAreSearchedByName()
    {
        GuiFixture f;
        std::string large = "zeldzaam\r\n";
        while (large.size() <= notetext::largestNote)
            large += std::string(98, 'x') + "\r\n";
        f.writeFile(dataFile("groot.txt"), large);
        f.writeFile(dataFile("klein.txt"), "ook zeldzaam\r\n");
        f.start();
        search(QStringLiteral("zeldzaam"));
        QCOMPARE(f.listed(), QStringList{QStringLiteral("klein")});
        search(QStringLiteral("groot"));
        QCOMPARE(f.listed(), QStringList{QStringLiteral("groot")});
    }

    void theListComesBackToItsPlace_data()
    {
        QTest::addColumn<Opening>("opening");
        QTest::addColumn<Closing>("closing");
        QTest::newRow("Ctrl+F, Escape") << Opening::CtrlF << Closing::Escape;
        QTest::newRow("Ctrl+F, emptied") << Opening::CtrlF << Closing::Emptied;
        QTest::newRow("menu, Escape") << Opening::Menu << Closing::Escape;
        QTest::newRow("typing in the list, emptied") << Opening::TypingInTheList << Closing::Emptied;
        QTest::newRow("typing in the list, Escape") << Opening::TypingInTheList << Closing::Escape;
    }

    void theListComesBackToItsPlace()
    {
        QFETCH(Opening, opening);
        QFETCH(Closing, closing);
        GuiFixture f;
        writeNotes(f, {{"melk.txt", "x\r\n"}, {"brood.txt", "y\r\n"}, {"kaas.txt", "melk\r\n"}});
        f.start();
        const MainWindowControls ui = mainWindow();
        const QStringList all = f.listed();
        QVERIFY(!ui.searchField->isVisible());
        QCOMPARE(ui.noteList->geometry(), listPlace);

        if (opening == Opening::CtrlF) {
            press(theMainWindow(), QKeyCombination(Qt::CTRL, Qt::Key_F));
            QTest::keyClicks(ui.searchField, QStringLiteral("me"));
        } else if (opening == Opening::Menu) {
            ui.actionSearch->trigger();
            QTest::keyClicks(ui.searchField, QStringLiteral("me"));
        } else {
            ui.noteList->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(ui.noteList, QStringLiteral("me"));
        }
        QVERIFY(ui.searchField->isVisible());
        QCOMPARE(QApplication::focusWidget(), ui.searchField);
        QCOMPARE(ui.searchField->text(), QStringLiteral("me"));
        QCOMPARE(ui.searchField->placeholderText(), QStringLiteral("Zoeken in titels en tekst"));
        QVERIFY(!ui.searchField->accessibleName().isEmpty());
        // The field above the list, the list below it down to its own bottom.
        QCOMPARE(ui.searchField->geometry().top(), listPlace.top());
        QVERIFY(ui.noteList->geometry().top() > ui.searchField->geometry().bottom());
        QCOMPARE(ui.noteList->geometry().bottom(), listPlace.bottom());
        QTRY_VERIFY(answered());
        QCOMPARE(f.listed(), (QStringList{"melk", "kaas"})); // the name, then the text

        if (closing == Closing::Escape) {
            QTest::keyClick(ui.searchField, Qt::Key_Escape);
        } else {
            QTest::keyClick(ui.searchField, Qt::Key_Backspace);
            QTest::keyClick(ui.searchField, Qt::Key_Backspace);
        }
        QVERIFY(!ui.searchField->isVisible());
        QVERIFY(!ui.indexProgress->isVisible());
        QCOMPARE(ui.noteList->geometry(), listPlace);
        QCOMPARE(f.listed(), all);
        QCOMPARE(QApplication::focusWidget(), ui.noteList);
        QVERIFY(!ui.noteList->selectionModel()->hasSelection());
    }

    void enterOpensTheChosenMatch_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("row"); // of the matches
        QTest::newRow("the first by default") << QList<int>{} << 0;
        QTest::newRow("down once") << QList<int>{Qt::Key_Down} << 1;
        QTest::newRow("down twice") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 2;
        QTest::newRow("down past the last") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << 2;
        QTest::newRow("down and up") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 1;
    }

    void enterOpensTheChosenMatch()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, row);
        GuiFixture f;
        writeNotes(f, {{"appel 1.txt", "een\r\n"},
                       {"peer.txt", "twee\r\n"},
                       {"appel 2.txt", "drie\r\n"},
                       {"appel 3.txt", "vier\r\n"}});
        f.start();
        search(QStringLiteral("appel"));
        const QStringList matches = f.listed();
        QCOMPARE(matches.size(), 3);
        const MainWindowControls ui = mainWindow();
        QCOMPARE(ui.noteList->selectionModel()->currentIndex().row(), 0); // what Enter opens, in sight
        for (const int key : keys)
            QTest::keyClick(ui.searchField, Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), ui.searchField); // typing goes on in the field
        QCOMPARE(ui.noteList->selectionModel()->currentIndex().row(), row);
        QTest::keyClick(ui.searchField, Qt::Key_Return);
        QVERIFY(theNoteWindow()->isVisible());
        QCOMPARE(noteWindow().titleLabel->text(), matches[row]);
        // The very file of that match is on show.
        const std::optional<std::string> bytes = f.readFile(dataFile(matches[row].toStdString() + ".txt"));
        QVERIFY(bytes);
        QCOMPARE(noteWindow().textEdit->toPlainText(), QString::fromStdString(*bytes).replace("\r\n", "\n"));
    }

    // Where every note matches the rows stay as they were, and still the
    // first match is chosen: Down goes to the second.
    void theFirstMatchIsChosenWhenEveryNoteMatches()
    {
        GuiFixture f;
        writeNotes(f, {{"appel 1.txt", "een\r\n"}, {"appel 2.txt", "twee\r\n"}});
        f.start();
        search(QStringLiteral("appel"));
        const MainWindowControls ui = mainWindow();
        QCOMPARE(f.listed().size(), 2);
        QVERIFY(ui.noteList->selectionModel()->isSelected(ui.noteList->selectionModel()->currentIndex()));
        QCOMPARE(ui.noteList->selectionModel()->currentIndex().row(), 0);
        QTest::keyClick(ui.searchField, Qt::Key_Down);
        QCOMPARE(ui.noteList->selectionModel()->currentIndex().row(), 1);
    }

    void indexFollowsNotesChangedElsewhere_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("created") << "created" << QStringList{"banaan", "nieuw"};
        QTest::newRow("changed") << "changed" << QStringList{"appel", "banaan"};
        QTest::newRow("removed") << "removed" << QStringList{};
        QTest::newRow("renamed") << "renamed" << QStringList{"kiwi-notitie"};
    }

    void indexFollowsNotesChangedElsewhere()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, found);
        GuiFixture f;
        writeNotes(f, {{"appel.txt", "appelmoes\r\n"}, {"banaan.txt", "banaan en kiwi\r\n"}});
        f.start();
        search(QStringLiteral("kiwi"));
        QCOMPARE(f.listed(), QStringList{QStringLiteral("banaan")});
        if (change == "created")
            replaceElsewhere(f, "nieuw.txt", "een kiwi\r\n");
        else if (change == "changed")
            replaceElsewhere(f, "appel.txt", "appelmoes met kiwi\r\n");
        else if (change == "removed")
            fs::remove(dataFile("banaan.txt"));
        else
            fs::rename(dataFile("banaan.txt"), dataFile("kiwi-notitie.txt"));
        QTRY_COMPARE_WITH_TIMEOUT(asSet(f.listed()), asSet(found), 5000);
        QTRY_VERIFY(answered());
    }

    // What a query matched before is not taken for its answer after the
    // notes changed while the field was closed, also when the same query is
    // pasted again.
    void aQueryTypedAgainFindsTheNotesAsTheyAreNow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("a match made") << "made" << QStringList{"appel 1", "appel 2", "appel 3"};
        QTest::newRow("a match removed") << "removed" << QStringList{"appel 1"};
    }

    void aQueryTypedAgainFindsTheNotesAsTheyAreNow()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, found);
        GuiFixture f;
        writeNotes(f, {{"appel 1.txt", "een\r\n"}, {"peer.txt", "twee\r\n"}, {"appel 2.txt", "drie\r\n"}});
        f.start();
        search(QStringLiteral("appel"));
        QCOMPARE(asSet(f.listed()), asSet({QStringLiteral("appel 1"), QStringLiteral("appel 2")}));
        QTest::keyClick(mainWindow().searchField, Qt::Key_Escape);
        QVERIFY(!mainWindow().searchField->isVisible());
        if (change == "made")
            replaceElsewhere(f, "appel 3.txt", "vier\r\n");
        else
            fs::remove(dataFile("appel 2.txt"));
        QTRY_COMPARE_WITH_TIMEOUT(f.listed().size(), change == "made" ? 4 : 2, 5000);
        // Pasted whole: the same query as before, in one step.
        mainWindow().actionSearch->trigger();
        mainWindow().searchField->insert(QStringLiteral("appel"));
        QTRY_VERIFY(answered());
        QCOMPARE(asSet(f.listed()), asSet(found));
    }

    void indexFollowsWritesElsewhere_data()
    {
        QTest::addColumn<WriteElsewhere>("write");
        QTest::addColumn<QStringList>("withNewWord");
        QTest::addColumn<QStringList>("withOldWord");
        const QStringList appel{QStringLiteral("appel")};
        QTest::newRow("appended") << WriteElsewhere::Appended << appel << appel;
        QTest::newRow("truncated and rewritten") << WriteElsewhere::TruncatedAndRewritten << appel << QStringList{};
        QTest::newRow("copied over") << WriteElsewhere::CopiedOver << appel << QStringList{};
        QTest::newRow("made empty, then written")
            << WriteElsewhere::MadeEmptyThenWritten << QStringList{QStringLiteral("nieuw")} << appel;
        QTest::newRow("removed and made anew") << WriteElsewhere::RemovedAndMadeAnew << appel << QStringList{};
        QTest::newRow("replaced by a rename, twice") << WriteElsewhere::ReplacedByRenameTwice << appel << QStringList{};
        QTest::newRow("renamed away, written, renamed back")
            << WriteElsewhere::RenamedAwayWrittenAndBack << appel << QStringList{};
#ifndef _WIN32
        QTest::newRow("made readable") << WriteElsewhere::MadeReadable << appel << appel;
#endif
    }

    // Whatever another program does to put new text into a note, the search
    // finds the new text and no longer the old.
    void indexFollowsWritesElsewhere()
    {
        QFETCH(WriteElsewhere, write);
        QFETCH(QStringList, withNewWord);
        QFETCH(QStringList, withOldWord);
#ifndef _WIN32
        if (write == WriteElsewhere::MadeReadable && ::geteuid() == 0)
            QSKIP("root reads a file whatever its permissions: no note is unreadable to it");
#endif
        GuiFixture f;
        writeNotes(f, {{"appel.txt", "appelmoes\r\n"}, {"banaan.txt", "banaan\r\n"}});
        if (write == WriteElsewhere::MadeReadable) {
            writeInPlace("appel.txt", "appelmoes met kiwi\r\n", std::ios::trunc);
            fs::permissions(dataFile("appel.txt"), fs::perms::none);
        }
        f.start();
        search(QStringLiteral("appelmoes"));
        QCOMPARE(f.listed(), (write == WriteElsewhere::MadeReadable ? QStringList{} : QStringList{"appel"}));
        search(QStringLiteral("kiwi"));
        QVERIFY(f.listed().isEmpty());

        const std::string newText = "nu met kiwi\r\n";
        switch (write) {
        case WriteElsewhere::Appended: writeInPlace("appel.txt", newText, std::ios::app); break;
        case WriteElsewhere::TruncatedAndRewritten: writeInPlace("appel.txt", newText, std::ios::trunc); break;
        case WriteElsewhere::CopiedOver:
            f.writeFile("elders.txt", newText);
            copyOver("elders.txt", dataFile("appel.txt"));
            break;
        case WriteElsewhere::MadeEmptyThenWritten:
            writeInPlace("nieuw.txt", "", std::ios::trunc);
            QTRY_VERIFY_WITH_TIMEOUT(f.changes().notes().find(dataFile("nieuw.txt")), 5000);
            writeInPlace("nieuw.txt", newText, std::ios::trunc);
            break;
        case WriteElsewhere::RemovedAndMadeAnew:
            fs::remove(dataFile("appel.txt"));
            writeInPlace("appel.txt", newText, std::ios::trunc);
            break;
        case WriteElsewhere::ReplacedByRenameTwice:
            replaceElsewhere(f, "appel.txt", "tussendoor\r\n");
            replaceElsewhere(f, "appel.txt", newText);
            break;
        case WriteElsewhere::RenamedAwayWrittenAndBack:
            fs::rename(dataFile("appel.txt"), dataFile("appel.bewerkt"));
            writeInPlace("appel.bewerkt", newText, std::ios::trunc);
            fs::rename(dataFile("appel.bewerkt"), dataFile("appel.txt"));
            break;
        case WriteElsewhere::MadeReadable:
            fs::permissions(dataFile("appel.txt"), fs::perms::owner_read | fs::perms::owner_write);
            break;
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.listed(), withNewWord, 5000);
        QTRY_VERIFY(answered());
        search(QStringLiteral("appelmoes"));
        QCOMPARE(f.listed(), withOldWord);
    }

    // Where no event names a written file, the index reads again exactly the
    // notes whose files' versions changed since it read them.
    void indexReadsAgainWhatTheVersionsTell()
    {
        GuiFixture f;
        writeNotes(f, {{"appel.txt", "appelmoes\r\n"}, {"banaan.txt", "banaan\r\n"}});
        f.start(false); // nothing watched: the index hears of no change
        NoteIndex index(notestore::dataPrefix());
        const QSignalSpy filled(&index, &NoteIndex::filled);
        const QSignalSpy answers(&index, &NoteIndex::textMatches);
        IndexJobs jobs;
        for (const std::string& file : {dataFile("appel.txt"), dataFile("banaan.txt")})
            jobs.add(*f.changes().notes().find(file), file);
        const auto holders = [&](const std::string& word) {
            const qsizetype before = answers.size();
            index.search(static_cast<std::uint64_t>(before + 1), {word});
            if (!QTest::qWaitFor([&] { return answers.size() > before; }, 5000))
                return std::vector<NoteCatalog::NoteId>{999};
            return answers.last().at(1).value<TextAnswer>()->ids;
        };
        const NoteCatalog::NoteId appel = jobs.id(0);
        const NoteCatalog::NoteId banaan = jobs.id(1);
        index.fill(IndexJobs(jobs));
        QTRY_COMPARE(filled.size(), 1);
        QCOMPARE(holders("kiwi"), std::vector<NoteCatalog::NoteId>{});

        writeInPlace("appel.txt", "kiwi\r\n", std::ios::trunc);
        QCOMPARE(holders("kiwi"), std::vector<NoteCatalog::NoteId>{}); // told of nothing yet
        index.verify(IndexJobs(jobs));
        QCOMPARE(holders("kiwi"), std::vector<NoteCatalog::NoteId>{appel});
        QCOMPARE(holders("appelmoes"), std::vector<NoteCatalog::NoteId>{});
        QCOMPARE(holders("banaan"), std::vector<NoteCatalog::NoteId>{banaan});

        fs::remove(dataFile("banaan.txt"));
        index.verify(IndexJobs(jobs));
        QCOMPARE(holders("banaan"), std::vector<NoteCatalog::NoteId>{});
    }

    // While a word is typed on, the texts are looked at again as they are
    // now: a text that gained the longer word meanwhile is found too.
    void wordTypedOnIsFoundInTextsChangedMeanwhile()
    {
        GuiFixture f;
        Notes notes{{"a.txt", "een kiwi\r\n"}, {"b.txt", "de kiosk\r\n"}, {"c.txt", "niets\r\n"}};
        for (int filler = 0; filler < 12; ++filler)
            notes.push_back({"vulsel " + std::to_string(filler) + ".txt", "anders\r\n"});
        writeNotes(f, notes);
        f.start();
        search(QStringLiteral("ki"));
        QCOMPARE(asSet(f.listed()), asSet({"a", "b"}));
        typeText(mainWindow().searchField, QStringLiteral("w"));
        QTRY_VERIFY(answered());
        QCOMPARE(f.listed(), QStringList{QStringLiteral("a")});
        replaceElsewhere(f, "c.txt", "toch een kiwi\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(asSet(f.listed()), asSet({"a", "c"}), 5000);
        press(theMainWindow(), Qt::Key_Backspace);
        QTRY_VERIFY(answered());
        QCOMPARE(asSet(f.listed()), asSet({"a", "b", "c"}));
        typeText(mainWindow().searchField, QStringLiteral("wi"));
        QTRY_VERIFY(answered());
        QCOMPARE(asSet(f.listed()), asSet({"a", "c"}));
    }

    void ownSaveReachesTheIndex()
    {
        GuiFixture f;
        f.writeFile(dataFile("b.txt"), "kaas\r\n");
        f.startWithNoteOpen("a", "melk\r\n");
        search(QStringLiteral("brood"));
        QVERIFY(f.listed().isEmpty());
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        theNoteWindow()->save();
        QTRY_COMPARE(f.listed(), QStringList{QStringLiteral("a")});
        // And what was saved over is no longer found.
        search(QStringLiteral("melk"));
        QCOMPARE(f.listed(), QStringList{QStringLiteral("a")});
        noteWindow().textEdit->clear();
        typeIntoNoteAtEnd(QStringLiteral("kaas"));
        theNoteWindow()->save();
        QTRY_VERIFY(f.listed().isEmpty());
    }
};

QUILLET_GUI_TEST_MAIN(TestSearch)

#include "tst_search.moc"
