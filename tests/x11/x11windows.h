// Top-level windows on an X server, as the tests that drive programs on a
// private X server (Xvfb) find and close them: the end-to-end test of the
// Linux program and quillet-xdo, the driver of the Windows program under
// Wine. No window manager runs there, so the top-level windows are the root
// window's children.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace x11windows {

// An X error handler that lets every error pass: windows may vanish while
// they are looked at.
int ignoreErrors(Display* display, XErrorEvent* error);

// The window's property as 8-bit text, read up to `longest` 32-bit units
// (XGetWindowProperty's measure); nothing when it has none of that type.
std::optional<std::string> textProperty(Display* display, Window window, Atom property, Atom type, long longest);

struct TopLevelWindow {
    Window id;
    int width;
    int height;
    std::optional<std::string> netWmName; // _NET_WM_NAME (UTF-8)
    std::optional<std::string> wmName; // WM_NAME
};

// The top-level windows on show: the root window's children that are mapped
// and viewable and not override-redirect (menus, tooltips), with their names
// read up to `longestName` (as textProperty).
std::vector<TopLevelWindow> topLevelWindowsOnShow(Display* display, long longestName);

// Whether the window takes WM_DELETE_WINDOW among its WM_PROTOCOLS.
bool takesDeleteWindow(Display* display, Window window);

// Asks the window to close, as a window manager's close button does (a
// WM_DELETE_WINDOW message).
void requestClose(Display* display, Window window);

} // namespace x11windows
