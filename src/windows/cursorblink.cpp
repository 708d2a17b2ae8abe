#include "windows/cursorblink.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace {

// As long as desktops that stop the blinking wait by default.
constexpr int restAfterDefault = 10'000;

} // namespace

CursorBlink::CursorBlink(QObject* parent)
    : QObject(parent)
    , idle(new QTimer(this))
    , flashTime(QApplication::cursorFlashTime())
{
    idle->setSingleShot(true);
    idle->setInterval(restAfterDefault);
    connect(idle, &QTimer::timeout, this, &CursorBlink::rest);
    qApp->installEventFilter(this);
    idle->start();
}

// Qt drops the filter itself when it goes.
CursorBlink::~CursorBlink() = default;

void CursorBlink::setRestAfter(int milliseconds)
{
    idle->setInterval(milliseconds);
    if (!resting)
        idle->start();
}

bool CursorBlink::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
    case QEvent::InputMethod: wake(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void CursorBlink::wake()
{
    idle->start();
    if (!resting)
        return;
    resting = false;
    QApplication::setCursorFlashTime(flashTime);
}

void CursorBlink::rest()
{
    resting = true;
    // 0: the cursor is drawn once and stays on.
    QApplication::setCursorFlashTime(0);
}
