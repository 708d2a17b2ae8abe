// A small xdotool of our own, for tests that drive Windows programs under
// Wine on a private X server: Wine shows each top-level window as an X
// window, takes keys and clicks sent through the XTEST extension as real
// input, and hands the Windows clipboard to X as the CLIPBOARD selection.
//
//   quillet-xdo windows                     every top-level window on show: id and caption
//   quillet-xdo wait [--not ID]... TITLE [SECONDS]
//                                           waits for a window with this caption (other than
//                                           those named); prints its id
//   quillet-xdo gone ID [SECONDS]           waits until the window is no longer on show
//   quillet-xdo keys ID KEY...              presses keys in the window: a, Return, ctrl+c, shift+Tab ...
//   quillet-xdo type ID TEXT                types the text (printable ASCII) in the window
//   quillet-xdo click ID X Y                clicks at X,Y inside the window
//   quillet-xdo copy ID KEY...              presses the keys and prints what they put on the clipboard
//   quillet-xdo close ID                    asks the window to close, as a window manager's close button
//
// Waits are bounded (10 s unless SECONDS is given); exits 1 on a timeout or
// a missing window, 2 on wrong usage. Runs on the X server named by DISPLAY.
#include "x11windows.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kDefaultWait = 10s;
// Time for the program to take each key or click before the next one.
constexpr auto kInputPause = 40ms;

[[noreturn]] void failWith(const std::string& message)
{
    std::fprintf(stderr, "quillet-xdo: %s\n", message.c_str());
    std::exit(1);
}

// Polls `done` every 50 ms until it holds or `limit` has passed.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    for (;;) {
        if (done())
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
}

// Captions and the clipboard's text are read up to 256 KiB.
constexpr long kLongestText = 65536;

struct TopWindow {
    Window id;
    std::string caption; // _NET_WM_NAME (UTF-8), else WM_NAME
};

// Windows on show, but none of a pixel or less (Wine's own helper windows
// have no caption).
std::vector<TopWindow> windowsOnShow(Display* display)
{
    std::vector<TopWindow> result;
    for (const x11windows::TopLevelWindow& w : x11windows::topLevelWindowsOnShow(display, kLongestText)) {
        if (w.width <= 1 || w.height <= 1)
            continue;
        result.push_back({w.id, w.netWmName ? *w.netWmName : w.wmName.value_or("")});
    }
    return result;
}

bool onShow(Display* display, Window window)
{
    for (const TopWindow& w : windowsOnShow(display))
        if (w.id == window)
            return true;
    return false;
}

Window parseWindow(Display* display, const char* text)
{
    char* end = nullptr;
    const unsigned long id = std::strtoul(text, &end, 0);
    if (!end || *end || !id)
        failWith(std::string("not a window id: ") + text);
    if (!onShow(display, id))
        failWith(std::string("no window ") + text + " on show");
    return id;
}

std::chrono::milliseconds parseSeconds(int argc, char** argv, int at)
{
    if (argc <= at)
        return kDefaultWait;
    return std::chrono::milliseconds(static_cast<long>(std::atof(argv[at]) * 1000));
}

// Points the pointer at the window and gives it the keyboard, as a click on
// it would: Wine then makes it the active window.
void giveInput(Display* display, Window window)
{
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XTestFakeMotionEvent(display, -1, x + attributes.width / 2, y + attributes.height - 2, CurrentTime);
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(150ms);
}

KeyCode keycodeOf(Display* display, const std::string& name)
{
    const KeySym symbol = XStringToKeysym(name.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (!code)
        failWith("no key " + name + " on this keyboard");
    return code;
}

void tap(Display* display, const std::vector<KeyCode>& modifiers, KeyCode key)
{
    for (KeyCode modifier : modifiers)
        XTestFakeKeyEvent(display, modifier, True, CurrentTime);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(kInputPause);
}

// "ctrl+shift+End": modifiers joined to a key by "+".
void pressCombination(Display* display, const std::string& combination)
{
    std::vector<KeyCode> modifiers;
    std::size_t start = 0;
    for (std::size_t plus; (plus = combination.find('+', start)) != std::string::npos && plus + 1 < combination.size();
         start = plus + 1) {
        const std::string part = combination.substr(start, plus - start);
        if (part == "ctrl")
            modifiers.push_back(keycodeOf(display, "Control_L"));
        else if (part == "shift")
            modifiers.push_back(keycodeOf(display, "Shift_L"));
        else if (part == "alt")
            modifiers.push_back(keycodeOf(display, "Alt_L"));
        else
            failWith("unknown modifier " + part);
    }
    tap(display, modifiers, keycodeOf(display, combination.substr(start)));
}

void typeText(Display* display, const std::string& text)
{
    const KeyCode shift = keycodeOf(display, "Shift_L");
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e)
            failWith("type takes printable ASCII only");
        const KeySym symbol = c; // Latin-1 keysyms are the characters themselves
        const KeyCode code = XKeysymToKeycode(display, symbol);
        if (!code)
            failWith(std::string("no key for '") + char(c) + "'");
        // The symbol in the key's second column needs Shift.
        const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
        tap(display, shifted ? std::vector<KeyCode>{shift} : std::vector<KeyCode>{}, code);
    }
}

void click(Display* display, Window window, int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(100ms);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(kInputPause);
}

// Presses the keys and returns, as UTF-8, the text they put on the
// clipboard. Whoever copies sets the clipboard's owner anew, also when it
// owned it already (XFixes reports each time), so an old text is never
// mistaken for the new one.
std::string copyWith(Display* display, Window window, const std::vector<std::string>& keys)
{
    int fixesEvent = 0, fixesError = 0;
    if (!XFixesQueryExtension(display, &fixesEvent, &fixesError))
        failWith("the X server has no XFIXES extension");
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Window own = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XFixesSelectSelectionInput(display, own, clipboard, XFixesSetSelectionOwnerNotifyMask);
    XSync(display, False);
    giveInput(display, window);
    for (const std::string& key : keys)
        pressCombination(display, key);
    const auto copied = [&] {
        XEvent event;
        return XCheckTypedEvent(display, fixesEvent + XFixesSelectionNotify, &event) == True;
    };
    if (!waitUntil(copied, kDefaultWait))
        failWith("nothing was copied");

    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom into = XInternAtom(display, "QUILLET_XDO_CLIPBOARD", False);
    XConvertSelection(display, clipboard, utf8, into, own, CurrentTime);
    XFlush(display);
    std::optional<std::string> text;
    waitUntil(
        [&] {
            XEvent event;
            while (XCheckTypedWindowEvent(display, own, SelectionNotify, &event)) {
                if (event.xselection.property == None)
                    failWith("the clipboard holds no text");
                text = x11windows::textProperty(display, own, into, utf8, kLongestText);
            }
            return text.has_value();
        },
        kDefaultWait);
    if (!text)
        failWith("the clipboard's text did not arrive");
    return *text;
}

int usage()
{
    std::fprintf(
        stderr,
        "usage: quillet-xdo windows | wait [--not ID]... TITLE [SECONDS] | gone ID [SECONDS] | keys ID KEY... | "
        "type ID TEXT | click ID X Y | copy ID KEY... | close ID\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        failWith("cannot open the X display (is DISPLAY set?)");
    XSetErrorHandler(x11windows::ignoreErrors); // windows come and go while we look at them
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        failWith("the X server has no XTEST extension");

    if (command == "windows") {
        for (const TopWindow& w : windowsOnShow(display))
            std::printf("0x%lx\t%s\n", w.id, w.caption.c_str());
    } else if (command == "wait" && argc >= 3) {
        // Windows named by --not are passed over: a question box that
        // shares the main window's caption, say.
        std::vector<Window> passedOver;
        int at = 2;
        for (; at + 1 < argc && std::strcmp(argv[at], "--not") == 0; at += 2)
            passedOver.push_back(std::strtoul(argv[at + 1], nullptr, 0));
        if (at >= argc)
            return usage();
        const std::string title = argv[at];
        std::optional<Window> found;
        waitUntil(
            [&] {
                for (const TopWindow& w : windowsOnShow(display))
                    if (w.caption == title && std::find(passedOver.begin(), passedOver.end(), w.id) == passedOver.end())
                        found = w.id;
                return found.has_value();
            },
            parseSeconds(argc, argv, at + 1));
        if (!found)
            failWith("no window \"" + title + "\" appeared");
        std::printf("0x%lx\n", *found);
    } else if (command == "gone" && argc >= 3) {
        char* end = nullptr;
        const Window window = std::strtoul(argv[2], &end, 0);
        if (!waitUntil([&] { return !onShow(display, window); }, parseSeconds(argc, argv, 3)))
            failWith(std::string("window ") + argv[2] + " is still on show");
    } else if (command == "keys" && argc >= 4) {
        const Window window = parseWindow(display, argv[2]);
        giveInput(display, window);
        for (int i = 3; i < argc; ++i)
            pressCombination(display, argv[i]);
    } else if (command == "type" && argc == 4) {
        const Window window = parseWindow(display, argv[2]);
        giveInput(display, window);
        typeText(display, argv[3]);
    } else if (command == "click" && argc == 5) {
        click(display, parseWindow(display, argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    } else if (command == "copy" && argc >= 4) {
        const Window window = parseWindow(display, argv[2]);
        const std::string text = copyWith(display, window, std::vector<std::string>(argv + 3, argv + argc));
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::printf("\n");
    } else if (command == "close" && argc == 3) {
        x11windows::requestClose(display, parseWindow(display, argv[2]));
    } else {
        XCloseDisplay(display);
        return usage();
    }
    XCloseDisplay(display);
    return 0;
}
