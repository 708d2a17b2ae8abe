/*
 * Adapts a window that has just been laid out to the user's fonts and screen. prepare() depends on
 * its order: pixel fonts come first because text widths follow from them, fitting may then enlarge
 * the window, and centring needs the final size.
 */
#include "windows/windowplacement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace windowplacement {

void centreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->setGeometry(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(), screen->availableGeometry()));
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

namespace {

// Smaller steps of half a point until the button's text fits, or the limit.
void shrinkUntilItFits(QPushButton* button)
{
    // At 10 points the limit is 7.5, so at most five steps are taken; a text that is still too
    // wide then stays cut off.
    QFont font = button->font();
    const qreal smallest = font.pointSizeF() * 0.75;
    while (button->sizeHint().width() > button->width() && font.pointSizeF() - 0.5 >= smallest) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        button->setFont(font);
    }
}

} // namespace

void fitTexts(QWidget* window)
{
    // Qt reports a point size of -1 for a font set in pixels, so buttons given a "pixelFontSize"
    // keep exactly that size.
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->font().pointSizeF() > 0)
            shrinkUntilItFits(button);
    // Labels marked "autoSize" grow to fit their text from their place; the
    // window makes room for them, keeping the layout's margin.
    QSize room = window->size();
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->property("autoSize").toBool())
            continue;
        child->adjustSize();
        // QRect::right() is x + width - 1, hence the + 1 below. A label at x 20 that is 100 wide
        // asks for 20 + 100 + 8 = 128; expandedTo() never makes the window smaller.
        const int margin = child->x();
        room =
            room.expandedTo(QSize(child->geometry().right() + 1 + std::min(margin, 8), child->geometry().bottom() + 1));
    }
    if (room != window->size())
        window->resize(room);
}

void prepare(QWidget* window)
{
    applyPixelFonts(window);
    fitTexts(window);
    centreOnScreen(window);
}

} // namespace windowplacement
