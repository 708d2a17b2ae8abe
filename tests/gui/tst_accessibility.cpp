// What a screen reader learns of each window (the accessibility tree: roles
// and Dutch names), and content that is never hidden: scroll bars when a text
// is longer than its box, a long title cut short with the whole as tooltip.
#include "guifixture.h"
#include "messages.h"

#include "windows/mainwindow.h"
#include "windows/newnotedialog.h"
#include "windows/notewindow.h"
#include "windows/aboutdialog.h"

#include <QAccessible>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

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
        nodes.append({node->role(), node->text(QAccessible::Name), node->object() ? node->object()->objectName() : QString(),
                      !node->state().invisible});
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

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void controlsHaveRolesAndDutchNames_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("main window") << "MainWindow" << "MainWindow" << int(QAccessible::Window) << "Quillet";
        QTest::newRow("the list") << "MainWindow" << "noteList" << int(QAccessible::List) << "Notities";
        QTest::newRow("note window") << "NoteWindow" << "NoteWindow" << int(QAccessible::Window) << "Boodschappen";
        QTest::newRow("note's title") << "NoteWindow" << "titleLabel" << int(QAccessible::StaticText) << "Boodschappen";
        QTest::newRow("note's text") << "NoteWindow" << "textEdit" << int(QAccessible::EditableText) << "Tekst";
        QTest::newRow("delete button") << "NoteWindow" << "deleteButton" << int(QAccessible::Button) << "Verwijderen";
        QTest::newRow("new note window") << "NewNoteDialog" << "NewNoteDialog" << int(QAccessible::Dialog) << "Nieuwe notitie";
        QTest::newRow("title field") << "NewNoteDialog" << "titleField" << int(QAccessible::EditableText) << "Titel";
        QTest::newRow("new note's text") << "NewNoteDialog" << "textEdit" << int(QAccessible::EditableText) << "Tekst";
        QTest::newRow("save button") << "NewNoteDialog" << "saveButton" << int(QAccessible::Button) << "Opslaan";
        QTest::newRow("discard button") << "NewNoteDialog" << "discardButton" << int(QAccessible::Button) << "Verwijderen";
        QTest::newRow("about window") << "AboutDialog" << "AboutDialog" << int(QAccessible::Dialog) << "Over Quillet";
        QTest::newRow("logo") << "AboutDialog" << "logo" << int(QAccessible::Graphic) << "Logo van Quillet";
        QTest::newRow("version") << "AboutDialog" << "versionLabel" << int(QAccessible::StaticText) << "v2.0.0-p";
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
        for (QWidget* w : {static_cast<QWidget*>(theMainWindow()), static_cast<QWidget*>(theNewNoteDialog()), static_cast<QWidget*>(theNoteWindow()),
                           static_cast<QWidget*>(theAboutDialog())})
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
                if (!node.onShow && node.name.isEmpty() && node.role == QAccessible::StaticText)
                    continue; // a label with nothing to say yet, not on show (the count of what was found)
                QVERIFY2(!node.name.isEmpty(), qPrintable(window->objectName() + "/" + node.objectName + " role " + QString::number(node.role)));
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
            typeText(newNoteWindow().textEdit, QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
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
};

QUILLET_GUI_TEST_MAIN(TestAccessibility)

#include "tst_accessibility.moc"
