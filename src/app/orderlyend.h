// Ends that the program is told of rather than chosen by the user: SIGTERM
// (a log-out, `systemctl stop`), SIGHUP (the terminal closed), SIGINT
// (Ctrl+C) on POSIX; the console closed, log-off or shutdown on Windows. Each
// arrives here as one signal on the GUI thread, where the program keeps what
// the user typed and ends. The POSIX handler does nothing but write one byte
// to a pipe that the event loop watches; the Windows console handler, which
// runs on a thread of its own, waits until the GUI thread says the text is
// kept (which may be after a question's handler has finished), because
// Windows ends the process when it returns.
#pragma once

#include <QObject>

class OrderlyEnd : public QObject {
    Q_OBJECT

public:
    // Catches the ends above for as long as it lives (one at a time).
    explicit OrderlyEnd(QObject* parent = nullptr);
    ~OrderlyEnd() override;

    // What the user typed is kept: the platform may end the program now.
    void kept();

#ifdef Q_OS_WIN
    // What Windows calls, on a thread of its own, when the console closes, the
    // user logs off or the system shuts down; it returns once the text is kept.
    static bool onConsoleEvent(unsigned long event);
#endif

signals:
    // Keep what was typed, without asking anything, then end.
    void endRequested();

private:
    struct Platform;
    Platform* platform;
};
