#include "orderlyend.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

OrderlyEnd* current = nullptr;

// Runs on a thread Windows makes for it. Ctrl+C and Ctrl+Break, the console
// window closed, log-off and shutdown: the GUI thread keeps what was typed
// before this returns, for Windows ends the process when it does.
BOOL WINAPI onConsoleEvent(DWORD)
{
    if (!current || QThread::currentThread() == current->thread())
        return FALSE;
    QMetaObject::invokeMethod(current, [] { emit current->endRequested(); }, Qt::BlockingQueuedConnection);
    return TRUE;
}

} // namespace

struct OrderlyEnd::Platform {};

OrderlyEnd::OrderlyEnd(QObject* parent)
    : QObject(parent)
    , platform(new Platform)
{
    current = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

OrderlyEnd::~OrderlyEnd()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    current = nullptr;
    delete platform;
}
