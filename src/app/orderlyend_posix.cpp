#include "app/orderlyend.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array handledSignals{SIGTERM, SIGHUP, SIGINT};

// The write end of the pipe, for the signal handler.
volatile sig_atomic_t signalPipe = -1;

extern "C" void onSignal(int)
{
    const int savedErrno = errno; // write() may change it under the interrupted code
    const char byte = 1;
    if (signalPipe >= 0) [[maybe_unused]]
        const auto written = ::write(signalPipe, &byte, 1);
    errno = savedErrno;
}

} // namespace

struct OrderlyEnd::Platform {
    int sockets[2] = {-1, -1};
    QSocketNotifier* notifier = nullptr;
    std::array<struct sigaction, handledSignals.size()> previous{};
};

OrderlyEnd::OrderlyEnd(QObject* parent)
    : QObject(parent)
    , platform(new Platform)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, platform->sockets) != 0)
        return; // no pipe: the platform's default ends the program, as without us
    ::fcntl(platform->sockets[0], F_SETFL, O_NONBLOCK);
    ::fcntl(platform->sockets[1], F_SETFL, O_NONBLOCK);
    signalPipe = platform->sockets[0];
    platform->notifier = new QSocketNotifier(platform->sockets[1], QSocketNotifier::Read, this);
    connect(platform->notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(platform->sockets[1], bytes, sizeof bytes) > 0) { }
        emit endRequested();
    });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &action, &platform->previous[i]);
}

void OrderlyEnd::kept()
{
    // The program ends by itself here: nothing waits for this.
}

OrderlyEnd::~OrderlyEnd()
{
    if (platform->sockets[0] >= 0) {
        for (std::size_t i = 0; i < handledSignals.size(); ++i)
            ::sigaction(handledSignals[i], &platform->previous[i], nullptr);
        signalPipe = -1;
        ::close(platform->sockets[0]);
        ::close(platform->sockets[1]);
    }
    delete platform;
}
