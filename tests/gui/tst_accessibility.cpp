// What a screen reader learns of each window (the accessibility tree: roles
// and Dutch names), and content that is never hidden: scroll bars when a text
// is longer than its box, a long title cut short with the whole as tooltip.
#include "guifixture.h"
#include "messages.h"

#include "search/notesearch.h"
#include "windows/aboutdialog.h"
#include "windows/mainwindow.h"
#include "windows/newnotedialog.h"
#include "windows/notewindow.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

struct Node {
    QAccessible::Role role;
    QString name;
    QString objectName;
    bool onShow;
};

// Every node of the window's accessibility tree that stands for a widget.
QList<Node> tree(QWidget* window)
{
    QList<Node> nodes;
    QList<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(window)};
    while (!pending.isEmpty()) {
        QAccessibleInterface* node = pending.takeFirst();
        if (!node || !node->isValid())
            continue;
        nodes.append({node->role(), node->text(QAccessible::Name),
                      node->object() ? node->object()->objectName() : QString(), !node->state().invisible});
        for (int i = 0; i < node->childCount(); ++i)
            pending.append(node->child(i));
    }
    return nodes;
}

Node nodeOf(const QList<Node>& nodes, const QString& objectName)
{
    for (const Node& node : nodes)
        if (node.objectName == objectName)
            return node;
    qFatal("no accessible node for %s", qPrintable(objectName));
}

// What the main window's notification for a screen reader says now.
QString announcement()
{
    auto* notice = theMainWindow()->findChild<QLabel*>(QStringLiteral("announcement"));
    return notice && notice->isVisible() ? notice->text() : QString();
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    // What the screen reader hears of the search, and of a choice made
    // without the list moving, through the notification made for it.
    void theSearchTellsWhatItFound_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("told");
        QTest::newRow("one") << "caf"
                             << "1 notitie gevonden: Afspraken";
        QTest::newRow("several") << "e"
                                 << "3 notities gevonden, de eerste: %1"; // the list's first
        QTest::newRow("none") << "xyz"
                              << "Geen notities gevonden";
    }

    void theSearchTellsWhatItFound()
    {
        QFETCH(QString, query);
        QFETCH(QString, told);
        GuiFixture f;
        f.writeFile(dataFile("Afspraken.txt"), "koffie in het caf\xc3\xa9\r\n");
        f.writeFile(dataFile("Boodschappen.txt"), "melk\r\n");
        f.writeFile(dataFile("Recepten.txt"), "taart\r\n");
        f.start();
        QCOMPARE(announcement(), QString()); // nothing until something is searched
        mainWindow().actionSearch->trigger();
        typeText(mainWindow().searchField, query);
        QTRY_VERIFY(theMainWindow()->search().answered());
        QTRY_COMPARE(announcement(), told.arg(f.listed().value(0)));
        QTest::keyClick(mainWindow().searchField, Qt::Key_Escape);
        QCOMPARE(announcement(), QString());
    }

    void theListIsAlwaysOnAnEntry()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "een\r\n");
        f.writeFile(dataFile("b.txt"), "twee\r\n");
        f.start();
        QListView* list = mainWindow().noteList;
        QVERIFY(list->selectionModel()->currentIndex().isValid());
        QVERIFY(!list->selectionModel()->hasSelection()); // on it, not chosen
        // The first arrow key chooses the entry it stands on, and says so.
        const QString current = list->selectionModel()->currentIndex().data().toString();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->selectionModel()->currentIndex().data().toString(), current);
        QCOMPARE(announcement(), current);
    }

    void aDeletionIsTold()
    {
        GuiFixture f;
        f.writeFile(dataFile("b.txt"), "twee\r\n");
        f.startWithNoteOpen("a", "een\r\n");
        f.script.answer(dialogs::Answer::Yes);
        noteWindow().deleteButton->click();
        QCOMPARE(f.script.boxes().size(), std::size_t(1));
        QCOMPARE(f.script.boxes().front().about, QStringLiteral("Notitie \"a\"")); // the question names the note
        QCOMPARE(announcement(), QStringLiteral("Notitie \"a\" verwijderd"));
    }

    void menuCommandsTellTheirShortcuts()
    {
        GuiFixture f;
        f.start();
        QStringList commands;
        for (QAction* menuAction : theMainWindow()->menuBar()->actions()) {
            QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(menuAction->menu());
            QVERIFY(menu);
            for (int i = 0; i < menu->childCount(); ++i) {
                QAccessibleInterface* command = menu->child(i);
                if (command->role() != QAccessible::MenuItem)
                    continue;
                QAccessibleActionInterface* action = command->actionInterface();
                const QStringList keys =
                    action ? action->keyBindingsForAction(QAccessibleActionInterface::pressAction()) : QStringList();
                commands << command->text(QAccessible::Name) + "=" + keys.join(",");
            }
        }
        QCOMPARE(commands, (QStringList{"Map met notities openen=", "Afsluiten=Ctrl+Q", "Nieuw=Ctrl+N",
                                        QStringLiteral("Naam wijzigen…=F2"), "Zoeken=Ctrl+F", "Over=F1"}));
    }

    void clearButtonsHaveNames()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "een\r\n");
        for (QLineEdit* field :
             {mainWindow().searchField, theNoteWindow()->findChild<QLineEdit*>(QStringLiteral("findField"))}) {
            const QList<QToolButton*> buttons = field->findChildren<QToolButton*>();
            QVERIFY(!buttons.isEmpty());
            for (QToolButton* button : buttons)
                QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
                         QStringLiteral("Zoekveld leegmaken"));
        }
    }

    void aboutIsReadWhole()
    {
        GuiFixture f;
        f.start();
        QString description;
        QWidget* focus = nullptr;
        QList<QWidget*> order;
        QTimer::singleShot(0, theAboutDialog(), [&] {
            QVERIFY(QTest::qWaitForWindowActive(theAboutDialog()));
            description = QAccessible::queryAccessibleInterface(theAboutDialog())->text(QAccessible::Description);
            focus = QApplication::focusWidget();
            order = tabOrder(aboutWindow().nameLabel, 2);
            theAboutDialog()->close();
        });
        mainWindow().actionAbout->trigger();
        QCOMPARE(description, QStringLiteral("Quillet v2.0.0-p"));
        QCOMPARE(focus, static_cast<QWidget*>(aboutWindow().nameLabel)); // the first text, then Tab through the rest
        QCOMPARE(order,
                 (QList<QWidget*>{aboutWindow().nameLabel, aboutWindow().versionLabel, aboutWindow().creditLabel}));
    }

    void controlsHaveRolesAndDutchNames_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("main window") << "MainWindow"
                                     << "MainWindow" << int(QAccessible::Window) << "Quillet";
        QTest::newRow("the list") << "MainWindow"
                                  << "noteList" << int(QAccessible::List) << "Notities";
        QTest::newRow("note window") << "NoteWindow"
                                     << "NoteWindow" << int(QAccessible::Window) << "Boodschappen";
        QTest::newRow("note's title") << "NoteWindow"
                                      << "titleLabel" << int(QAccessible::StaticText) << "Boodschappen";
        QTest::newRow("note's text") << "NoteWindow"
                                     << "textEdit" << int(QAccessible::EditableText) << "Tekst";
        QTest::newRow("delete button") << "NoteWindow"
                                       << "deleteButton" << int(QAccessible::Button) << "Verwijderen";
        QTest::newRow("new note window") << "NewNoteDialog"
                                         << "NewNoteDialog" << int(QAccessible::Dialog) << "Nieuwe notitie";
        QTest::newRow("title field") << "NewNoteDialog"
                                     << "titleField" << int(QAccessible::EditableText) << "Titel";
        QTest::newRow("new note's text") << "NewNoteDialog"
                                         << "textEdit" << int(QAccessible::EditableText) << "Tekst";
        QTest::newRow("save button") << "NewNoteDialog"
                                     << "saveButton" << int(QAccessible::Button) << "Opslaan";
        QTest::newRow("discard button") << "NewNoteDialog"
                                        << "discardButton" << int(QAccessible::Button) << "Verwijderen";
        QTest::newRow("about window") << "AboutDialog"
                                      << "AboutDialog" << int(QAccessible::Dialog) << "Over Quillet";
        QTest::newRow("logo") << "AboutDialog"
                              << "logo" << int(QAccessible::Graphic) << "Logo van Quillet";
        QTest::newRow("version") << "AboutDialog"
                                 << "versionLabel" << int(QAccessible::StaticText) << "v2.0.0-p";
    }

    void controlsHaveRolesAndDutchNames()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        GuiFixture f;
        f.startWithNoteOpen("Boodschappen", "melk\r\n");
        QWidget* top = nullptr;
        for (QWidget* w : {static_cast<QWidget*>(theMainWindow()), static_cast<QWidget*>(theNewNoteDialog()),
                           static_cast<QWidget*>(theNoteWindow()), static_cast<QWidget*>(theAboutDialog())})
            if (w->objectName() == window)
                top = w;
        QVERIFY(top);
        const Node node = nodeOf(tree(top), control);
        QCOMPARE(int(node.role), role);
        QCOMPARE(node.name, name);
    }

    void everyControlHasAName()
    {
        GuiFixture f;
        f.startWithNoteOpen("a", "melk\r\n");
        for (QWidget* window : {static_cast<QWidget*>(theMainWindow()), static_cast<QWidget*>(theNewNoteDialog()),
                                static_cast<QWidget*>(theNoteWindow()), static_cast<QWidget*>(theAboutDialog())}) {
            for (const Node& node : tree(window)) {
                if (node.objectName.isEmpty() || node.objectName.startsWith(QLatin1String("qt_")))
                    continue; // Qt's own parts (scroll bars, viewports)
                if (node.role == QAccessible::Client)
                    continue; // the main window's area that holds the list: nothing to read or use
                if (!node.onShow && node.name.isEmpty() &&
                    (node.role == QAccessible::StaticText || node.role == QAccessible::Notification))
                    continue; // nothing to say yet, not on show (the count of what was found, an announcement)
                QVERIFY2(!node.name.isEmpty(), qPrintable(window->objectName() + "/" + node.objectName + " role " +
                                                          QString::number(node.role)));
            }
        }
    }

    void messagesAreAlertsWithReadableText()
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            const QList<Node> nodes = tree(box);
            QCOMPARE(nodes.first().role, QAccessible::AlertMessage);
            bool textRead = false;
            for (const Node& node : nodes)
                textRead = textRead || node.name == messages::saved;
            QVERIFY(textRead);
            seen = true;
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        });
        dialogs::tell(nullptr, messages::saved);
        QVERIFY(seen);
    }

    void aQuestionOpensWithItsAlertFocused()
    {
        // No button is chosen when a question opens: the keyboard is on the
        // box itself, which a screen reader reads as the alert with its text.
        QAccessible::Role role = QAccessible::NoRole;
        QString name;
        bool focused = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return; // not shown: the comparisons below tell
            if (QTest::qWaitForWindowActive(box) && QApplication::focusWidget()) {
                QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
                role = alert->role();
                name = alert->text(QAccessible::Name);
                focused = alert->state().focused;
            }
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QVERIFY(!dialogs::ask(nullptr, dialogs::BoxType::Confirmation, messages::quitQuestion));
        QCOMPARE(role, QAccessible::AlertMessage);
        QCOMPARE(name, messages::quitQuestion);
        QVERIFY(focused);
    }

    void aScrollBarShowsOnlyWhenTheTextIsLonger_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("scrollBar");
        QTest::newRow("one line") << 1 << false;
        QTest::newRow("a hundred lines") << 100 << true;
    }

    void aScrollBarShowsOnlyWhenTheTextIsLonger()
    {
        QFETCH(int, lines);
        QFETCH(bool, scrollBar);
        GuiFixture f;
        std::string text;
        for (int line = 1; line <= lines; ++line)
            text += "regel " + std::to_string(line) + "\r\n";
        f.startWithNoteOpen("a", text);
        QTRY_COMPARE(noteWindow().textEdit->verticalScrollBar()->isVisible(), scrollBar);
        QVERIFY(!noteWindow().textEdit->horizontalScrollBar()->isVisible()); // lines wrap
        QCOMPARE(noteWindow().textEdit->geometry(), QRect(8, 48, 534, 352));
        f.withNewNoteWindow([&] {
            typeText(newNoteWindow().textEdit,
                     QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            QTRY_COMPARE(newNoteWindow().textEdit->verticalScrollBar()->isVisible(), scrollBar);
        });
    }

    void aLongTitleIsCutShortOnOneLine_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << QStringLiteral("Boodschappen") << false;
        QTest::newRow("long") << QStringLiteral("Een heel lange titel die nooit op één regel van het venster past, "
                                                "zelfs niet op een breed scherm")
                              << true;
    }

    void aLongTitleIsCutShortOnOneLine()
    {
        QFETCH(QString, title);
        QFETCH(bool, cut);
        GuiFixture f;
        f.startWithNoteOpen(title.toStdString(), "x\r\n");
        QLabel* label = noteWindow().titleLabel;
        QCOMPARE(label->geometry(), QRect(8, 8, 416, 28));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        QCOMPARE(label->text().endsWith(QChar(0x2026)), cut);
        QCOMPARE(label->toolTip(), cut ? title : QString());
        QCOMPARE(theNoteWindow()->windowTitle(), title); // the caption holds it whole
    }

    // A closed window stays in the tree, hidden: what it showed must not be
    // found there. The note shows its file anew when it is opened again.
    void aClosedNoteWindowKeepsNoTextOfTheNote_data()
    {
        QTest::addColumn<int>("closing"); // 0: unchanged, 1: after an edit (saved), 2: deleted
        QTest::newRow("closed unchanged") << 0;
        QTest::newRow("closed after an edit") << 1;
        QTest::newRow("deleted") << 2;
    }

    void aClosedNoteWindowKeepsNoTextOfTheNote()
    {
        QFETCH(int, closing);
        GuiFixture f;
        f.startWithNoteOpen("Geheim", "pincode 1234\r\n");
        if (closing == 1)
            typeIntoNoteAtEnd(QStringLiteral("en meer"));
        if (closing == 2) {
            f.script.answer(dialogs::Answer::Yes);
            noteWindow().deleteButton->click();
        } else {
            theNoteWindow()->close();
        }
        QVERIFY(!theNoteWindow()->isVisible());
        QCOMPARE(noteWindow().textEdit->toPlainText(), QString());
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(noteWindow().textEdit);
        QVERIFY(box && box->textInterface());
        QCOMPARE(box->textInterface()->characterCount(), 0);
        if (closing == 2)
            return;

        f.writeFile(dataFile("Geheim.txt"), "nieuw\r\n");
        f.clickEntry(QStringLiteral("Geheim"));
        QVERIFY(theNoteWindow()->isVisible());
        QCOMPARE(noteWindow().textEdit->toPlainText(), QStringLiteral("nieuw\n"));
    }

    void aClosedNewNoteWindowKeepsNothingTyped()
    {
        GuiFixture f;
        f.start();
        f.script.answer(dialogs::Answer::Yes); // give the typed text up
        QLineEdit* title = nullptr;
        QPlainTextEdit* text = nullptr;
        QVERIFY(f.withNewNoteWindow([&] {
            const NewNoteWindowControls w = newNoteWindow();
            title = w.titleField;
            text = w.textEdit;
            w.titleField->insert(QStringLiteral("Geheim"));
            typeText(w.textEdit, QStringLiteral("pincode"));
            press(theNewNoteDialog(), QKeyCombination(Qt::Key_Escape));
        }));
        QCOMPARE(f.script.texts(), QStringList{messages::discardQuestion});
        QCOMPARE(title->text(), QString());
        QCOMPARE(text->toPlainText(), QString());
    }
};

QUILLET_GUI_TEST_MAIN(TestAccessibility)

#include "tst_accessibility.moc"
