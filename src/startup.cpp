#include "startup.h"

#include "changewatcher.h"
#include "cursorblink.h"
#include "notestore.h"
#include "orderlyend.h"
#include "recoveryjournal.h"
#include "unit1.h"
#include "unit2.h"
#include "unit3.h"
#include "unit4.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>

static void initResources()
{
    Q_INIT_RESOURCE(quillet);
}

namespace startup {

void installQtDutchTexts(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral(":/translations/qtbase_nl.qm")))
        QCoreApplication::installTranslator(translator);
}

void prepareApplication(QApplication& app)
{
    initResources();
    installQtDutchTexts(app);
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));

    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quillet-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // Lets the desktop match the windows to the installed menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("nl.quillet.quillet"));
    new CursorBlink(&app);
}

Windows::Windows()
    : changeWatcher(std::make_unique<ChangeWatcher>())
    , recoveryJournal(std::make_unique<RecoveryJournal>())
    , form1(std::make_unique<TForm1>(*changeWatcher, *recoveryJournal))
    , form2(std::make_unique<TForm2>(*recoveryJournal))
    , form3(std::make_unique<TForm3>(*changeWatcher, *recoveryJournal))
    , form4(std::make_unique<TForm4>())
{
    Form1 = form1.get();
    Form2 = form2.get();
    Form3 = form3.get();
    Form4 = form4.get();
    form1->takeCommandsFrom(*form2, *form4);
}

Windows::~Windows()
{
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
}

void Windows::start(const std::optional<QString>& userData)
{
    Form1->ShowNotes();
    // The title is set once the list is filled. Only the name: a display
    // name would be appended to every window's caption.
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    // exit(), not quit(): the other windows are not closed through their
    // close handlers on the way out.
    QObject::connect(Form1, &TForm1::terminateRequested, qApp, [] { QApplication::exit(0); });
    recoveryJournal->open(userData.value_or(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)),
                          notestore::dataPrefix());
    orderlyEnd = std::make_unique<OrderlyEnd>();
    QObject::connect(orderlyEnd.get(), &OrderlyEnd::endRequested, Form1, [] { Form1->EndInOrder(true); });
    // The end may wait for a question's handler to finish first; only then
    // may the platform end the program (Windows does once its handler returns).
    QObject::connect(Form1, &TForm1::textKept, orderlyEnd.get(), &OrderlyEnd::kept);
    // Log-off or shutdown: keep the text now; the session's end follows.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, Form1, [] { Form1->EndInOrder(false); });
    Form1->show();
    QTimer::singleShot(0, Form1, [] { Form1->OfferRecoveredTexts(); });
}

} // namespace startup
