// The real question boxes, as a user meets them. Each kind of question is
// brought up in its window the way a user brings it up, and answered from the
// keyboard by a timer that runs inside the box's own event loop (the box
// found as the active modal widget). Checked per kind: the default button,
// what Escape answers, that no letter or space typed on answers anything,
// that Alt with a button's letter and Space on a button chosen with Tab do,
// and where the keyboard is once the box is gone. Then an end the program is
// told of (a signal, the session ending) while a question is open.
#include "guifixture.h"
#include "messages.h"

#include "recovery/recoveryjournal.h"
#include "store/notestore.h"
#include "windows/mainwindow.h"
#include "windows/newnotedialog.h"
#include "windows/notewindow.h"

#include <QDirIterator>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <csignal>

using Mode = dialogs::DialogScript::Mode;
namespace fs = std::filesystem;

namespace {

enum class Question { Delete, Discard, DiscardByButton, Overwrite, Quit, WayOut, RecoveryOffer, ThrowAway, Replace };

const QString recoveryOffer = QStringLiteral(
    "Quillet is de vorige keer niet netjes afgesloten. Er is niet-opgeslagen tekst van \"a\" gevonden. Wilt u die "
    "terugzetten?");
const QString throwAwayQuestion = QStringLiteral("De teruggevonden tekst wordt dan weggegooid. Weet u het zeker?");

QString textOf(Question question)
{
    switch (question) {
    case Question::Delete: return messages::deleteQuestion;
    case Question::Discard:
    case Question::DiscardByButton: return messages::discardQuestion;
    case Question::Overwrite: return messages::overwriteQuestion;
    case Question::Quit: return messages::quitQuestion;
    case Question::WayOut: return QStringLiteral("De notitie \"a\" kan niet worden opgeslagen");
    case Question::RecoveryOffer: return recoveryOffer;
    case Question::ThrowAway: return throwAwayQuestion;
    case Question::Replace: return messages::replaceQuestion;
    }
    return {};
}

QString plainText(const QAbstractButton* button)
{
    return QString(button->text()).remove(QLatin1Char('&'));
}

// The window and the control that have the keyboard, as "NoteWindow/textEdit".
QString keyboardAt()
{
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->window()->objectName() + QLatin1Char('/') + focus->objectName() : QStringLiteral("nowhere");
}

// A key as a user types it: to whatever has the keyboard in the active window.
void typeKey(QKeyCombination key)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

// Drives the real boxes from a timer inside their modal loops. The box that
// asks `question` (its text starts so) gets `steps`; any other (a message on
// the way, a question that follows) is answered with Escape.
class BoxDriver : public QObject {
public:
    using Steps = std::function<void(QMessageBox&)>;

    BoxDriver(const QString& question, Steps steps)
        : question(question)
        , steps(std::move(steps))
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, &BoxDriver::look);
        timer.start();
    }

    QStringList texts; // every box seen, in order
    QString answer; // the button that answered the question
    bool asked = false; // the question was on show
    bool gaveUp = false; // a box stayed unanswered for too long

private:
    void look()
    {
        constexpr int mostTicks = 3000; // 30 s: far more than any box here needs
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (++ticks > mostTicks) {
            // From now on every box is closed unanswered, so that the test ends.
            gaveUp = true;
            if (box)
                box->done(0);
            if (ticks > 2 * mostTicks)
                timer.stop();
            return;
        }
        // Keys go to the active window: wait until the box is it.
        if (!box || box->property("driven").toBool() || QApplication::activeWindow() != box)
            return;
        box->setProperty("driven", true);
        texts << box->text();
        if (!box->text().startsWith(question)) {
            typeKey(QKeyCombination(Qt::Key_Escape));
            return;
        }
        asked = true;
        connect(box, &QMessageBox::buttonClicked, this,
                [this](QAbstractButton* button) { answer = plainText(button); });
        steps(*box);
    }

    QString question;
    Steps steps;
    QTimer timer;
    int ticks = 0;
};

// Where the program keeps its per-user data (the fixture points it at a folder of its own).
QString recoveryFolder()
{
    RecoveryJournal journal;
    journal.open(GuiFixture::userDataLocation(), notestore::dataPrefix());
    return journal.folder();
}

QStringList recoveryRecords()
{
    QStringList records;
    QDirIterator it(recoveryFolder(), {QStringLiteral("*.recovery")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        records << it.next();
    return records;
}

// An earlier run that ended without saving "brood" typed into the note "a".
void leaveUnsavedTextOfAnEarlierRun()
{
    const std::string file = dataFile("a.txt");
    const notestore::FileState state = notestore::read(notestore::dataPrefix(), notestore::FoundPath(file)).state;
    RecoveryJournal earlier;
    earlier.open(GuiFixture::userDataLocation(), notestore::dataPrefix());
    earlier.write(earlier.recordFor("earlier:" + file),
                  {RecoveryJournal::Entry::Kind::Note, file, "a", "melk\r\nbrood", state, {}});
    earlier.flush();
}

// Records every key press that reaches a widget outside `box`: a key meant
// for the box that went on to the window below.
class KeysOutside : public QObject {
public:
    explicit KeysOutside(const QWidget& box)
        : box(box)
    {
        qApp->installEventFilter(this);
    }
    ~KeysOutside() override { qApp->removeEventFilter(this); }
    QStringList seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::KeyPress && widget && widget->window() != &box)
            seen << widget->window()->objectName() + QLatin1Char('/') + widget->objectName();
        return false;
    }

private:
    const QWidget& box;
};

// What a user sees of a question's run.
struct Outcome {
    QStringList texts; // the boxes, in order
    QString answer; // the button that answered the question
    bool asked = false;
    bool gaveUp = false;
    QString keyboardAfter; // where the keyboard is once the boxes are gone
};

enum class End { Signal, endInOrder, SessionEnd };

} // namespace

class TestQuestions : public QObject {
    Q_OBJECT

    // Brings up the question as a user does (typing first, where there is
    // something to type), lets `steps` answer it inside the box, and tells
    // what came of it. When `keyboardBack` is given, waits (bounded) until
    // the keyboard is there.
    Outcome ask(GuiFixture& f, Question question, const BoxDriver::Steps& steps, const QString& keyboardBack = {})
    {
        Outcome outcome;
        std::unique_ptr<BoxDriver> driver;
        const auto arm = [&] { driver = std::make_unique<BoxDriver>(textOf(question), steps); };
        const auto record = [&] {
            // The keyboard comes back once the window is active again; where
            // it came to is compared afterwards.
            if (!keyboardBack.isEmpty() && !QTest::qWaitFor([&] { return keyboardAt() == keyboardBack; }, 3000))
                qWarning("the keyboard is at %s", qPrintable(keyboardAt()));
            outcome.texts = driver->texts;
            outcome.answer = driver->answer;
            outcome.asked = driver->asked;
            outcome.gaveUp = driver->gaveUp;
            outcome.keyboardAfter = keyboardAt();
        };
        switch (question) {
        case Question::Delete:
            // The keyboard only: to Verwijderen with Shift+Tab, pressed with Space.
            f.startWithNoteOpen("a", "melk\r\n");
            typeIntoNoteAtEnd(QStringLiteral("Hallo"));
            press(theNoteWindow(), QKeyCombination(Qt::SHIFT, Qt::Key_Tab));
            if (QApplication::focusWidget() != noteWindow().deleteButton)
                qWarning("Shift+Tab went to %s", qPrintable(keyboardAt()));
            arm();
            press(theNoteWindow(), QKeyCombination(Qt::Key_Space));
            record();
            break;
        case Question::Overwrite:
            f.startWithNoteOpen("a", "melk\r\n");
            typeIntoNoteAtEnd(QStringLiteral("brood"));
            f.writeFile(dataFile("a.txt"), "van elders\r\n");
            arm();
            press(theNoteWindow(), QKeyCombination(Qt::CTRL, Qt::Key_S));
            record();
            break;
        case Question::WayOut: {
            f.startWithNoteOpen("a", "melk\r\n");
            typeIntoNoteAtEnd(QStringLiteral("brood"));
            ScopedSaveFault failing(SaveFault::WriteRefused);
            arm();
            press(theNoteWindow(), QKeyCombination(Qt::Key_Escape));
            record();
            break;
        }
        case Question::Quit:
            f.start();
            press(theMainWindow(), QKeyCombination(Qt::CTRL, Qt::Key_F));
            typeText(mainWindow().searchField, QStringLiteral("boodschap"));
            arm();
            press(theMainWindow(), QKeyCombination(Qt::CTRL, Qt::Key_Q));
            record();
            break;
        case Question::RecoveryOffer:
        case Question::ThrowAway:
            f.writeFile(dataFile("a.txt"), "melk\r\n");
            leaveUnsavedTextOfAnEarlierRun();
            arm();
            f.start(); // asks once the event loop runs
            if (!QTest::qWaitFor([&] { return !driver->texts.isEmpty() && !QApplication::activeModalWidget(); }, 10000))
                qWarning("no question was asked, or it is still open");
            record();
            break;
        case Question::Discard:
        case Question::DiscardByButton:
        case Question::Replace:
            if (question == Question::Replace)
                f.writeFile(dataFile("a.txt"), "oud\r\n");
            f.start();
            f.withNewNoteWindow([&] {
                const NewNoteWindowControls w = newNoteWindow();
                w.titleField->setFocus(Qt::TabFocusReason);
                typeText(w.titleField, QStringLiteral("a"));
                press(theNewNoteDialog(), QKeyCombination(Qt::Key_Tab));
                typeText(w.textEdit, QStringLiteral("tekst"));
                arm();
                if (question == Question::Discard) {
                    press(theNewNoteDialog(), QKeyCombination(Qt::Key_Escape));
                } else if (question == Question::DiscardByButton) {
                    w.discardButton->setFocus(Qt::TabFocusReason);
                    press(theNewNoteDialog(), QKeyCombination(Qt::Key_Space));
                } else {
                    w.titleField->setFocus(Qt::MouseFocusReason);
                    press(theNewNoteDialog(), QKeyCombination(Qt::Key_Return)); // Opslaan, the default button
                }
                record();
            });
            break;
        }
        return outcome;
    }

    // The rows every test of the boxes shares: the question, its default
    // button, what Escape answers, the button that Alt with its letter
    // answers, and where the keyboard goes back to after Escape.
    static void questionRows()
    {
        QTest::addColumn<Question>("question");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<QString>("escapeAnswer");
        QTest::addColumn<QString>("altAnswer");
        QTest::addColumn<QString>("keyboardBack");
        const QString yes = QStringLiteral("Ja");
        const QString cancel = QStringLiteral("Annuleren");
        QTest::newRow("delete, note window") << Question::Delete << cancel << cancel << yes << "NoteWindow/textEdit";
        QTest::newRow("discard, new-note window, Escape")
            << Question::Discard << yes << cancel << yes << "NewNoteDialog/textEdit";
        QTest::newRow("discard, new-note window, Verwijderen")
            << Question::DiscardByButton << yes << cancel << yes << "NewNoteDialog/textEdit";
        QTest::newRow("overwrite, changed elsewhere")
            << Question::Overwrite << cancel << cancel << yes << "NoteWindow/textEdit";
        QTest::newRow("quit") << Question::Quit << yes << cancel << yes << "MainWindow/searchField";
        QTest::newRow("way out after a failed save")
            << Question::WayOut << cancel << cancel << QStringLiteral("Sluiten zonder opslaan")
            << "NoteWindow/textEdit";
        QTest::newRow("recovery offer") << Question::RecoveryOffer << yes << cancel << yes << "MainWindow/noteList";
        QTest::newRow("recovered text thrown away")
            << Question::ThrowAway << cancel << cancel << yes << "MainWindow/noteList";
        QTest::newRow("replace, new-note window")
            << Question::Replace << cancel << cancel << yes << "NewNoteDialog/titleField";
    }

    // What answering Yes (or the row's Alt answer) must have done.
    static void verifyTheAnswerReachedTheProgram(const GuiFixture& f, Question question)
    {
        switch (question) {
        case Question::Delete:
            QVERIFY(!fs::exists(dataFile("a.txt")));
            QVERIFY(!theNoteWindow()->isVisible());
            break;
        case Question::Discard:
        case Question::DiscardByButton:
            QVERIFY(!theNewNoteDialog()->isVisible());
            QVERIFY(!fs::exists("data"));
            break;
        case Question::Overwrite:
            QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\nbrood\r\n"));
            break;
        case Question::Quit: QCOMPARE(f.terminationCount(), 1); break;
        case Question::WayOut:
            QVERIFY(!theNoteWindow()->isVisible());
            QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("melk\r\n"));
            break;
        case Question::RecoveryOffer:
            QVERIFY(theNoteWindow()->isVisible());
            QCOMPARE(noteWindow().textEdit->toPlainText(), QStringLiteral("melk\nbrood"));
            // A window that shows a note starts in its text.
            QTRY_COMPARE_WITH_TIMEOUT(keyboardAt(), QStringLiteral("NoteWindow/textEdit"), 3000);
            break;
        case Question::ThrowAway:
            QTRY_VERIFY_WITH_TIMEOUT(recoveryRecords().isEmpty(), 5000); // removed on the journal's thread
            break;
        case Question::Replace: QCOMPARE(f.readFile(dataFile("a.txt")), std::optional<std::string>("tekst\r\n")); break;
        }
    }

private slots:
    void opensWithTheDefaultAndEscapeCancels_data() { questionRows(); }

    void opensWithTheDefaultAndEscapeCancels()
    {
        QFETCH(Question, question);
        QFETCH(QString, defaultButton);
        QFETCH(QString, escapeAnswer);
        QFETCH(QString, keyboardBack);
        GuiFixture f(Mode::ShowRealBoxes);
        QString defaultSeen;
        QString keyboardOnOpening;
        const Outcome outcome = ask(
            f, question,
            [&](QMessageBox& box) {
                defaultSeen = box.defaultButton() ? plainText(box.defaultButton()) : QStringLiteral("none");
                auto* chosen = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
                keyboardOnOpening = chosen ? plainText(chosen) : QStringLiteral("no button");
                typeKey(QKeyCombination(Qt::Key_Escape));
            },
            keyboardBack);
        QVERIFY(!outcome.gaveUp);
        QVERIFY2(outcome.asked, qPrintable(outcome.texts.join(QLatin1Char('|'))));
        QCOMPARE(defaultSeen, defaultButton);
        // No button is chosen until the user chooses one.
        QCOMPARE(keyboardOnOpening, QStringLiteral("no button"));
        QCOMPARE(outcome.answer, escapeAnswer);
        // Back where the user typed.
        QCOMPARE(outcome.keyboardAfter, keyboardBack);
    }

    void enterGivesTheDefault_data() { questionRows(); }

    void enterGivesTheDefault()
    {
        QFETCH(Question, question);
        QFETCH(QString, defaultButton);
        GuiFixture f(Mode::ShowRealBoxes);
        const Outcome outcome = ask(f, question, [](QMessageBox&) { typeKey(QKeyCombination(Qt::Key_Return)); });
        QVERIFY(!outcome.gaveUp);
        QVERIFY(outcome.asked);
        QCOMPARE(outcome.answer, defaultButton);
    }

    void typingOnAnswersNothing_data() { questionRows(); }

    void typingOnAnswersNothing()
    {
        QFETCH(Question, question);
        QFETCH(QString, escapeAnswer);
        QFETCH(QString, keyboardBack);
        GuiFixture f(Mode::ShowRealBoxes);
        QStringList pressed;
        QStringList letters;
        QStringList leaked;
        bool stillOpen = false;
        const Outcome outcome = ask(
            f, question,
            [&](QMessageBox& box) {
                for (QAbstractButton* button : box.buttons()) {
                    connect(button, &QAbstractButton::pressed, &box,
                            [&pressed, button] { pressed << plainText(button); });
                    if (!button->shortcut().isEmpty())
                        letters << QKeySequence(button->shortcut()[0].key()).toString();
                }
                const KeysOutside outside(box);
                // Every button's underlined letter, small and capital, a space,
                // and a few words, as typed on by someone who did not see the box open.
                for (const QString& letter : letters) {
                    typeKey(QKeySequence(letter)[0]);
                    typeKey(QKeyCombination(Qt::SHIFT, QKeySequence(letter)[0].key()));
                }
                typeKey(QKeyCombination(Qt::Key_Space));
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hallo jij"));
                stillOpen = box.isVisible();
                leaked = outside.seen;
                for (QAbstractButton* button : box.buttons())
                    disconnect(button, &QAbstractButton::pressed, &box, nullptr);
                typeKey(QKeyCombination(Qt::Key_Escape));
            },
            keyboardBack);
        QVERIFY(!outcome.gaveUp);
        QVERIFY(outcome.asked);
        QVERIFY2(!letters.isEmpty(), "no button has a letter for Alt");
        QVERIFY(stillOpen);
        QCOMPARE(pressed.join(QLatin1Char(',')), QString());
        QCOMPARE(leaked.join(QLatin1Char(',')), QString());
        QCOMPARE(outcome.answer, escapeAnswer);
        QCOMPARE(outcome.keyboardAfter, keyboardBack);
    }

    void altWithTheLetterAnswers_data() { questionRows(); }

    void altWithTheLetterAnswers()
    {
        QFETCH(Question, question);
        QFETCH(QString, altAnswer);
        GuiFixture f(Mode::ShowRealBoxes);
        QString letterFound;
        const Outcome outcome = ask(f, question, [&](QMessageBox& box) {
            QKeyCombination alt(Qt::Key_Escape); // no such button: leave
            for (QAbstractButton* button : box.buttons())
                if (plainText(button) == altAnswer && !button->shortcut().isEmpty()) {
                    letterFound = button->shortcut().toString();
                    alt = button->shortcut()[0];
                }
            typeKey(alt);
        });
        QVERIFY(!outcome.gaveUp);
        QVERIFY(outcome.asked);
        QVERIFY2(letterFound.startsWith(QStringLiteral("Alt+")), qPrintable(letterFound));
        QCOMPARE(outcome.answer, altAnswer);
        verifyTheAnswerReachedTheProgram(f, question);
    }

    void spaceOnAButtonChosenWithTabPressesIt_data() { questionRows(); }

    void spaceOnAButtonChosenWithTabPressesIt()
    {
        QFETCH(Question, question);
        GuiFixture f(Mode::ShowRealBoxes);
        QString chosen;
        const Outcome outcome = ask(f, question, [&](QMessageBox&) {
            typeKey(QKeyCombination(Qt::Key_Tab));
            auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            chosen = button ? plainText(button) : QStringLiteral("no button");
            typeKey(QKeyCombination(Qt::Key_Space));
            if (!button)
                typeKey(QKeyCombination(Qt::Key_Escape));
        });
        QVERIFY(!outcome.gaveUp);
        QVERIFY(outcome.asked);
        QVERIFY(chosen != QStringLiteral("no button"));
        QCOMPARE(outcome.answer, chosen);
    }

    void anArrowChoosesAButtonToo_data()
    {
        QTest::addColumn<Qt::Key>("arrow");
        QTest::newRow("Right") << Qt::Key_Right;
        QTest::newRow("Left") << Qt::Key_Left;
        QTest::newRow("Down") << Qt::Key_Down;
    }

    void anArrowChoosesAButtonToo()
    {
        // The discard question, whose default is Ja: the arrows choose a
        // button as Tab does, and then Space presses it.
        QFETCH(Qt::Key, arrow);
        GuiFixture f(Mode::ShowRealBoxes);
        QString chosen;
        const Outcome outcome = ask(f, Question::Discard, [&](QMessageBox&) {
            typeKey(QKeyCombination(arrow));
            auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            chosen = button ? plainText(button) : QStringLiteral("no button");
            typeKey(QKeyCombination(Qt::Key_Space));
            if (!button)
                typeKey(QKeyCombination(Qt::Key_Escape));
        });
        QVERIFY(!outcome.gaveUp);
        QVERIFY(outcome.asked);
        QVERIFY(chosen != QStringLiteral("no button"));
        QCOMPARE(outcome.answer, chosen);
    }

    void anEndWhileAQuestionIsOpenKeepsTheTextOnce_data()
    {
        QTest::addColumn<End>("end");
        QTest::addColumn<Question>("question");
        QTest::addColumn<QByteArray>("data"); // the data folder afterwards, as the fixture's snapshot shows it
        // Both versions kept: the note as the other program left it, and the
        // typed text once, beside it.
        const QByteArray bothKept = "data/delta (kopie).txt\nalfa\r\nbravo\r\n\n--\n"
                                    "data/delta.txt\nvan elders\r\n\n--\n";
        const QByteArray saved = "data/delta.txt\nalfa\r\nbravo\r\n\n--\n";
#ifndef _WIN32
        QTest::newRow("SIGTERM, overwrite question") << End::Signal << Question::Overwrite << bothKept;
        QTest::newRow("SIGTERM, quit question") << End::Signal << Question::Quit << saved;
#endif
        // On Windows the console's and the session's ends come through the same call.
        QTest::newRow("end in order, overwrite question") << End::endInOrder << Question::Overwrite << bothKept;
        QTest::newRow("end in order, quit question") << End::endInOrder << Question::Quit << saved;
        QTest::newRow("session end, overwrite question") << End::SessionEnd << Question::Overwrite << bothKept;
    }

    void anEndWhileAQuestionIsOpenKeepsTheTextOnce()
    {
        QFETCH(End, end);
        QFETCH(Question, question);
        QFETCH(QByteArray, data);
        GuiFixture f(Mode::ShowRealBoxes);
        f.startWithNoteOpen("delta", "alfa\r\n");
        int kept = 0;
        connect(theMainWindow(), &MainWindow::textKept, this, [&kept] { ++kept; });
        typeIntoNoteAtEnd(QStringLiteral("bravo"));
        if (question == Question::Overwrite)
            f.writeFile(dataFile("delta.txt"), "van elders\r\n");
        {
            // Nobody answers: the end comes while the question is open.
            BoxDriver driver(textOf(question), [end](QMessageBox&) {
                switch (end) {
                case End::Signal:
                    std::raise(SIGTERM); // caught by the orderly end that start-up installed
                    break;
                case End::endInOrder: theMainWindow()->endInOrder(true); break;
                case End::SessionEnd:
                    theMainWindow()->endInOrder(false); // as on commitDataRequest
                    break;
                }
            });
            // Closing the note asks about overwriting; Ctrl+Q asks the quit question.
            press(theNoteWindow(), question == Question::Overwrite ? QKeyCombination(Qt::Key_Escape)
                                                                   : QKeyCombination(Qt::CTRL, Qt::Key_Q));
            QTRY_COMPARE_WITH_TIMEOUT(kept, 1, 10000);
            QVERIFY(!driver.gaveUp);
            QVERIFY(driver.asked);
            QCOMPARE(driver.answer, QStringLiteral("Annuleren"));
            QCOMPARE(driver.texts, QStringList{textOf(question)}); // nothing else was shown
        }
        QCOMPARE(f.terminationCount(), end == End::SessionEnd ? 0 : 1);
        QCOMPARE(QByteArray::fromStdString(f.snapshotOfData()), data);
        QTRY_VERIFY_WITH_TIMEOUT(recoveryRecords().isEmpty(), 5000);
        QCOMPARE(kept, 1);
        // The end's silence is over: a question is asked for real again.
        BoxDriver next(messages::quitQuestion, [](QMessageBox&) { typeKey(QKeyCombination(Qt::Key_Escape)); });
        press(theMainWindow(), QKeyCombination(Qt::CTRL, Qt::Key_Q));
        QVERIFY(next.asked);
    }
};

QUILLET_GUI_TEST_MAIN(TestQuestions)

#include "tst_questions.moc"
