// Every event handler of the windows runs through this guard. An error that
// escapes a handler is shown in the generic error report (a critical message
// box saying in Dutch what failed and why) and the program goes on, as users of a desktop
// program expect; nothing is lost but the handler's remaining steps.
#pragma once

#include <QWidget>
#include <functional>

namespace handlerguard {

// Runs the handler; an escaping error becomes the generic report. Returns
// false when the handler ended with an error.
bool run(QWidget* window, const std::function<void()>& handler);

// A slot for connect(): the window's handler wrapped in the guard. Qt drops
// the signal's arguments, which no handler here needs.
template <typename Window> auto guarded(Window* window, void (Window::*handler)())
{
    return [window, handler] { run(window, [&] { (window->*handler)(); }); };
}

} // namespace handlerguard
