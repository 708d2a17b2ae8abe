// The windows' layouts as they are drawn: every window's client area and
// every control's place in it and character height in pixels. Sizes and
// places are fixed (no layout managers), so the window tests compare the
// real widgets with this one table.
#pragma once

#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace layouts {

struct Control {
    const char* name; // the object name
    QRect place; // in the window's client area
    int pixelFontSize = 0; // 0: the layout leaves the user's font
    // A label that grows with its text from its place: only the place's
    // top-left corner is fixed.
    bool growsWithItsText = false;
};

struct Window {
    const char* name; // the object name
    QSize clientArea; // below the menu bar, where there is one
    QList<Control> controls;
    // A window with labels that grow with their text grows with them where
    // they need more room (a larger font, another platform's font): its client
    // area is at least the drawn one.
    bool growsWithItsLabels = false;
};

inline const QList<Window>& all()
{
    static const QList<Window> windows{
        {"MainWindow",
         {316, 504},
         {
             {"searchField", {8, 0, 304, 32}, 20},
             {"indexProgress", {8, 36, 304, 20}},
             {"noteList", {8, 0, 304, 496}, 20},
         }},
        {"NewNoteDialog",
         {549, 464},
         {
             {"titleField", {8, 8, 534, 36}, 20},
             {"textEdit", {8, 64, 534, 352}},
             {"discardButton", {8, 424, 264, 32}},
             {"saveButton", {280, 424, 264, 32}},
         }},
        {"NoteWindow",
         {551, 407},
         {
             {"titleLabel", {8, 8, 416, 28}, 20},
             {"textEdit", {8, 48, 534, 352}},
             {"deleteButton", {432, 8, 110, 32}},
         }},
        {"AboutDialog",
         {320, 112},
         {
             {"logo", {8, 8, 90, 90}},
             {"nameLabel", {112, 8, 60, 28}, 20, true},
             {"versionLabel", {112, 48, 42, 15}, 0, true},
             {"creditLabel", {112, 72, 104, 15}, 0, true},
         },
         true},
    };
    return windows;
}

inline const Window& window(const QString& name)
{
    for (const Window& w : all())
        if (name == QLatin1String(w.name))
            return w;
    qFatal("no layout for the window %s", qPrintable(name));
}

inline const Control& control(const QString& windowName, const QString& controlName)
{
    for (const Control& c : window(windowName).controls)
        if (controlName == QLatin1String(c.name))
            return c;
    qFatal("no control %s in the layout of %s", qPrintable(controlName), qPrintable(windowName));
}

// The widget that holds the controls: a main window's central widget, or the window itself.
inline QWidget* clientArea(QWidget* window)
{
    if (auto* main = qobject_cast<QMainWindow*>(window))
        return main->centralWidget();
    return window;
}

// Where the window differs from its layout, one line per difference (empty
// when it is as drawn).
inline QStringList differences(QWidget* window)
{
    QStringList found;
    const Window& layout = layouts::window(window->objectName());
    QWidget* client = clientArea(window);
    const bool sized = layout.growsWithItsLabels ? client->size().expandedTo(layout.clientArea) == client->size()
                                                 : client->size() == layout.clientArea;
    if (!sized)
        found << QStringLiteral("%1: client area %2x%3, drawn %4x%5")
                     .arg(layout.name)
                     .arg(client->width())
                     .arg(client->height())
                     .arg(layout.clientArea.width())
                     .arg(layout.clientArea.height());
    for (const Control& c : layout.controls) {
        auto* widget = client->findChild<QWidget*>(QLatin1String(c.name));
        if (!widget) {
            found << QStringLiteral("%1: no control %2").arg(layout.name, c.name);
            continue;
        }
        const QRect place(widget->mapTo(client, QPoint(0, 0)), widget->size());
        const bool placed = c.growsWithItsText ? place.topLeft() == c.place.topLeft() : place == c.place;
        if (!placed)
            found << QStringLiteral("%1.%2 at %3,%4 %5x%6, drawn at %7,%8 %9x%10")
                         .arg(layout.name, c.name)
                         .arg(place.x())
                         .arg(place.y())
                         .arg(place.width())
                         .arg(place.height())
                         .arg(c.place.x())
                         .arg(c.place.y())
                         .arg(c.place.width())
                         .arg(c.place.height());
        if (c.pixelFontSize != 0 && widget->font().pixelSize() != c.pixelFontSize)
            found << QStringLiteral("%1.%2 has characters of %3 pixels, drawn %4")
                         .arg(layout.name, c.name)
                         .arg(widget->font().pixelSize())
                         .arg(c.pixelFontSize);
    }
    return found;
}

} // namespace layouts

// Fails the test with every difference between the window and its layout.
#define QUILLET_VERIFY_AS_DRAWN(window)                                                                                \
    do {                                                                                                               \
        const QStringList differences_ = layouts::differences(window);                                                 \
        QVERIFY2(differences_.isEmpty(), qPrintable(differences_.join(QStringLiteral("; "))));                         \
    } while (false)
