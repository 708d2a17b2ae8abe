// Tells a screen reader something it would not hear otherwise (how many
// notes a query found): a notification it reads when it comes into sight,
// as it reads a desktop's notifications. It takes no room on screen.
#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QWidget;

class Announcer : public QObject {
    Q_OBJECT

public:
    // The notification lives in `window`, out of sight.
    explicit Announcer(QWidget* window);

    // Has `text` read out now, unless it was the last thing said.
    void announce(const QString& text);
    // Forgets what was said last, so that it can be said again.
    void reset();

private:
    // What the platform needs beyond the notice itself (on Windows a UI
    // Automation notification); chosen by the build.
    static void tellSystem(QWidget* window, const QString& text);

    QLabel* notice;
};
