// Every command from the keyboard: the menu's mnemonics and shortcuts, Enter
// and the arrows in the list, the note window's Escape, Ctrl+W and Ctrl+S,
// and the new-note window's focus, tab order, Enter and Ctrl+Enter.
#include "guifixture.h"
#include "messages.h"

#include "windows/aboutdialog.h"
#include "windows/mainwindow.h"
#include "windows/newnotedialog.h"
#include "windows/notewindow.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <map>

using dialogs::Answer;
namespace fs = std::filesystem;

namespace {

// Runs `steps` as soon as a modal window is on show, then closes it.
void whileModal(const std::function<void(QWidget*)>& steps)
{
    // Call this before the key that opens the window: that key press does not return while a modal
    // window is up, and the timer fires inside the window's event loop. The steps are captured by
    // copy, as this function has returned by then.
    QTimer::singleShot(0, [steps] {
        // Null if no modal window came up; the steps get it as it is and must check.
        QWidget* modal = QApplication::activeModalWidget();
        steps(modal);
        // The steps may have closed the window themselves. If not, it has to be closed here, or
        // its event loop would go on and the test would hang.
        if (modal && modal->isVisible())
            modal->close();
    });
}

// Runs each step as its modal window comes up (found by object name), from
// a timer inside the window's own event loop; a window whose step is done,
// or that has none, is left alone.
class OnModal : public QObject {
public:
    using Steps = std::map<QString, std::function<void()>>;

    // Starts looking at once, so make the object before the window it waits for. It must also
    // outlive that window: the timer and the record of what ran go with it.
    explicit OnModal(Steps steps)
        : steps(std::move(steps))
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] {
            // At 10 ms a tick, the limit keeps a window that never comes from being looked for
            // without end.
            constexpr int mostTicks = 3000; // 30 s
            if (++ticks > mostTicks)
                timer.stop();
            QWidget* modal = QApplication::activeModalWidget();
            // A window can be modal before it is active, and key presses belong to the active one.
            // Such a tick does nothing and the next looks again.
            if (!modal || QApplication::activeWindow() != modal)
                return;
            // The qualifier is needed: inside the constructor the bare name means the parameter,
            // which has been moved from.
            const auto step = this->steps.find(modal->objectName());
            if (step == this->steps.end() || ran.contains(step->first))
                return;
            // Noted by name, so a step runs at most once even if its window comes up again.
            ran << step->first;
            step->second();
        });
        timer.start();
    }

    QStringList ran; // the windows whose steps ran, in order

private:
    Steps steps;
    QTimer timer;
    // Ticks since the object was made, not since the last window; the limit holds for all steps
    // together.
    int ticks = 0;
};

} // namespace

// Each private slot is a test with a GuiFixture of its own, and the _data slots give the rows.
// Tests that open a modal window prepare their steps first, since the call that opens it returns
// only after it has closed.
class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void menuCommandsHaveTheirKeys_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("opens"); // the modal window's object name
        QTest::newRow("Ctrl+N: new note") << QKeyCombination(Qt::CTRL, Qt::Key_N) << QStringLiteral("NewNoteDialog");
        QTest::newRow("F1: about") << QKeyCombination(Qt::Key_F1) << QStringLiteral("AboutDialog");
    }

    void menuCommandsHaveTheirKeys()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(QString, opens);
        GuiFixture f;
        f.start();
        QString shown;
        // Takes the name while the window is up. If the key opens nothing, shown stays empty and
        // the comparison below fails instead of the test hanging.
        whileModal([&](QWidget* modal) { shown = modal ? modal->objectName() : QString(); });
        press(theMainWindow(), key);
        QCOMPARE(shown, opens);
    }

    void menusShowMnemonicsAndShortcuts()
    {
        GuiFixture f;
        f.start();
        QStringList menus;
        // Puts each command on one line as menu/command/shortcut, leaving the separators out. The
        // list is compared in order, so moving a command counts as a change too. A command without
        // a shortcut ends in a slash, as "Map met notities openen" does.
        for (QAction* menu : theMainWindow()->menuBar()->actions())
            for (QAction* command : menu->menu()->actions())
                if (!command->isSeparator())
                    menus << menu->text() + "/" + command->text() + "/" + command->shortcut().toString();
        QCOMPARE(menus, (QStringList{"&Bestand/&Map met notities openen/", "&Bestand/Af&sluiten/Ctrl+Q",
                                     "&Notitie/&Nieuw/Ctrl+N", QStringLiteral("&Notitie/Naam &wijzigen…/F2"),
                                     "&Notitie/&Zoeken/Ctrl+F", "&Over/&Over/F1"}));
    }

    void menuBarFromTheKeyboard_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("menu");
        // F10 goes to the first menu, the same one Alt+B reaches by its letter.
        QTest::newRow("F10") << QKeyCombination(Qt::Key_F10) << QStringLiteral("&Bestand");
        QTest::newRow("Alt+B") << QKeyCombination(Qt::ALT, Qt::Key_B) << QStringLiteral("&Bestand");
        QTest::newRow("Alt+N") << QKeyCombination(Qt::ALT, Qt::Key_N) << QStringLiteral("&Notitie");
        QTest::newRow("Alt+O") << QKeyCombination(Qt::ALT, Qt::Key_O) << QStringLiteral("&Over");
    }

    void menuBarFromTheKeyboard()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(QString, menu);
        GuiFixture f;
        f.start();
        press(theMainWindow(), key);
        // Holds for a menu that is open as well as for one only highlighted in the bar.
        QAction* active = theMainWindow()->menuBar()->activeAction();
        QVERIFY(active);
        QCOMPARE(active->text(), menu);
        // Escape goes to the open menu if the key dropped one down, otherwise to the bar, so that
        // no popup is left holding the keyboard.
        QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                          : theMainWindow()->menuBar(),
                        Qt::Key_Escape);
    }

    void enterOpensTheEntryTheListIsOn_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("opened");
        // The list shows x/eerste first (a subfolder is searched after the files).
        const QString first = QDir::toNativeSeparators(QStringLiteral("x/eerste"));
        // Enter works without an arrow key first: a list that just got the keyboard is on its
        // first entry.
        QTest::newRow("Enter") << QList<int>{Qt::Key_Return} << first;
        // The first Down chooses that first entry rather than stepping past it, so it takes two to
        // reach the second.
        QTest::newRow("Down, Enter: the first") << QList<int>{Qt::Key_Down, Qt::Key_Return} << first;
        QTest::newRow("Down twice: the second")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << QStringLiteral("tweede");
        QTest::newRow("keypad Enter") << QList<int>{Qt::Key_Enter} << first;
        // After Home the list does stand on the first entry, so here a single Down reaches the
        // second.
        QTest::newRow("Home, Down: the second")
            << QList<int>{Qt::Key_Home, Qt::Key_Down, Qt::Key_Return} << QStringLiteral("tweede");
        QTest::newRow("End: the last") << QList<int>{Qt::Key_End, Qt::Key_Return} << QStringLiteral("tweede");
    }

    void enterOpensTheEntryTheListIsOn()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, opened);
        GuiFixture f;
        f.writeFile(dataFile("tweede.txt"), "melk\r\n");
        f.writeFile(dataFile(QDir::toNativeSeparators("x/eerste.txt").toStdString()), "kaas\r\n");
        f.start();
        // The rows rest on this order; if it changed, this check would say so before the keys gave
        // a puzzling result.
        QCOMPARE(f.listed().last(), QStringLiteral("tweede"));
        mainWindow().noteList->setFocus(Qt::TabFocusReason);
        for (int key : keys)
            QTest::keyClick(mainWindow().noteList, Qt::Key(key));
        QVERIFY(theNoteWindow()->isVisible());
        QCOMPARE(theNoteWindow()->windowTitle(), opened);
        // Opening a note leaves nothing selected in the list.
        QVERIFY(!mainWindow().noteList->selectionModel()->hasSelection());
    }

    void enterOpensTheOnlyNote()
    {
        GuiFixture f;
        f.writeFile(dataFile("enige.txt"), "x\r\n");
        f.start();
        QTest::keyClick(theMainWindow(), Qt::Key_Tab); // into the list
        mainWindow().noteList->setFocus(Qt::TabFocusReason);
        QTest::keyClick(mainWindow().noteList, Qt::Key_Return);
        QVERIFY(theNoteWindow()->isVisible());
        QCOMPARE(theNoteWindow()->windowTitle(), QStringLiteral("enige"));
    }

    void noteWindowKeys_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("Escape closes and saves") << QKeyCombination(Qt::Key_Escape) << false;
        QTest::newRow("Ctrl+W closes and saves") << QKeyCombination(Qt::CTRL, Qt::Key_W) << false;
        QTest::newRow("Ctrl+S saves, stays") << QKeyCombination(Qt::CTRL, Qt::Key_S) << true;
    }

    void noteWindowKeys()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(bool, staysOpen);
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        typeIntoNoteAtEnd(QStringLiteral("brood"));
        press(theNoteWindow(), key);
        QCOMPARE(theNoteWindow()->isVisible(), staysOpen);
        // The text in the box ends in "brood" with no line break after it; the save adds one to
        // the file.
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nbrood\r\n"));
        QCOMPARE(f.script.texts(), QStringList{messages::saved});
        // The rest is about a window that is still open after its save, which only the Ctrl+S row
        // has.
        if (!staysOpen)
            return;
        // Saved is saved: closing now writes nothing more, typing on saves again.
        typeIntoNoteAtEnd(QStringLiteral("kaas"));
        press(theNoteWindow(), QKeyCombination(Qt::CTRL, Qt::Key_S));
        // "broodkaas" on one line shows that the break added to the file by the first save was not
        // put into the text box; otherwise "kaas" would have begun a line of its own.
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nbroodkaas\r\n"));
        theNoteWindow()->close();
        // Two messages for two saves by Ctrl+S; closing the window added no third.
        QCOMPARE(f.script.texts(), (QStringList{messages::saved, messages::saved}));
    }

    void ctrlSWithNothingChangedWritesNothing()
    {
        GuiFixture f;
        // The text has no line break at its end on purpose: a save would add one, so the unchanged
        // file below proves that nothing was written.
        f.startWithNoteOpen("a", "melk");
        press(theNoteWindow(), QKeyCombination(Qt::CTRL, Qt::Key_S));
        QVERIFY(theNoteWindow()->isVisible());
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk"));
        QVERIFY(f.script.boxes().empty());
    }

    void newNoteWindowStartsInTheTitleAndTabsInOrder()
    {
        GuiFixture f;
        f.start();
        f.withNewNoteWindow([] {
            const NewNoteWindowControls w = newNoteWindow();
            QCOMPARE(theNewNoteDialog()->focusWidget(), static_cast<QWidget*>(w.titleField));
            // Four Tabs give five controls, the start included. The title coming back at the end
            // shows that the order goes round and has no other stop in it.
            const QList<QWidget*> expected{w.titleField, w.textEdit, w.saveButton, w.discardButton, w.titleField};
            QCOMPARE(tabOrder(w.titleField, 4), expected);
            // Being the default button is what lets Enter in the title save the note.
            QVERIFY(w.saveButton->isDefault());
        });
    }

    void newNoteWindowKeys_data()
    {
        // An object name, looked up in the dialog below, so it must match the name the control has
        // there.
        QTest::addColumn<QString>("where"); // the control with the focus
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<bool>("saves");
        QTest::newRow("Enter in the title") << "titleField" << QKeyCombination(Qt::Key_Return) << true;
        QTest::newRow("Ctrl+Enter in the text") << "textEdit" << QKeyCombination(Qt::CTRL, Qt::Key_Return) << true;
        QTest::newRow("Enter in the text: a new line") << "textEdit" << QKeyCombination(Qt::Key_Return) << false;
        QTest::newRow("Enter on Opslaan") << "saveButton" << QKeyCombination(Qt::Key_Return) << true;
    }

    void newNoteWindowKeys()
    {
        QFETCH(QString, where);
        QFETCH(QKeyCombination, key);
        QFETCH(bool, saves);
        GuiFixture f;
        f.start();
        f.withNewNoteWindow([&] {
            const NewNoteWindowControls w = newNoteWindow();
            w.titleField->insert(QStringLiteral("Boodschappen"));
            // Typing leaves the cursor behind "melk", so a plain Enter in the text makes it "melk"
            // and a new line.
            typeText(w.textEdit, QStringLiteral("melk"));
            theNewNoteDialog()->findChild<QWidget*>(where)->setFocus(Qt::TabFocusReason);
            press(theNewNoteDialog(), key);
            if (!saves)
                QCOMPARE(w.textEdit->toPlainText(), QStringLiteral("melk\n"));
        });
        // The title becomes the file's name. In the row that does not save there must be no file
        // at all, not an empty one.
        QCOMPARE(f.readFile(dataFile("Boodschappen.txt")),
                 saves ? std::optional<std::string>("melk\r\n") : std::nullopt);
    }

    void aNoteOpensWithTheKeyboardInItsText_data()
    {
        QTest::addColumn<bool>("deleteCancelled");
        QTest::newRow("Shift+Tab to Verwijderen, Escape") << false;
        QTest::newRow("Verwijderen, Annuleren, Escape") << true;
    }

    void aNoteOpensWithTheKeyboardInItsText()
    {
        // The keyboard only: whatever the last note left the keyboard on, a
        // user who opens the next note and types writes into its text.
        QFETCH(bool, deleteCancelled);
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "melk\r\n");
        f.writeFile(dataFile("b.txt"), "kaas\r\n");
        f.start();
        QListView* list = mainWindow().noteList;
        press(theMainWindow(), QKeyCombination(Qt::Key_Tab));
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(theNoteWindow()->isVisible());
        // Which of the two notes the list shows first does not matter here; the title is kept to
        // tell later that the other one opened.
        const QString first = theNoteWindow()->windowTitle();
        // Takes the keyboard out of the text onto the delete button: the state that must not carry
        // over to the next note.
        press(theNoteWindow(), QKeyCombination(Qt::SHIFT, Qt::Key_Tab));
        QCOMPARE(QApplication::focusWidget(), noteWindow().deleteButton);
        if (deleteCancelled) {
            // The answer has to be ready before the key press that brings up the question.
            f.script.answer(Answer::Cancel);
            press(theNoteWindow(), QKeyCombination(Qt::Key_Space));
            QCOMPARE(f.script.texts(), QStringList{messages::deleteQuestion});
            // After the question the keyboard is back in the text, not on Verwijderen.
            QCOMPARE(theNoteWindow()->focusWidget(), noteWindow().textEdit);
        }
        press(theNoteWindow(), QKeyCombination(Qt::Key_Escape));
        QVERIFY(!theNoteWindow()->isVisible());
        press(theMainWindow(), QKeyCombination(Qt::Key_Down)); // chooses the entry the list is on
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(theNoteWindow()->isVisible());
        QVERIFY(theNoteWindow()->windowTitle() != first);
        // The application has a focus widget only while one of its windows is active, so the check
        // below would come too early without this wait.
        QVERIFY(QTest::qWaitForWindowActive(theNoteWindow()));
        QCOMPARE(QApplication::focusWidget(), noteWindow().textEdit);
        // Typed into whatever has the keyboard, not into the text box by name. Had the keyboard
        // stayed on the delete button, the space in "Hallo jij" would have pressed it.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hallo jij"));
        QVERIFY(noteWindow().textEdit->toPlainText().contains(QStringLiteral("Hallo jij")));
        QCOMPARE(f.script.boxes().size(), deleteCancelled ? 1u : 0u);
        // Neither note was deleted along the way.
        QVERIFY(fs::exists(dataFile("a.txt")) && fs::exists(dataFile("b.txt")));
    }

    void menuKeysInTheNewNoteWindow_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<bool>("typed");
        // The answers are given to the questions in this order; asked holds the questions
        // expected, closes whether the key shuts the new-note window, and ends whether the program
        // quits.
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("ends");
        const QKeyCombination ctrlQ(Qt::CTRL, Qt::Key_Q);
        // With nothing typed there is nothing to give up, so the one answer goes to the quit
        // question. Cancel there leaves the program running although the window has closed.
        QTest::newRow("Ctrl+Q, nothing typed: closes, the quit question")
            << ctrlQ << false << QList<Answer>{Answer::Cancel} << QStringList{messages::quitQuestion} << true << false;
        // Closed as its close box closes it: typed text is given up only after the question.
        QTest::newRow("Ctrl+Q, typed, kept: stays, no quit question")
            << ctrlQ << true << QList<Answer>{Answer::Cancel} << QStringList{messages::discardQuestion} << false
            << false;
        // Needs two answers: the first Yes gives up the text, the second ends the program.
        QTest::newRow("Ctrl+Q, typed, given up: the quit question, Ja ends")
            << ctrlQ << true << QList<Answer>{Answer::Yes, Answer::Yes}
            << QStringList{messages::discardQuestion, messages::quitQuestion} << true << true;
        // Already there.
        QTest::newRow("Ctrl+N: nothing") << QKeyCombination(Qt::CTRL, Qt::Key_N) << true << QList<Answer>{}
                                         << QStringList{} << false << false;
    }

    void menuKeysInTheNewNoteWindow()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(bool, typed);
        QFETCH(QList<Answer>, answers);
        QFETCH(QStringList, asked);
        QFETCH(bool, closes);
        QFETCH(bool, ends);
        GuiFixture f;
        f.start();
        // Queued before the window opens, as the key press inside it can already ask the first
        // question.
        for (Answer answer : answers)
            f.script.answer(answer);
        QString text;
        const bool closed = f.withNewNoteWindow([&] {
            const NewNoteWindowControls w = newNoteWindow();
            if (typed) {
                w.titleField->insert(QStringLiteral("Boodschappen"));
                typeText(w.textEdit, QStringLiteral("melk"));
            }
            press(theNewNoteDialog(), key);
            // Read after the key, to see what is left in the box. In the row where typed text is
            // given up, it must be empty by now.
            text = w.textEdit->toPlainText();
        });
        QCOMPARE(closed, closes);
        // An open window keeps what was typed; a closed one keeps nothing.
        QCOMPARE(text, typed && !closes ? QStringLiteral("melk") : QString());
        // The quit question comes once the window is closed.
        QTRY_COMPARE_WITH_TIMEOUT(f.script.texts(), asked, 5000);
        QCOMPARE(f.terminated(), ends);
        // No row saves anything, so even the data folder was never made.
        QVERIFY(!fs::exists("data"));
    }

    void menuKeysInAbout_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("windows"); // the modal windows that came up, in order
        QTest::newRow("Ctrl+Q: closes About, the quit question")
            << QKeyCombination(Qt::CTRL, Qt::Key_Q) << QStringList{messages::quitQuestion}
            << QStringList{"AboutDialog"};
        QTest::newRow("Ctrl+N: closes About, the new-note window")
            << QKeyCombination(Qt::CTRL, Qt::Key_N) << QStringList{} << QStringList{"AboutDialog", "NewNoteDialog"};
        // Already there: About stays.
        QTest::newRow("F1: nothing") << QKeyCombination(Qt::Key_F1) << QStringList{} << QStringList{"AboutDialog"};
    }

    void menuKeysInAbout()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, windows);
        GuiFixture f;
        f.start();
        // Only the Ctrl+Q row uses this answer; the other rows expect no question.
        f.script.answer(Answer::Cancel);
        bool aboutStayed = false;
        // One step for each window, because Ctrl+N in About leads to a second modal window that
        // has to be closed as well.
        const OnModal steps({{QStringLiteral("AboutDialog"),
                              [&] {
                                  press(theAboutDialog(), key);
                                  // Read before the close below, which would hide the difference
                                  // between a key that closes About and one that does nothing.
                                  aboutStayed = theAboutDialog()->isVisible();
                                  theAboutDialog()->close();
                              }},
                             {QStringLiteral("NewNoteDialog"), [] { theNewNoteDialog()->close(); }}});
        mainWindow().actionAbout->trigger();
        // The new-note window comes up after About has gone, so its step may not have run yet at
        // this point.
        QTRY_COMPARE_WITH_TIMEOUT(steps.ran, windows, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(f.script.texts(), asked, 5000);
        QCOMPARE(aboutStayed, key == QKeyCombination(Qt::Key_F1));
        QVERIFY(!f.terminated());
        QVERIFY(!theAboutDialog()->isVisible() && !theNewNoteDialog()->isVisible());
    }

    // About is on top of a new-note window that holds text. Ctrl+Q has to get through both, and
    // the question about the text comes before the one about quitting.
    void ctrlQInAboutOverTheNewNoteWindowAsksForItsTextFirst_data()
    {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("newNoteStays");
        QTest::newRow("text kept: no quit question")
            << QList<Answer>{Answer::Cancel} << QStringList{messages::discardQuestion} << true;
        QTest::newRow("text given up: the quit question")
            << QList<Answer>{Answer::Yes, Answer::Cancel}
            << QStringList{messages::discardQuestion, messages::quitQuestion} << false;
    }

    void ctrlQInAboutOverTheNewNoteWindowAsksForItsTextFirst()
    {
        QFETCH(QList<Answer>, answers);
        QFETCH(QStringList, asked);
        QFETCH(bool, newNoteStays);
        GuiFixture f;
        f.start();
        for (Answer answer : answers)
            f.script.answer(answer);
        bool aboutOverNewNote = false;
        bool stayed = false;
        // The step does not close About itself: Ctrl+Q has to do that. The new-note window is
        // modal too, but has no step here and is left alone.
        const OnModal steps({{QStringLiteral("AboutDialog"), [&] {
                                  aboutOverNewNote = theNewNoteDialog()->isVisible();
                                  press(theAboutDialog(), QKeyCombination(Qt::CTRL, Qt::Key_Q));
                              }}});
        f.withNewNoteWindow([&] {
            typeText(newNoteWindow().textEdit, QStringLiteral("melk"));
            press(theNewNoteDialog(), QKeyCombination(Qt::Key_F1)); // About, over this window
            // About comes and goes inside this wait; what it asked is compared afterwards.
            if (!QTest::qWaitFor([&] { return f.script.texts().size() == asked.size(); }, 5000))
                qWarning("asked: %s", qPrintable(f.script.texts().join(QLatin1Char('|'))));
            // Read while still inside the steps, before the helper is finished with the window.
            stayed = theNewNoteDialog()->isVisible();
        });
        QCOMPARE(steps.ran, QStringList{QStringLiteral("AboutDialog")});
        QVERIFY(aboutOverNewNote);
        QTRY_COMPARE_WITH_TIMEOUT(f.script.texts(), asked, 5000);
        QCOMPARE(stayed, newNoteStays);
        QVERIFY(!f.terminated());
    }

    void enterOnVerwijderenAsks()
    {
        GuiFixture f;
        f.start();
        f.script.answer(Answer::Cancel);
        f.withNewNoteWindow([] {
            const NewNoteWindowControls w = newNoteWindow();
            // With the focus here, Enter presses this button and not the default one that saves.
            // The question about giving up the text, checked below, is the proof.
            w.discardButton->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w.discardButton, Qt::Key_Return);
        });
        QCOMPARE(f.script.texts(), QStringList{messages::discardQuestion});
    }
};

// Only TestKeyboard has Q_OBJECT and needs the .moc include below. OnModal does without, as it
// connects the timer to a lambda and has no signals or slots of its own.
QUILLET_GUI_TEST_MAIN(TestKeyboard)

#include "tst_keyboard.moc"
