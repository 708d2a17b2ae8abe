#include "app/orderlyend.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

OrderlyEnd* current = nullptr;
// Released once the GUI thread has kept what was typed.
QSemaphore textKept;
// Windows itself ends a process whose handler takes longer (5 s for a closed
// console, longer at log-off or shutdown); this only bounds the wait.
constexpr int longestWaitMs = 60'000;

// Runs on a thread Windows makes for it. Ctrl+C and Ctrl+Break, the console
// window closed, log-off and shutdown: the GUI thread keeps what was typed
// before this returns, for Windows ends the process when it does. Keeping it
// may have to wait until a question's handler is done, after the GUI thread
// has left the slot, so the wait is for kept(), not for the slot.
BOOL WINAPI consoleHandler(DWORD event)
{
    return OrderlyEnd::onConsoleEvent(event) ? TRUE : FALSE;
}

} // namespace

bool OrderlyEnd::onConsoleEvent(unsigned long)
{
    if (!current || QThread::currentThread() == current->thread())
        return false;
    textKept.tryAcquire(textKept.available()); // what an earlier end left
    QMetaObject::invokeMethod(
        current, [] { emit current->endRequested(); }, Qt::QueuedConnection);
    textKept.tryAcquire(1, longestWaitMs);
    return true;
}

struct OrderlyEnd::Platform { };

OrderlyEnd::OrderlyEnd(QObject* parent)
    : QObject(parent)
    , platform(new Platform)
{
    current = this;
    SetConsoleCtrlHandler(consoleHandler, TRUE);
}

void OrderlyEnd::kept()
{
    textKept.release();
}

OrderlyEnd::~OrderlyEnd()
{
    SetConsoleCtrlHandler(consoleHandler, FALSE);
    current = nullptr;
    delete platform;
}
