// Watches one widget (a view's viewport) for its Paint events, so that a
// benchmark can stop the clock when the result is actually on screen.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>

class PaintWatch : public QObject {
public:
    // afterFirstPaint runs when the first paint starts (a queued call made
    // there runs after that paint is done).
    explicit PaintWatch(QWidget* watched, std::function<void()> afterFirstPaint = {})
        : watched_(watched)
        , afterFirstPaint_(std::move(afterFirstPaint))
    {
        watched_->installEventFilter(this);
    }

    int paints() const { return paints_; }

    // Handles events until the watched widget has been painted once more
    // than `before` times (or `timeoutMs` passed). False on timeout.
    bool waitForPaint(int before, int timeoutMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (paints_ <= before) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    // Asks for a paint and waits for it: what the user sees after a change.
    bool paintNow(int timeoutMs = 60000)
    {
        const int before = paints_;
        watched_->update();
        return waitForPaint(before, timeoutMs);
    }

protected:
    // Counts a paint as it starts; it is finished when the event that
    // delivered it has been handled, so callers look after processEvents.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == watched_ && event->type() == QEvent::Paint) {
            ++paints_;
            if (paints_ == 1 && afterFirstPaint_)
                afterFirstPaint_();
        }
        return QObject::eventFilter(object, event);
    }

private:
    QWidget* watched_;
    std::function<void()> afterFirstPaint_;
    int paints_ = 0;
};
