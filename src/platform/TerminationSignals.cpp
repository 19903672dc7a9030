/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop. The handler only writes a byte
 * into a non-blocking pipe, and a socket notifier on the read end empties the pipe and then runs
 * the stored function.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

namespace {

int signalPipe[2] = {-1, -1};

void WriteSignal(int) {
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
}

}  // namespace

void OnTerminationSignals(QObject* context, std::function<void()> onSignal) {
    // If the pipe cannot be made, no handler is installed and the signals keep their previous
    // action.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onSignal = std::move(onSignal)] {
        char bytes[16];
        // Empties the pipe so that several signals in quick succession give one call.
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {}
        onSignal();
    });
    struct sigaction action {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
}
