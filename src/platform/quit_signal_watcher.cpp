/*
 * Carries SIGTERM and SIGINT from a C handler to the event loop through a non-blocking socket
 * pair. The handler sets a flag and writes one byte holding the signal number; the notifier then
 * calls onReadable(), which emits quitRequested for each byte. The descriptors, the flag and the
 * earlier handlers are process-wide, so a valid writeEnd also marks the place as taken and a
 * second watcher stays idle.
 */
#include "platform/quit_signal_watcher.h"

#include "utils/log.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 2> kWatched{SIGTERM, SIGINT};

// Written by the C handler, read by the notifier; -1 while nobody watches.
std::atomic<int> writeEnd{-1};
int readEnd = -1;
// Lock-free, so the C handler may set it.
std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::array<struct sigaction, kWatched.size()> previous{};

extern "C" void onQuitSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code could be about to read, so it is put
    // back at the end.
    const int savedErrno = errno;
    signalled.store(true);
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe means a quit is already on its way: nothing is lost.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

QuitSignalWatcher::QuitSignalWatcher(QObject *parent)
    : QObject(parent)
{
    if (writeEnd.load() >= 0) {
        zlog("Zarvo", QStringLiteral("Quit signals are already watched; a second watcher does nothing"));
        return;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        zlog("Zarvo", QStringLiteral("Quit signals not watched: no socket pair"));
        return;
    }
    readEnd = fds[0];
    // Both ends and the notifier are ready before the handlers go in, so the first signal already
    // finds a descriptor to write to.
    writeEnd.store(fds[1]);
    _notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &QuitSignalWatcher::onReadable);

    struct sigaction action{};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kWatched.size(); ++i)
        ::sigaction(kWatched[i], &action, &previous[i]);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (!_notifier)
        return;
    // The earlier handlers return first, so later signals no longer reach onQuitSignal() when the
    // descriptors close. The notifier goes before the descriptor it watches.
    for (std::size_t i = 0; i < kWatched.size(); ++i)
        ::sigaction(kWatched[i], &previous[i], nullptr);
    const int fd = writeEnd.exchange(-1);
    delete _notifier;
    _notifier = nullptr;
    ::close(fd);
    ::close(readEnd);
    readEnd = -1;
    signalled.store(false);
}

bool QuitSignalWatcher::quitSignalled()
{
    return signalled.load();
}

QString QuitSignalWatcher::signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    }
    return QStringLiteral("signal %1").arg(signalNumber);
}

void QuitSignalWatcher::onReadable()
{
    unsigned char bytes[16];
    ssize_t got = 0;
    // Reads until the socket is empty, where the non-blocking read() returns -1. SIGTERM followed
    // by SIGINT gives two bytes and two emits.
    while ((got = ::read(readEnd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < got; ++i)
            Q_EMIT quitRequested(int(bytes[i]));
    }
}
