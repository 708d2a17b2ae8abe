// The text cursor blinks while the user works and stands still once nobody
// has typed or clicked for a while, as on desktops that stop it after a
// timeout. Every blink redraws the paragraph the cursor is in, which for a
// long paragraph costs real time: a window left open costs nothing this way.
#pragma once

#include <QObject>

class QTimer;

class CursorBlink : public QObject {
    Q_OBJECT

public:
    // Watches the application's input; the platform's blink rate is restored
    // on every key press, click or change of focus.
    explicit CursorBlink(QObject* parent = nullptr);
    ~CursorBlink() override;

    // How long without input before the cursor stands still (10 s).
    void setRestAfter(int milliseconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wake();
    void rest();

    QTimer* idle;
    int flashTime; // the platform's, restored on input
    bool resting = false;
};
