// Where windows appear: centred on the screen, with the client area the
// layout gives them.
#pragma once

#include <QSize>

class QWidget;
class QMainWindow;

namespace windowplacement {

// Moves the window so that it stands in the middle of its screen.
void centreOnScreen(QWidget* window);

// Gives a main window the client area `client` below its menu bar.
void fixClientArea(QMainWindow* window, QSize client);

} // namespace windowplacement

namespace windowplacement {

// Applies the layouts' character heights in pixels: every child widget with
// the dynamic property "pixelFontSize" gets a font of that pixel size.
void applyPixelFonts(QWidget* window);

// A button whose text does not fit its fixed size at the user's font (a
// larger default font than the layout was drawn for) gets a slightly smaller
// font, down to three quarters of it, instead of a cut-off text; and a window
// grows where a label that grows with its text would stick out of it.
void fitTexts(QWidget* window);

// Everything a window needs after its layout is set up: fonts, then place.
void prepare(QWidget* window);

} // namespace windowplacement
