// Start-up, the main window's list and menu, quitting and the About window.
#include "guifixture.h"

#include "handlerguard.h"
#include "notestore.h"
#include "ui_unit1.h"
#include "ui_unit4.h"
#include "unit1.h"
#include "unit2.h"
#include "unit3.h"
#include "unit4.h"

#include <QAccessible>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using dialogs::Answer;
using dialogs::BoxType;

namespace {

const QString quitQuestion = QStringLiteral("Weet u zeker dat u Quillet wilt afsluiten?");

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void windowsAreCreatedWithTheirCaptions()
    {
        GuiFixture f;
        f.start();
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Quillet"));
        QCOMPARE(Form2->windowTitle(), QStringLiteral("Nieuwe notitie"));
        QCOMPARE(Form3->windowTitle(), QStringLiteral("Form3"));
        QCOMPARE(Form4->windowTitle(), QStringLiteral("Over Quillet"));
        QVERIFY(Form1->isVisible());
        QVERIFY(!Form2->isVisible() && !Form3->isVisible() && !Form4->isVisible());
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Quillet"));
        QCOMPARE(unit1::path, notestore::dataPrefix());
    }

    void mainWindowLayout()
    {
        GuiFixture f;
        f.start();
        QWidget* client = Form1->centralWidget();
        QCOMPARE(client->size(), QSize(316, 504));
        QCOMPARE(Form1->form().ListBox1->geometry(), QRect(8, 0, 304, 496));
        QCOMPARE(Form1->form().ListBox1->font().pixelSize(), 20);
        const QStringList menus = [] {
            QStringList titles;
            for (QAction* action : Form1->menuBar()->actions())
                titles << action->text() + "/" + action->menu()->actions().first()->text();
            return titles;
        }();
        QCOMPARE(menus, (QStringList{"Bestand/Afsluiten", "Notitie/Nieuw", "Over/Over"}));
    }

    void listShowsDisplayNamesInReverseSearchOrder()
    {
        GuiFixture f;
        for (const char* name : {"A.txt", "B.txt", "C.txt", "oud/Lijst.txt", "foto.jpg", "a.txt.txt"})
            f.writeFile(dataFile(name), "x\r\n");
        f.start();
        QStringList expected;
        const std::string prefix = notestore::dataPrefix();
        for (const std::string& found : notestore::list(prefix))
            expected.prepend(QString::fromStdString(notestore::displayName(found, prefix)));
        QCOMPARE(f.listed(), expected);
        QCOMPARE(f.listed().size(), 6);
        QVERIFY(f.listed().contains(QStringLiteral("oud/Lijst")));
        QVERIFY(f.listed().contains(QStringLiteral("foto.jpg")));
        QVERIFY(f.listed().contains(QStringLiteral("a.txt")));
        // Files before subfolders in the search: the subfolder's note comes first, reversed.
        QCOMPARE(f.listed().first(), QStringLiteral("oud/Lijst"));
    }

    void emptyOrMissingDataFolderGivesEmptyListAndNoMessage_data()
    {
        QTest::addColumn<bool>("createFolder");
        QTest::newRow("missing") << false;
        QTest::newRow("empty") << true;
    }

    void emptyOrMissingDataFolderGivesEmptyListAndNoMessage()
    {
        QFETCH(bool, createFolder);
        GuiFixture f;
        if (createFolder)
            std::filesystem::create_directory("data");
        f.start();
        QVERIFY(f.listed().isEmpty());
        QVERIFY(f.script.boxes().empty());
        QCOMPARE(std::filesystem::exists("data"), createFolder);
    }

    void quitAsksAndYesEnds()
    {
        GuiFixture f;
        f.start();
        f.script.answer(Answer::Yes);
        Form1->form().MenuItem2->trigger();
        QVERIFY(f.terminated());
        QCOMPARE(f.script.texts(), QStringList{quitQuestion});
        QCOMPARE(f.script.boxes().front().type, BoxType::Confirmation);
        QCOMPARE(f.script.boxes().front().defaultAnswer, Answer::Yes);
    }

    void quitCancelGoesOn()
    {
        GuiFixture f;
        f.start();
        f.script.answer(Answer::Cancel);
        Form1->form().MenuItem2->trigger();
        QVERIFY(!f.terminated());
        QCOMPARE(f.script.texts(), QStringList{quitQuestion});
        QVERIFY(Form1->isVisible());
    }

    void closingMainWindowEndsWithoutAskingEvenWithNoteWindowOpen()
    {
        GuiFixture f;
        f.writeFile(dataFile("Boodschappen.txt"), "melk\r\n");
        f.start();
        f.clickEntry(QStringLiteral("Boodschappen"));
        QVERIFY(Form3->isVisible());
        Form1->close();
        QVERIFY(f.terminated());
        QVERIFY(f.script.boxes().empty());
    }

    void errorInHandlerReachesGenericReportAndProgramGoesOn()
    {
        GuiFixture f;
        f.start();
        const bool completed = handlerguard::run(Form1, [] { throw std::runtime_error("kapot: de schijf is vol"); });
        QVERIFY(!completed);
        QCOMPARE(f.script.boxes().size(), 1u);
        QCOMPARE(f.script.boxes().front().type, BoxType::Error);
        QCOMPARE(f.script.boxes().front().text, QStringLiteral("kapot: de schijf is vol"));
        // The program goes on: the menu still works.
        f.script.answer(Answer::Cancel);
        Form1->form().MenuItem2->trigger();
        QCOMPARE(f.script.boxes().size(), 2u);
    }

    void aboutWindowShowsTheSameEachTimeAndDoesNotRefresh()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "x\r\n");
        f.start();
        const QStringList before = f.listed();
        f.writeFile(dataFile("b.txt"), "y\r\n"); // would appear on a refresh
        for (int round = 0; round < 2; ++round) {
            QTimer::singleShot(0, Form4, [] {
                Ui::TForm4& about = Form4->form();
                QVERIFY(Form4->isVisible());
                QVERIFY(Form4->isModal());
                QCOMPARE(about.Label1->text(), QStringLiteral("Quillet"));
                QCOMPARE(about.Label2->text(), QStringLiteral("v2.0.0-p"));
                QVERIFY(about.Label3->text().contains(QStringLiteral("Quillet-ontwikkelaars")));
                QVERIFY(about.Label3->text().contains(QStringLiteral("2026")));
                QVERIFY(!about.Image1->pixmap().isNull());
                QCOMPARE(about.Image1->pixmap().size(), QSize(128, 128));
                QCOMPARE(about.Image1->size(), QSize(90, 90));
                Form4->close();
            });
            Form1->form().MenuItem6->trigger();
            QVERIFY(!Form4->isVisible());
        }
        QCOMPARE(f.listed(), before);
    }

    void controlsWithoutVisibleTextHaveDutchNames()
    {
        GuiFixture f;
        f.start();
        QCOMPARE(Form1->form().ListBox1->accessibleName(), QStringLiteral("Notities"));
        QCOMPARE(Form4->form().Image1->accessibleName(), QStringLiteral("Logo van Quillet"));
        const auto accessible = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
        QCOMPARE(accessible(Form1->form().ListBox1), QStringLiteral("Notities"));
        // Labels and windows keep their own text as their name.
        QCOMPARE(Form4->form().Label2->accessibleName(), QString());
    }

    void platformTextsAreDutch()
    {
        GuiFixture f;
        f.start();
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuleren"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Ja"));
        QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "&Undo"), QStringLiteral("&Ongedaan maken"));
    }

    void windowIconIsSet()
    {
        GuiFixture f;
        f.start();
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    startup::prepareApplication(app);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
