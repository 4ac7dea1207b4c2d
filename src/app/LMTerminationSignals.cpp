/*
 * Carries SIGTERM, SIGINT and SIGHUP out of signal context into the Qt event loop through a
 * non-blocking socket pair. The constructor makes the pair, watches its read end and installs the
 * signal handler last; the destructor undoes this in reverse. The pair is file-level state because
 * a plain signal handler is given no object pointer.
 */
#include "app/LMTerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "helpers/LMLog.h"

namespace {
int g_pipe[2] = {-1, -1};
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int)
{
    const char byte = 1;
    // Async-signal-safe; a full pipe already has a wake-up pending.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}
} // namespace

LMTerminationSignals::LMTerminationSignals(std::function<void()> handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
        LMLogError("Quitting on a termination signal is not possible: no socket pair");
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Empties the socket, so signals that pile up before the loop runs end in one call; the
        // non-blocking read fails once nothing is left.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        LMLogWarn("Termination signal received: quitting");
        if (m_handler)
            m_handler();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

LMTerminationSignals::~LMTerminationSignals()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // Default handling returns before the ends close, so onSignal() is not left installed with a
    // closed descriptor.
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    for (int &end : g_pipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}
