/*
 * Carries SIGTERM and SIGHUP from signal context into the Qt event loop: the handler writes the
 * signal number as one byte into a pipe, and a notifier on the read end calls onSignal as ordinary
 * code.
 */
#include "program/ShutdownSignals.h"

#include "core/LogWriter.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_wakeFds[2] = {-1, -1};

void OnShutdownSignal(int sig) {
    // The interrupted code may be about to read errno, and write can change it.
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_wakeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

void WatchShutdownSignals(std::function<void()> onSignal) {
    if (g_wakeFds[0] >= 0 || !QCoreApplication::instance()) return;
    if (::pipe2(g_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        LOG_ERROR("no pipe for the shutdown signals (errno %d)", errno);
        return;
    }
    auto* notifier = new QSocketNotifier(g_wakeFds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [onSignal = std::move(onSignal)] {
        char bytes[16];
        ssize_t n = 0;
        // Draining the pipe folds several waiting signals into one onSignal call; the last byte
        // read is logged.
        int sig = 0;
        while ((n = ::read(g_wakeFds[0], bytes, sizeof bytes)) > 0) sig = bytes[n - 1];
        g_LogWriter.Info("[%s--%d]Signal %d: the program closes", "WatchShutdownSignals", __LINE__, sig);
        onSignal();
    });
    // Installed last, once the pipe and its notifier can take a byte.
    struct sigaction sa {};
    sa.sa_handler = OnShutdownSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}
