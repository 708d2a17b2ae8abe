#include "windowplacement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>

namespace windowplacement {

void centreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(), screen->availableGeometry()));
}

void fixClientArea(QMainWindow* window, QSize client)
{
    window->resize(client.width(), client.height() + window->menuBar()->sizeHint().height());
}

} // namespace windowplacement

namespace windowplacement {

void applyPixelFonts(QWidget* window)
{
    for (QWidget* child : window->findChildren<QWidget*>()) {
        const QVariant size = child->property("pixelFontSize");
        if (!size.isValid())
            continue;
        QFont font = child->font();
        font.setPixelSize(size.toInt());
        child->setFont(font);
    }
}

void prepare(QWidget* window)
{
    applyPixelFonts(window);
    // Labels marked "autoSize" grow to fit their text from their place.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->property("autoSize").toBool())
            child->adjustSize();
    centreOnScreen(window);
}

} // namespace windowplacement
