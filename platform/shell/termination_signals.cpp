/*
 * Carries SIGINT and SIGTERM from a signal handler to the event loop through a pipe. The handler
 * writes the signal number as one byte, the notifier wakes readPipe, and that emits received for
 * each byte. The pipe and the previous handlers are shared by the process, so one instance at a
 * time can be installed.
 */
#include "platform/shell/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include "platform/base/log.h"

namespace platform {
namespace {

int pipeFds[2] = {-1, -1};
struct sigaction previousInt;
struct sigaction previousTerm;

extern "C" void onTerminationSignal(int signalNumber) {
    // write may change errno under the code that was interrupted.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Only async-signal-safe work here; a full pipe just drops the byte.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // This instance keeps a null notifier_, so its destructor leaves the first one's handlers and
    // pipe alone.
    if (pipeFds[0] >= 0) {
        logLine("Termination signals are already handled");
        return;
    }
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        logLine("Cannot watch termination signals: no pipe");
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, so that the handler finds an open pipe.
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

TerminationSignals::~TerminationSignals() {
    if (notifier_ == nullptr) return;
    // Handlers go back before the pipe closes, or a late signal would write to a closed
    // descriptor.
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void TerminationSignals::readPipe() {
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], bytes, sizeof bytes);
        // The pipe does not block: once it is empty, read returns -1 and the loop ends.
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) emit received(bytes[i]);
    }
}

}  // namespace platform
