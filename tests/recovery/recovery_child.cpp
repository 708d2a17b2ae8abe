// The program's windows in a process of its own, driven by the recovery test:
//
//   recovery_child type ENTRY COUNT INTERVAL_MS   opens the list entry ENTRY and types COUNT characters
//                                                 of typedText() at the end of its text, one every
//                                                 INTERVAL_MS, printing "typed N" after each, then "ready"
//   recovery_child new TITLE TEXT                 types a new note in the new-note window, then "ready"
//   recovery_child recover                        starts as the program does, answers Ja to the offer of
//                                                 unsaved text, prints "asked N" (the questions asked),
//                                                 then "text <hex of the note window's text>" (or "none")
//                                                 and ends without saving anything, as a crash would
//
// It runs in the working folder it is started in, on the platform QT_QPA_PLATFORM names, with the
// program's own start-up: its signal handling and recovery journal included.
#include "app/startup.h"
#include "text/notetext.h"
#include "windows/dialogs.h"
#include "windows/mainwindow.h"
#include "windows/newnotedialog.h"
#include "windows/notewindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "typedtext.h"

namespace {

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void typeCharacter(QWidget* box, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
}

// The windows of this run, once made.
startup::Windows* windows = nullptr;

bool openEntry(const QString& entry)
{
    auto* list = windows->mainWindow().findChild<QListView*>(QStringLiteral("noteList"));
    const QModelIndexList found =
        list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, entry, 1, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    windows->mainWindow().openNote(found.first());
    return windows->noteWindow().isVisible();
}

// Types `count` characters one by one, `interval` milliseconds apart.
void typeSlowly(QPlainTextEdit* box, int count, int interval)
{
    auto typed = std::make_shared<int>(0);
    auto* timer = new QTimer(box);
    QObject::connect(timer, &QTimer::timeout, box, [box, typed, count, timer] {
        box->moveCursor(QTextCursor::End);
        typeCharacter(box, QChar(typedtext::at(*typed)));
        say("typed " + std::to_string(++*typed));
        if (*typed == count) {
            timer->stop();
            say("ready");
        }
    });
    timer->start(interval);
}

int typeIntoNote(const QString& entry, int count, int interval)
{
    if (!openEntry(entry)) {
        say("cannot open " + entry.toStdString());
        return 1;
    }
    typeSlowly(windows->noteWindow().findChild<QPlainTextEdit*>(QStringLiteral("textEdit")), count, interval);
    return QApplication::exec();
}

int typeNewNote(const QString& title, const QString& text)
{
    QTimer::singleShot(0, &windows->mainWindow(), [title, text] {
        // Typed once the (modal) window is on show.
        QTimer::singleShot(0, &windows->newNoteDialog(), [title, text] {
            windows->newNoteDialog().findChild<QLineEdit*>(QStringLiteral("titleField"))->insert(title);
            auto* box = windows->newNoteDialog().findChild<QPlainTextEdit*>(QStringLiteral("textEdit"));
            for (const QChar c : text)
                typeCharacter(box, c);
            say("ready");
        });
        windows->newNoteDialog().exec();
    });
    return QApplication::exec();
}

int recover()
{
    auto* script = new dialogs::DialogScript; // lives until the process ends
    for (int i = 0; i < 10; ++i)
        script->answer(dialogs::Answer::Yes);
    QTimer::singleShot(200, [script] {
        say("asked " + std::to_string(script->boxes().size()));
        if (!windows->noteWindow().isVisible()) {
            say("none");
        } else {
            const std::string text =
                notetext::text(*windows->noteWindow().findChild<QPlainTextEdit*>(QStringLiteral("textEdit")));
            say("text " + QByteArray::fromStdString(text).toHex().toStdString());
        }
        std::_Exit(0); // nothing saved, the records left as they are
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    startup::prepareApplication(app);
    startup::Windows made;
    windows = &made;
    made.start();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "type" && argc == 5)
        return typeIntoNote(QString::fromUtf8(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (mode == "new" && argc == 4)
        return typeNewNote(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
    if (mode == "recover")
        return recover();
    std::fprintf(stderr, "usage: %s type ENTRY COUNT INTERVAL_MS | new TITLE TEXT | recover\n", argv[0]);
    return 2;
}
