/*
 * Finds an X server's visible top-level windows, reads their names and asks windows to close. The
 * listing walks the root window's children and reads both names of each one kept through the same
 * property reader. Callers pass the resulting ids to the close functions. No state is kept between
 * calls, so an id may be stale by the time it is used.
 */
#include "x11windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace x11windows {

// Takes effect once installed with XSetErrorHandler; Xlib's default handler would end the process.
// Xlib ignores the result.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

std::optional<std::string> textProperty(Display* display, Window window, Atom property, Atom type, long longest)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, longest, False, type, &actualType, &format, &count, &remaining,
                           &data) != Success ||
        actualType == None || format != 8) {
        // A property of another format, such as 32, still comes back with allocated data.
        if (data)
            XFree(data);
        return std::nullopt;
    }
    // Longer values are cut without notice: a longest of 4 gives at most 16 bytes, possibly ending
    // inside a UTF-8 character.
    std::string text(reinterpret_cast<char*>(data), count);
    XFree(data);
    return text;
}

std::vector<TopLevelWindow> topLevelWindowsOnShow(Display* display, long longestName)
{
    std::vector<TopLevelWindow> result;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return result;
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A window destroyed since XQueryTree fails here and is skipped.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
            attributes.override_redirect)
            continue;
        result.push_back({children[i], attributes.width, attributes.height,
                          textProperty(display, children[i], netWmName, utf8, longestName),
                          textProperty(display, children[i], XA_WM_NAME, AnyPropertyType, longestName)});
    }
    if (children)
        XFree(children);
    return result;
}

bool takesDeleteWindow(Display* display, Window window)
{
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom* protocols = nullptr;
    int count = 0;
    bool found = false;
    if (XGetWMProtocols(display, window, &protocols, &count)) {
        for (int i = 0; i < count; ++i)
            found = found || protocols[i] == deleteWindow;
        XFree(protocols);
    }
    return found;
}

void requestClose(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty mask the event goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Sends the queued request without waiting for the window to close.
    XFlush(display);
}

} // namespace x11windows
