// Giving a note another name: from the menu and F2 in the list or the note
// window, a window with the title field filled with the note's name; the
// new-note window's title rules; a name another note has is refused; a
// failure says why and changes nothing; the list, the search and an open
// note window with unsaved text follow the renamed file.
#include "guifixture.h"

#include "recovery/recoveryjournal.h"
#include "search/notesearch.h"
#include "windows/mainwindow.h"
#include "windows/notewindow.h"
#include "windows/renamedialog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <QTimer>

namespace fs = std::filesystem;

namespace {

// The pointers belong to the rename dialog and stay null when it has no child of that object name.
// Fetch them afresh with renameWindow() for each use instead of keeping them past the dialog's
// life.
struct RenameWindow {
    QLineEdit* titleField;
    QPushButton* renameButton;
    QPushButton* cancelButton;
};

// Searches all top-level widgets, hidden ones included, so a result does not mean that the window
// is on show; withRenameWindow tests that itself. Without a dialog qFatal ends the whole test
// program, which is why callers use the pointer unchecked.
RenameDialog* renameDialog()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<RenameDialog*>(top))
            return dialog;
    qFatal("no rename window");
}

RenameWindow renameWindow()
{
    RenameDialog* dialog = renameDialog();
    return {dialog->findChild<QLineEdit*>(QStringLiteral("titleField")),
            dialog->findChild<QPushButton*>(QStringLiteral("renameButton")),
            dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))};
}

// Runs `steps` once the rename window (opened by `open`) is on show and
// has the keyboard, and closes it afterwards if they left it open. True
// when the steps closed it.
bool withRenameWindow(const std::function<void()>& open, const std::function<void()>& steps)
{
    // The timer's lambda holds these locals by reference. They are declared before the timer and
    // so outlive it.
    bool closedBySteps = false;
    bool shown = false;
    QTimer poll;
    QDeadlineTimer deadline(10000);
    poll.setInterval(10);
    // The steps run from a timer because `open` may not return before the window is closed. The
    // timer ticks in whatever event loop is running then, the dialog's own included.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        RenameDialog* dialog = renameDialog();
        // A hidden dialog is waited for until the deadline. After that the handler goes on with
        // `shown` false, so that the steps are skipped and the polling still ends.
        if (!dialog->isVisible() && !deadline.hasExpired())
            return;
        // Stopped before anything else, because waiting for the active window and the steps
        // themselves process events: a further tick would start the steps a second time inside the
        // first.
        poll.stop();
        shown = dialog->isVisible() && QTest::qWaitForWindowActive(dialog);
        if (shown)
            steps();
        closedBySteps = !dialog->isVisible();
        // A refused title leaves the window open. It is closed here so that an `open` that waits
        // for it can return.
        if (!closedBySteps)
            dialog->reject();
    });
    // Has to run before `open`, which may hold this function up until the window is gone.
    poll.start();
    open();
    // When `open` returns at once, the events still have to be processed here for the timer to
    // tick. When it waited for the window, the timer has already stopped and this passes
    // immediately.
    if (!QTest::qWaitFor([&] { return !poll.isActive(); }, 10000))
        qWarning("the rename window did not come and go within 10 s");
    if (!shown)
        qWarning("the rename window did not show");
    // A window that never showed is also not visible at the end, which makes `closedBySteps` true
    // by itself; `shown` keeps that from counting as success.
    return shown && closedBySteps;
}

// Puts the list on this entry, as arrow keys would.
void chooseEntry(const QString& text)
{
    // At most one hit is asked for, on the whole text: "a" does not find "map". An entry that is
    // not listed fails the check below, and the current entry is left as it was.
    QListView* list = mainWindow().noteList;
    const QModelIndexList found =
        list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    list->setFocus();
    list->selectionModel()->setCurrentIndex(found.first(), QItemSelectionModel::ClearAndSelect);
}

// Selecting the old name first makes the typing replace it: "lijst" over "boodschappen" gives
// "lijst", not the two joined. The title is confirmed with Return here; titlesAreRenamedOrRefused
// uses the button.
void typeNewTitle(const QString& title)
{
    RenameWindow w = renameWindow();
    w.titleField->selectAll();
    typeText(w.titleField, title);
    QTest::keyClick(w.titleField, Qt::Key_Return);
}

} // namespace

// Each test makes its own GuiFixture and writes its files before start(), so the first list
// already holds them. Qt Test calls a slot ending in _data first and then runs the test of that
// name once per row.
class TestRename : public QObject {
    Q_OBJECT

private slots:
    void renamesFromEveryPlace_data()
    {
        // The test compares these words literally, so a changed word must be changed there as
        // well.
        QTest::addColumn<QString>("from"); // menu, F2 in the list, F2 in the note window
        QTest::newRow("Notitie → Naam wijzigen") << "menu";
        QTest::newRow("F2 in the list") << "list";
        QTest::newRow("F2 in the note window") << "note window";
    }

    void renamesFromEveryPlace()
    {
        QFETCH(QString, from);
        GuiFixture f;
        f.writeFile(dataFile("werk.txt"), "plan\r\n");
        f.writeFile(dataFile("boodschappen.txt"), "melk\r\n");
        f.start();
        // Only the note window row opens the note, since F2 needs that window to go to. The other
        // two merely make the entry current, so the rename has to work without an open note.
        if (from == "note window")
            f.clickEntry(QStringLiteral("boodschappen"));
        else
            chooseEntry(QStringLiteral("boodschappen"));
        // Read while the dialog is open and compared after it has closed.
        QString shownTitle;
        const bool closed = withRenameWindow(
            [&] {
                if (from == "menu")
                    mainWindow().actionRename->trigger();
                else
                    press(from == "list" ? static_cast<QWidget*>(theMainWindow()) : theNoteWindow(), Qt::Key_F2);
            },
            [&] {
                shownTitle = renameWindow().titleField->text();
                // The title field must have the keyboard from the start, so that a user can type
                // the new name straight away.
                QCOMPARE(QApplication::focusWidget(), renameWindow().titleField);
                typeNewTitle(QStringLiteral("lijst"));
            });
        QVERIFY(closed);
        QCOMPARE(shownTitle, QStringLiteral("boodschappen"));
        QCOMPARE(f.readFile(dataFile("lijst.txt")), std::optional<std::string>("melk\r\n"));
        QVERIFY(!fs::exists(dataFile("boodschappen.txt")));
        // Compared as a set, because the order of the entries is not what this test is about.
        const auto listedSet = [&f] {
            const QStringList names = f.listed();
            return QSet<QString>(names.cbegin(), names.cend());
        };
        // Retried, as the list may be refreshed after the dialog closes. The parentheses around
        // the QSet keep the macro from splitting its arguments at the comma between the braces.
        QTRY_COMPARE(listedSet(), (QSet<QString>{QStringLiteral("lijst"), QStringLiteral("werk")}));
        // The list is on the renamed entry.
        const QModelIndex current = mainWindow().noteList->selectionModel()->currentIndex();
        QCOMPARE(current.data().toString(), QStringLiteral("lijst"));
        QVERIFY(f.script.boxes().empty());
        if (from == "note window") {
            QCOMPARE(theNoteWindow()->windowTitle(), QStringLiteral("lijst"));
            QCOMPARE(noteWindow().titleLabel->text(), QStringLiteral("lijst"));
        }
    }

    // The new name follows the rules of a new note's title; any failure says
    // why in Dutch, keeps the window open with the typed title, and changes
    // nothing on disk.
    void titlesAreRenamedOrRefused_data()
    {
        QTest::addColumn<QString>("file"); // under data/
        QTest::addColumn<QString>("entry"); // its entry in the list
        QTest::addColumn<QString>("title"); // typed
        // An empty value is also the switch between the two halves of the test: refused, or
        // renamed to this file.
        QTest::addColumn<QString>("renamed"); // the file afterwards; empty: refused
        QTest::addColumn<QString>("message"); // the message of a refusal (its start)
        const QString fillIn = QStringLiteral("Vul a.u.b. iets in bij de invoervelden.");
        const QString taken = QStringLiteral("Er bestaat al een notitie met deze titel.");
        // Only the fixed start of the message; the reason that follows the colon is not compared.
        const QString failed = QStringLiteral("De naam kon niet worden gewijzigd: ");
        QTest::newRow("a new title") << "a.txt"
                                     << "a"
                                     << "b"
                                     << "b.txt"
                                     << "";
        // Where file names ignore case, the new name already "exists" as the note itself, which
        // must not count as another note having it.
        QTest::newRow("a change of case") << "boodschappen.txt"
                                          << "boodschappen"
                                          << "Boodschappen"
                                          << "Boodschappen.txt"
                                          << "";
        QTest::newRow("into a new subfolder") << "a.txt"
                                              << "a"
                                              << "archief/a"
                                              << "archief/a.txt"
                                              << "";
        // This entry shows its extension, yet the title typed without one still gives a .jpg file.
        QTest::newRow("another extension kept") << "foto.jpg"
                                                << "foto.jpg"
                                                << "vakantie"
                                                << "vakantie.jpg"
                                                << "";
        // Keeping the name closes the window without a message: the note's own file is not another
        // note.
        QTest::newRow("the same title") << "a.txt"
                                        << "a"
                                        << "a"
                                        << "a.txt"
                                        << "";
        QTest::newRow("a title another note has") << "a.txt"
                                                  << "a"
                                                  << "werk"
                                                  << "" << taken;
        QTest::newRow("a folder has the name") << "a.txt"
                                               << "a"
                                               << "map"
                                               << "" << taken; // data/map.txt is a folder
        QTest::newRow("nothing") << "a.txt"
                                 << "a"
                                 << ""
                                 << "" << fillIn;
        QTest::newRow("only blanks") << "a.txt"
                                     << "a"
                                     << "   "
                                     << "" << fillIn;
        QTest::newRow("out of the data folder") << "a.txt"
                                                << "a"
                                                << "../buiten"
                                                << "" << failed;
        QTest::newRow("a tab") << "a.txt"
                               << "a"
                               << "a\tb"
                               << "" << failed;
#ifdef _WIN32
        // Windows only, since elsewhere CON and a question mark are ordinary in file names.
        QTest::newRow("a device name") << "a.txt"
                                       << "a"
                                       << "CON"
                                       << "" << failed;
        QTest::newRow("a refused character") << "a.txt"
                                             << "a"
                                             << "a?b"
                                             << "" << failed;
#endif
    }

    void titlesAreRenamedOrRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QFETCH(QString, renamed);
        QFETCH(QString, message);
        GuiFixture f;
        f.writeFile(dataFile(file.toStdString()), "tekst\r\n");
        f.writeFile(dataFile("werk.txt"), "plan\r\n");
        // Writing a file below it makes map.txt a folder, which the row "a folder has the name"
        // runs into.
        f.writeFile(dataFile("map.txt/binnen.txt"), "x\r\n");
        f.start();
        // Taken after the start, so that only what the rename does can make a difference.
        const std::string before = f.snapshotOfData();
        chooseEntry(QDir::toNativeSeparators(entry));
        QString left;
        const bool closed =
            withRenameWindow([] { mainWindow().actionRename->trigger(); },
                             [&] {
                                 RenameWindow w = renameWindow();
                                 w.titleField->selectAll();
                                 w.titleField->insert(QDir::toNativeSeparators(title)); // pasted: a tab too
                                 QTest::mouseClick(w.renameButton, Qt::LeftButton);
                                 left = w.titleField->text();
                             });
        if (renamed.isEmpty()) {
            // `closed` is also false when the window never showed. The message box counted below
            // rules that out, even for the row whose title is empty.
            QVERIFY(!closed);
            QCOMPARE(left, QDir::toNativeSeparators(title)); // the typed title stays
            QCOMPARE(f.script.boxes().size(), std::size_t(1));
            QVERIFY2(f.script.boxes().front().text.startsWith(message), qPrintable(f.script.boxes().front().text));
            QCOMPARE(f.snapshotOfData(), before);
            return;
        }
        QVERIFY(closed);
        QVERIFY(f.script.boxes().empty());
        QCOMPARE(f.readFile(dataFile(renamed.toStdString())), std::optional<std::string>("tekst\r\n"));
        // After "boodschappen" to "Boodschappen" on a file system that ignores case, the old path
        // still exists but leads to the same file, which `equivalent` accepts. Elsewhere the old
        // path must be gone.
        if (renamed != file)
            QVERIFY(
                !fs::exists(fs::u8path(dataFile(file.toStdString()))) ||
                fs::equivalent(fs::u8path(dataFile(file.toStdString())), fs::u8path(dataFile(renamed.toStdString()))));
    }

    void cancelChangesNothing()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "tekst\r\n");
        f.start();
        const std::string before = f.snapshotOfData();
        chooseEntry(QStringLiteral("a"));
        const bool closed = withRenameWindow([] { mainWindow().actionRename->trigger(); },
                                             [] {
                                                 RenameWindow w = renameWindow();
                                                 // Another title is typed first, so that Escape has a
                                                 // change to drop.
                                                 typeText(w.titleField, QStringLiteral("anders"));
                                                 QTest::keyClick(w.titleField, Qt::Key_Escape);
                                             });
        QVERIFY(closed);
        QCOMPARE(f.snapshotOfData(), before);
        QCOMPARE(f.listed(), QStringList{QStringLiteral("a")});
    }

    // The note window keeps what was typed, on the renamed note: nothing is
    // saved by the rename, its unsaved text is kept under the new name, and
    // closing the window saves it there.
    void anOpenNoteWithUnsavedTextFollows()
    {
        GuiFixture f;
        f.startWithNoteOpen("boodschappen", "melk\r\n");
        typeIntoNoteAtEnd(QStringLiteral("kaas"));
        // Puts a record under the old name before the rename, without waiting for the journal's
        // own moment. Otherwise its absence at the end would prove nothing.
        theNoteWindow()->keepForRecovery();
        f.journal().flush();
        const bool closed =
            withRenameWindow([] { press(theNoteWindow(), Qt::Key_F2); }, [] { typeNewTitle(QStringLiteral("lijst")); });
        QVERIFY(closed);
        QVERIFY(theNoteWindow()->isVisible());
        QCOMPARE(theNoteWindow()->windowTitle(), QStringLiteral("lijst"));
        QCOMPARE(noteWindow().textEdit->toPlainText(), QStringLiteral("melk\nkaas"));
        QCOMPARE(f.readFile(dataFile("lijst.txt")), std::optional<std::string>("melk\r\n")); // not saved by the rename
        // The unsaved text's record is the renamed note's now.
        f.journal().flush();
        // The record's path follows from the key, so the same "note:" key and file name lead to
        // the record the window wrote.
        const QString record = f.journal().recordFor("note:" + dataFile("lijst.txt"));
        QVERIFY(QFileInfo::exists(record));
        QVERIFY(!QFileInfo::exists(f.journal().recordFor("note:" + dataFile("boodschappen.txt"))));
        theNoteWindow()->close();
        QCOMPARE(f.readFile(dataFile("lijst.txt")), std::optional<std::string>("melk\r\nkaas\r\n"));
        QVERIFY(!fs::exists(dataFile("boodschappen.txt")));
    }

    void theSearchFindsTheNewName()
    {
        GuiFixture f;
        // "appel" occurs in this note's text but not in its title, so the first search can find it
        // by text only.
        f.writeFile(dataFile("a.txt"), "appelmoes\r\n");
        f.writeFile(dataFile("b.txt"), "peer\r\n");
        f.start();
        mainWindow().actionSearch->trigger();
        typeText(mainWindow().searchField, QStringLiteral("appel"));
        // The search answers later than the typing; the list is compared only once the answer is
        // in.
        QTRY_VERIFY(theMainWindow()->search().answered());
        QCOMPARE(f.listed(), QStringList{QStringLiteral("a")});
        chooseEntry(QStringLiteral("a"));
        QVERIFY(withRenameWindow([] { press(theMainWindow(), Qt::Key_F2); },
                                 [] { typeNewTitle(QStringLiteral("recept")); }));
        QTRY_COMPARE(f.listed(), QStringList{QStringLiteral("recept")}); // found by its text, under its new name
        // Without clearing, the new word would be added to "appel". "recept" is nowhere in the
        // text, so this search can find the note by its new name only.
        mainWindow().searchField->clear();
        typeText(mainWindow().searchField, QStringLiteral("recept"));
        QTRY_VERIFY(theMainWindow()->search().answered());
        QCOMPARE(f.listed(), QStringList{QStringLiteral("recept")});
    }
};

QUILLET_GUI_TEST_MAIN(TestRename)
#include "tst_rename.moc"
