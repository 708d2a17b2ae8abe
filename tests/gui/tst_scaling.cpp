// Nothing is clipped at the screen's scale factor (run by CTest at 1, 1.5
// and 2 through QT_SCALE_FACTOR) and at a larger default font: every text on
// a label, a button or in a menu fits its control, and every control stays
// inside its window; and every control keeps the place its layout gives it.
// Each window is saved as a picture next to the test (scaling-<factor>/), to
// look at.
#include "guifixture.h"
#include "layouts.h"

#include "windows/aboutdialog.h"
#include "windows/mainwindow.h"
#include "windows/newnotedialog.h"
#include "windows/notewindow.h"

#include <QDir>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <functional>

namespace {

// The controls of a window whose text does not fit, or that stick out of it.
QStringList clipped(QWidget* window)
{
    QStringList found;
    const QRect client = window->rect();
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(window) || control->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QRect place(control->mapTo(window, QPoint(0, 0)), control->size());
        if (!client.contains(place))
            found << control->objectName() + " sticks out";
        const bool hasText = (qobject_cast<QLabel*>(control) && !qobject_cast<QLabel*>(control)->text().isEmpty() &&
                              !qobject_cast<QLabel*>(control)->hasScaledContents()) ||
                             qobject_cast<QPushButton*>(control);
        if (hasText) {
            const QSize needed = control->sizeHint();
            if (needed.width() > control->width() || needed.height() > control->height())
                found << QStringLiteral("%1 needs %2x%3, has %4x%5")
                             .arg(control->objectName())
                             .arg(needed.width())
                             .arg(needed.height())
                             .arg(control->width())
                             .arg(control->height());
        }
    }
    if (auto* main = qobject_cast<QMainWindow*>(window))
        if (main->menuBar()->sizeHint().width() > main->menuBar()->width())
            found << QStringLiteral("the menu bar");
    return found;
}

// Beside the test, before each test moves into a working folder of its own.
QString pictureFolder()
{
    static const QString folder = [] {
        const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
        const QString path = QDir::current().absoluteFilePath(
            QStringLiteral("scaling-%1").arg(factor.isEmpty() ? QStringLiteral("1") : QString::fromLatin1(factor)));
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

// Runs `check` on each of the four windows on show, at the default font made
// `fontScale` times larger, with a note open whose title does not fit.
void withEveryWindow(double fontScale, const std::function<void(QWidget*)>& check)
{
    const QFont original = QApplication::font();
    QFont larger = original;
    larger.setPointSizeF(original.pointSizeF() * fontScale);
    QApplication::setFont(larger);
    {
        GuiFixture f;
        f.startWithNoteOpen("Een notitie met een titel die niet op één regel past, hoe breed ook", "melk\r\n");
        theNewNoteDialog()->show();
        theAboutDialog()->show();
        for (QWidget* window : {static_cast<QWidget*>(theMainWindow()), static_cast<QWidget*>(theNewNoteDialog()),
                                static_cast<QWidget*>(theNoteWindow()), static_cast<QWidget*>(theAboutDialog())}) {
            check(window);
            if (QTest::currentTestFailed())
                break;
        }
        theNewNoteDialog()->hide();
        theAboutDialog()->hide();
    }
    QApplication::setFont(original);
}

void fontScales()
{
    QTest::addColumn<double>("fontScale");
    QTest::newRow("default font") << 1.0;
    QTest::newRow("font one and a half times larger") << 1.5;
}

} // namespace

class TestScaling : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { pictureFolder(); }

    void nothingIsClipped_data() { fontScales(); }

    void nothingIsClipped()
    {
        QFETCH(double, fontScale);
        withEveryWindow(fontScale, [&](QWidget* window) {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            window->grab().save(
                QStringLiteral("%1/%2-font%3.png").arg(pictureFolder(), window->objectName()).arg(fontScale));
            const QStringList problems = clipped(window);
            QVERIFY2(problems.isEmpty(), qPrintable(window->objectName() + ": " + problems.join(QStringLiteral("; "))));
        });
    }

    // Places are in logical pixels, whatever the screen's scale factor, and
    // stay at a larger font (where only labels that grow with their text grow,
    // and their window with them).
    void placesAreAsDrawn_data() { fontScales(); }

    void placesAreAsDrawn()
    {
        QFETCH(double, fontScale);
        withEveryWindow(fontScale, [&](QWidget* window) {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QUILLET_VERIFY_AS_DRAWN(window);
        });
    }
};

QUILLET_GUI_TEST_MAIN(TestScaling)

#include "tst_scaling.moc"
