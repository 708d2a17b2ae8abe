// Every command from the keyboard: the menu's mnemonics and shortcuts, Enter
// and the arrows in the list, the note window's Escape, Ctrl+W and Ctrl+S,
// and the new-note window's focus, tab order, Enter and Ctrl+Enter.
#include "guifixture.h"
#include "messages.h"

#include "unit1.h"
#include "unit2.h"
#include "unit3.h"
#include "unit4.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

using dialogs::Answer;
namespace fs = std::filesystem;

namespace {

// Runs `steps` as soon as a modal window is on show, then closes it.
void whileModal(const std::function<void(QWidget*)>& steps)
{
    QTimer::singleShot(0, [steps] {
        QWidget* modal = QApplication::activeModalWidget();
        steps(modal);
        if (modal && modal->isVisible())
            modal->close();
    });
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void menuCommandsHaveTheirKeys_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("opens"); // the modal window's object name
        QTest::newRow("Ctrl+N: new note") << QKeyCombination(Qt::CTRL, Qt::Key_N) << QStringLiteral("TForm2");
        QTest::newRow("F1: about") << QKeyCombination(Qt::Key_F1) << QStringLiteral("TForm4");
    }

    void menuCommandsHaveTheirKeys()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(QString, opens);
        GuiFixture f;
        f.start();
        QString shown;
        whileModal([&](QWidget* modal) { shown = modal ? modal->objectName() : QString(); });
        press(Form1, key);
        QCOMPARE(shown, opens);
    }

    void ctrlQAsksTheQuitQuestion_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("yes ends") << Answer::Yes;
        QTest::newRow("cancel stays") << Answer::Cancel;
    }

    void ctrlQAsksTheQuitQuestion()
    {
        QFETCH(Answer, answer);
        GuiFixture f;
        f.start();
        f.script.answer(answer);
        press(Form1, QKeyCombination(Qt::CTRL, Qt::Key_Q));
        QCOMPARE(f.script.texts(), QStringList{messages::quitQuestion});
        QCOMPARE(f.terminated(), answer == Answer::Yes);
    }

    void menusShowMnemonicsAndShortcuts()
    {
        GuiFixture f;
        f.start();
        QStringList menus;
        for (QAction* menu : Form1->menuBar()->actions())
            for (QAction* command : menu->menu()->actions())
                menus << menu->text() + "/" + command->text() + "/" + command->shortcut().toString();
        QCOMPARE(menus, (QStringList{"&Bestand/Af&sluiten/Ctrl+Q", "&Notitie/&Nieuw/Ctrl+N", "&Notitie/&Zoeken/Ctrl+F",
                                     "&Over/&Over/F1"}));
    }

    void menuBarFromTheKeyboard_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("menu");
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
        press(Form1, key);
        QAction* active = Form1->menuBar()->activeAction();
        QVERIFY(active);
        QCOMPARE(active->text(), menu);
        QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : Form1->menuBar(),
                        Qt::Key_Escape);
    }

    void enterOpensTheEntryTheListIsOn_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("opened");
        // The list shows x/eerste first (a subfolder is searched after the files).
        const QString first = QDir::toNativeSeparators(QStringLiteral("x/eerste"));
        QTest::newRow("Enter") << QList<int>{Qt::Key_Return} << first;
        QTest::newRow("Down, Enter: the first") << QList<int>{Qt::Key_Down, Qt::Key_Return} << first;
        QTest::newRow("Down twice: the second") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}
                                                << QStringLiteral("tweede");
        QTest::newRow("keypad Enter") << QList<int>{Qt::Key_Enter} << first;
        QTest::newRow("Home, Down: the second") << QList<int>{Qt::Key_Home, Qt::Key_Down, Qt::Key_Return}
                                              << QStringLiteral("tweede");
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
        QCOMPARE(f.listed().last(), QStringLiteral("tweede"));
        mainWindow().ListBox1->setFocus(Qt::TabFocusReason);
        for (int key : keys)
            QTest::keyClick(mainWindow().ListBox1, Qt::Key(key));
        QVERIFY(Form3->isVisible());
        QCOMPARE(Form3->windowTitle(), opened);
        QVERIFY(!mainWindow().ListBox1->selectionModel()->hasSelection());
    }

    void enterOpensTheOnlyNote()
    {
        GuiFixture f;
        f.writeFile(dataFile("enige.txt"), "x\r\n");
        f.start();
        QTest::keyClick(Form1, Qt::Key_Tab); // into the list
        mainWindow().ListBox1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(mainWindow().ListBox1, Qt::Key_Return);
        QVERIFY(Form3->isVisible());
        QCOMPARE(Form3->windowTitle(), QStringLiteral("enige"));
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
        press(Form3, key);
        QCOMPARE(Form3->isVisible(), staysOpen);
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nbrood\r\n"));
        QCOMPARE(f.script.texts(), QStringList{messages::saved});
        if (!staysOpen)
            return;
        // Saved is saved: closing now writes nothing more, typing on saves again.
        typeIntoNoteAtEnd(QStringLiteral("kaas"));
        press(Form3, QKeyCombination(Qt::CTRL, Qt::Key_S));
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nbroodkaas\r\n"));
        Form3->close();
        QCOMPARE(f.script.texts(), (QStringList{messages::saved, messages::saved}));
    }

    void ctrlSWithNothingChangedWritesNothing()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk");
        press(Form3, QKeyCombination(Qt::CTRL, Qt::Key_S));
        QVERIFY(Form3->isVisible());
        QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk"));
        QVERIFY(f.script.boxes().empty());
    }

    void newNoteWindowStartsInTheTitleAndTabsInOrder()
    {
        GuiFixture f;
        f.start();
        f.withNewNoteWindow([] {
            const NewNoteWindowControls w = newNoteWindow();
            QCOMPARE(Form2->focusWidget(), static_cast<QWidget*>(w.Edit1));
            const QList<QWidget*> expected{w.Edit1, w.Memo1, w.Button2, w.Button1, w.Edit1};
            QCOMPARE(tabOrder(w.Edit1, 4), expected);
            QVERIFY(w.Button2->isDefault());
        });
    }

    void newNoteWindowKeys_data()
    {
        QTest::addColumn<QString>("where"); // the control with the focus
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<bool>("saves");
        QTest::newRow("Enter in the title") << "Edit1" << QKeyCombination(Qt::Key_Return) << true;
        QTest::newRow("Ctrl+Enter in the text") << "Memo1" << QKeyCombination(Qt::CTRL, Qt::Key_Return) << true;
        QTest::newRow("Enter in the text: a new line") << "Memo1" << QKeyCombination(Qt::Key_Return) << false;
        QTest::newRow("Enter on Opslaan") << "Button2" << QKeyCombination(Qt::Key_Return) << true;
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
            w.Edit1->insert(QStringLiteral("Boodschappen"));
            typeText(w.Memo1, QStringLiteral("melk"));
            Form2->findChild<QWidget*>(where)->setFocus(Qt::TabFocusReason);
            press(Form2, key);
            if (!saves)
                QCOMPARE(w.Memo1->toPlainText(), QStringLiteral("melk\n"));
        });
        QCOMPARE(f.readFile(dataFile("Boodschappen.txt")),
                 saves ? std::optional<std::string>("melk\r\n") : std::nullopt);
    }

    void enterOnVerwijderenAsks()
    {
        GuiFixture f;
        f.start();
        f.script.answer(Answer::Cancel);
        f.withNewNoteWindow([] {
            const NewNoteWindowControls w = newNoteWindow();
            w.Button1->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w.Button1, Qt::Key_Return);
        });
        QCOMPARE(f.script.texts(), QStringList{messages::discardQuestion});
    }
};

QUILLET_GUI_TEST_MAIN(TestKeyboard)

#include "tst_keyboard.moc"
