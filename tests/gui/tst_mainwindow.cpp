// Start-up, the main window's list and menu, quitting and the About window.
#include "guifixture.h"
#include "layouts.h"
#include "messages.h"

#include "store/notestore.h"
#include "windows/aboutdialog.h"
#include "windows/handlerguard.h"
#include "windows/mainwindow.h"
#include "windows/newnotedialog.h"
#include "windows/notewindow.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using dialogs::Answer;
using dialogs::BoxType;

// All but the two real-box slots build their own GuiFixture and call start() before they touch a
// window, so no slot relies on what an earlier one left behind. Slots ending in _data only fill a
// table; Qt Test then runs the slot of the same name once for each row. The two real-box slots go
// without a fixture because its script would stand between them and the actual QMessageBox.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void windowsAreCreatedWithTheirCaptions()
    {
        GuiFixture f;
        f.start();
        QCOMPARE(theMainWindow()->windowTitle(), QStringLiteral("Quillet"));
        // The other three windows have to exist as soon as start() returns: their captions are
        // read here although none of them has been opened yet.
        QCOMPARE(theNewNoteDialog()->windowTitle(), QStringLiteral("Nieuwe notitie"));
        QCOMPARE(theNoteWindow()->windowTitle(), QStringLiteral("Form3"));
        QCOMPARE(theAboutDialog()->windowTitle(), QStringLiteral("Over Quillet"));
        QVERIFY(theMainWindow()->isVisible());
        QVERIFY(!theNewNoteDialog()->isVisible() && !theNoteWindow()->isVisible() && !theAboutDialog()->isVisible());
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Quillet"));
    }

    void mainWindowLayout()
    {
        GuiFixture f;
        f.start();
        QUILLET_VERIFY_AS_DRAWN(theMainWindow());
        // Flattens the menu bar into one list. A menu gives its title and each of its commands
        // gives title/command, so the first menu yields "&Bestand" and then "&Bestand/Af&sluiten".
        // Separators are left out because they carry no text to compare.
        const QStringList menus = [] {
            QStringList titles;
            for (QAction* action : theMainWindow()->menuBar()->actions()) {
                titles << action->text();
                for (QAction* command : action->menu()->actions())
                    if (!command->isSeparator())
                        titles << action->text() + "/" + command->text();
            }
            return titles;
        }();
        // The menus and commands as written, with the letter Alt chooses
        // underlined, each among the menu's commands.
        for (const QString& written :
             {"&Bestand", "&Bestand/Af&sluiten", "&Notitie", "&Notitie/&Nieuw", "&Over", "&Over/&Over"})
            QVERIFY2(menus.contains(written), qPrintable(written));
        // The pattern keeps the entries without a slash, which are the menu titles. This
        // comparison is exact and so fixes their number and order, while the loop before it only
        // asks that each command be present.
        QCOMPARE(menus.filter(QRegularExpression("^[^/]*$")), (QStringList{"&Bestand", "&Notitie", "&Over"}));
    }

    void listShowsDisplayNamesInReverseSearchOrder_data()
    {
        // Each folder holds at most one file, so the search order does not
        // depend on how the file system enumerates a folder.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one note") << QStringList{"Boodschappen.txt"} << QStringList{"Boodschappen"};
        // The search meets A, then m/B, then m/n/C; the list shows the last one found at the top.
        QTest::newRow("files before subfolders, reversed")
            << QStringList{"A.txt", "m/B.txt", "m/n/C.txt"} << QStringList{"m/n/C", "m/B", "A"};
        QTest::newRow("other extensions stay")
            << QStringList{"foto.jpg", "oud/Lijst.txt"} << QStringList{"oud/Lijst", "foto.jpg"};
        // The ending is cut once: a.txt.txt becomes a.txt, not a. For x/.txt nothing is left after
        // the folder, and the entry is "x/".
        QTest::newRow("one .txt goes") << QStringList{"a.txt.txt", "x/.txt"} << QStringList{"x/", "a.txt"};
    }

    void listShowsDisplayNamesInReverseSearchOrder()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        GuiFixture f;
        for (const QString& file : files)
            f.writeFile(dataFile(QDir::toNativeSeparators(file).toStdString()), "x\r\n");
        // The files are on disk before this call and no refresh is asked for afterwards, so
        // start() itself has to fill the list.
        f.start();
        // The rows are written with forward slashes. On Windows "m/n/C" becomes "m\n\C" here, the
        // form in which the list is expected to show it; on other systems this changes nothing.
        for (QString& name : expected)
            name = QDir::toNativeSeparators(name);
        QCOMPARE(f.listed(), expected);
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
        // Starting must not create the folder either: in the "missing" row it is still absent
        // afterwards.
        QCOMPARE(std::filesystem::exists("data"), createFolder);
    }

    void quitAsks_data()
    {
        QTest::addColumn<bool>("byKey"); // Ctrl+Q, else Bestand → Afsluiten
        QTest::addColumn<Answer>("answer");
        QTest::newRow("menu, yes ends") << false << Answer::Yes;
        QTest::newRow("menu, cancel goes on") << false << Answer::Cancel;
        QTest::newRow("Ctrl+Q, yes ends") << true << Answer::Yes;
        QTest::newRow("Ctrl+Q, cancel goes on") << true << Answer::Cancel;
    }

    void quitAsks()
    {
        QFETCH(bool, byKey);
        QFETCH(Answer, answer);
        GuiFixture f;
        f.start();
        // The answer has to be set before the key or the menu acts, because the question is asked
        // and answered within that call.
        f.script.answer(answer);
        if (byKey)
            press(theMainWindow(), QKeyCombination(Qt::CTRL, Qt::Key_Q));
        else
            mainWindow().actionQuit->trigger();
        QCOMPARE(f.script.texts(), QStringList{messages::quitQuestion});
        QCOMPARE(f.script.boxes().front().type, BoxType::Confirmation);
        // Yes is the default here, whereas the question about replacing a note defaults to Cancel;
        // a yes there overwrites stored text.
        QCOMPARE(f.script.boxes().front().defaultAnswer, Answer::Yes);
        QCOMPARE(f.terminated(), answer == Answer::Yes);
        if (answer == Answer::Cancel)
            QVERIFY(theMainWindow()->isVisible());
    }

    void closingMainWindowEndsWithoutAskingEvenWithNoteWindowOpen()
    {
        GuiFixture f;
        f.writeFile(dataFile("Boodschappen.txt"), "melk\r\n");
        f.start();
        // The second visible window is the point of the test: closing the main window has to end
        // the program although another window is still on screen.
        f.clickEntry(QStringLiteral("Boodschappen"));
        QVERIFY(theNoteWindow()->isVisible());
        theMainWindow()->close();
        QVERIFY(f.terminated());
        QVERIFY(f.script.boxes().empty());
    }

    void errorInHandlerReachesGenericReportAndProgramGoesOn()
    {
        GuiFixture f;
        f.start();
        // run() catches what the handler throws and returns false. The exception's own text is put
        // into the message between a fixed opening and a full stop, so the colon inside it has to
        // come through unchanged.
        const bool completed =
            handlerguard::run(theMainWindow(), [] { throw std::runtime_error("kapot: de schijf is vol"); });
        QVERIFY(!completed);
        QCOMPARE(f.script.boxes().size(), 1u);
        QCOMPARE(f.script.boxes().front().type, BoxType::Error);
        QCOMPARE(f.script.boxes().front().text, QStringLiteral("Er is iets misgegaan: kapot: de schijf is vol."));
        // The program goes on: the menu still works.
        f.script.answer(Answer::Cancel);
        mainWindow().actionQuit->trigger();
        // The error box is the first and the quit question the second; the count shows that the
        // menu command still reached its handler after the error.
        QCOMPARE(f.script.boxes().size(), 2u);
    }

    void aboutWindowShowsTheSameEachTimeAndDoesNotRefresh()
    {
        GuiFixture f;
        f.writeFile(dataFile("a.txt"), "x\r\n");
        f.start();
        // Taken before b.txt is written. The comparison at the end fails if opening or closing the
        // About window read the folder again.
        const QStringList before = f.listed();
        f.writeFile(dataFile("b.txt"), "y\r\n"); // would appear on a refresh
        for (int round = 0; round < 2; ++round) {
            // Starts out non-empty, so the check after the window has closed also fails if the
            // timer's steps never ran.
            QStringList offLayout{QStringLiteral("not on show")};
            // Queued before the command is triggered, because trigger() does not return until the
            // modal window closes. The timer fires in the event loop that runs while the window is
            // open.
            QTimer::singleShot(0, theAboutDialog(), [&offLayout] {
                // A failing check inside the lambda leaves only the lambda, so the differences are
                // carried out by reference and judged in the slot itself.
                offLayout = layouts::differences(theAboutDialog()); // compared once the window is closed
                const AboutWindowControls about = aboutWindow();
                QVERIFY(theAboutDialog()->isVisible());
                QVERIFY(theAboutDialog()->isModal());
                QCOMPARE(about.nameLabel->text(), QStringLiteral("Quillet"));
                QCOMPARE(about.versionLabel->text(), QStringLiteral("v2.0.0-p"));
                QVERIFY(about.creditLabel->text().contains(QStringLiteral("Quillet-ontwikkelaars")));
                QVERIFY(about.creditLabel->text().contains(QStringLiteral("2026")));
                QVERIFY(!about.logo->pixmap().isNull());
                QCOMPARE(about.logo->pixmap().size(), QSize(128, 128));
                theAboutDialog()->close();
            });
            mainWindow().actionAbout->trigger();
            QVERIFY(!theAboutDialog()->isVisible());
            QVERIFY2(offLayout.isEmpty(), qPrintable(offLayout.join(QStringLiteral("; "))));
        }
        QCOMPARE(f.listed(), before);
    }

    void controlsWithoutVisibleTextHaveDutchNames()
    {
        GuiFixture f;
        f.start();
        QCOMPARE(mainWindow().noteList->accessibleName(), QStringLiteral("Notities"));
        QCOMPARE(aboutWindow().logo->accessibleName(), QStringLiteral("Logo van Quillet"));
        // Asks for the name that a screen reader gets, which can come from the widget's own text
        // when no accessible name has been set.
        const auto accessible = [](QWidget* widget) {
            return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        };
        QCOMPARE(accessible(mainWindow().noteList), QStringLiteral("Notities"));
        // Labels and windows keep their own text as their name.
        QCOMPARE(aboutWindow().versionLabel->accessibleName(), QString());
    }

    void realBoxesShowTheirTextAsItIs()
    {
        // No script: the real message box, read and answered while it is open.
        const QString text = QStringLiteral("Lijst <b>x</b> &lt; [*]");
        bool seen = false;
        // Has to be queued first: tell() blocks until the box is answered, and only its event loop
        // lets this run.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            // By default a QMessageBox guesses whether its text is markup, and the <b> in this one
            // could then turn into bold type instead of being shown.
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->text(), text);
            seen = true;
            box->button(QMessageBox::Ok)->click();
        });
        dialogs::tell(nullptr, text);
        // Without this the slot would also pass if the box had closed before the timer's checks
        // were reached.
        QVERIFY(seen);
    }

    void realBoxAfterAFailedSave_data()
    {
        QTest::addColumn<QString>("button"); // empty: Enter
        QTest::addColumn<Answer>("expected");
        // Enter has to choose the answer that loses nothing, so Cancel must be the default button.
        QTest::newRow("Enter keeps the text on screen") << QString() << Answer::Cancel;
        QTest::newRow("as a new note") << QStringLiteral("Als nieuwe notitie bewaren") << Answer::SaveAsNewNote;
        QTest::newRow("close without saving") << QStringLiteral("Sluiten zonder opslaan") << Answer::CloseWithoutSaving;
        QTest::newRow("cancel") << QStringLiteral("Annuleren") << Answer::Cancel;
    }

    void realBoxAfterAFailedSave()
    {
        QFETCH(QString, button);
        QFETCH(Answer, expected);
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            QStringList texts;
            for (QAbstractButton* b : box->buttons())
                texts << b->text();
            // Sorting takes the order of the buttons out of the comparison. An ampersand sorts
            // before letters, which puts "&Sluiten zonder opslaan" first in the expected list.
            texts.sort();
            // Each answer of the program's own has an underlined letter (for Alt).
            QCOMPARE(texts, (QStringList{"&Sluiten zonder opslaan", "Als nieuwe notitie &bewaren", "Annuleren"}));
            if (button.isEmpty()) {
                QTest::keyClick(box, Qt::Key_Return);
                return;
            }
            // The rows name buttons without the mark for the Alt letter, so it is removed before
            // comparing: "Als nieuwe notitie &bewaren" matches "Als nieuwe notitie bewaren".
            for (QAbstractButton* b : box->buttons())
                if (QString(b->text()).remove(QLatin1Char('&')) == button)
                    b->click();
        });
        // Returns once the timer's click or key press has ended the box; the value is the answer
        // that belongs to the chosen button.
        QCOMPARE(dialogs::askAfterFailedSave(nullptr, QStringLiteral("Kan niet opslaan.")), expected);
    }

    void platformTextsAreDutch()
    {
        GuiFixture f;
        f.start();
        // These contexts belong to Qt, not to the program. translate() gives back the source text
        // when it finds no translation, so without the Dutch texts for Qt loaded this would yield
        // "Cancel".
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
        // An icon holding a single picture is not null either, so the sizes are checked one by
        // one. Qt scales an icon's picture down but not up, which is why the large one has to be
        // there.
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
    }
};

QUILLET_GUI_TEST_MAIN(TestMainWindow)

#include "tst_mainwindow.moc"
