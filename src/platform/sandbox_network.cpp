#include "platform/sandbox_network.h"

#include "utils/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool makePipe(int &readEnd, int &writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
}

} // namespace

std::shared_ptr<SandboxNetwork> SandboxNetwork::create(QString slirp)
{
    return std::shared_ptr<SandboxNetwork>(new SandboxNetwork(std::move(slirp)));
}

SandboxNetwork::SandboxNetwork(QString slirp)
    : _slirp(std::move(slirp))
{
    // The go-ahead goes over a socket, not a pipe: sent after bwrap has
    // already gone (it failed, or the time ran out), it must not raise
    // SIGPIPE in the app.
    int block[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, block) == 0) {
        _blockRead = block[0];
        _blockWrite = block[1];
    }
    if (_blockRead < 0 || !makePipe(_infoRead, _infoWrite)) {
        closeFd(_infoRead);
        closeFd(_infoWrite);
        zlog("Sandbox", QStringLiteral("no pipes for the network: the command runs without one"));
    }
}

SandboxNetwork::~SandboxNetwork()
{
    for (int *fd : {&_infoRead, &_infoWrite, &_blockRead, &_blockWrite, &_readyRead, &_exitWrite, &_pidfd})
        closeFd(*fd);
    if (_stack && _stack->state() != QProcess::NotRunning) {
        _stack->kill();
        _stack->waitForFinished(1000);
    }
}

QStringList SandboxNetwork::bwrapArguments() const
{
    if (_infoWrite < 0 || _blockRead < 0)
        return {};
    return {QStringLiteral("--info-fd"), QString::number(_infoWrite), QStringLiteral("--block-fd"),
            QString::number(_blockRead)};
}

void SandboxNetwork::prepareChild() const
{
    // The child keeps the numbers the arguments name; every other copy of
    // these pipes closes on exec as before.
    if (_infoWrite >= 0)
        ::fcntl(_infoWrite, F_SETFD, 0);
    if (_blockRead >= 0)
        ::fcntl(_blockRead, F_SETFD, 0);
}

void SandboxNetwork::started(qint64 pid)
{
    _self = shared_from_this();
    _bwrapPid = pid;
    closeFd(_infoWrite);
    closeFd(_blockRead);
    _limit = new QTimer(this);
    _limit->setSingleShot(true);
    connect(_limit, &QTimer::timeout, this, [this] {
        zlog("Sandbox", QStringLiteral("the network did not come up in time: the command runs without one"));
        unblock();
    });
    _limit->start(readyLimitMs);
    if (_infoRead >= 0) {
        _infoNotifier = new QSocketNotifier(_infoRead, QSocketNotifier::Read, this);
        connect(_infoNotifier, &QSocketNotifier::activated, this, [this] { readInfo(); });
    } else {
        unblock();
    }
    // A program that lives on by itself (startTracked) tells no one when it
    // ends: its stack watches it.
    _pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (_pidfd >= 0) {
        _pidNotifier = new QSocketNotifier(_pidfd, QSocketNotifier::Read, this);
        connect(_pidNotifier, &QSocketNotifier::activated, this, [this] { childEnded(); });
    }
}

void SandboxNetwork::readInfo()
{
    char buffer[1024];
    const ssize_t n = ::read(_infoRead, buffer, sizeof buffer);
    if (n > 0 && _info.size() < 64 * 1024)
        _info.append(buffer, n);
    const QJsonObject info = QJsonDocument::fromJson(_info).object();
    const qint64 child = info.value(QStringLiteral("child-pid")).toInteger();
    if (child > 0 || n <= 0) {
        _infoNotifier->setEnabled(false);
        closeFd(_infoRead);
        if (child > 0)
            startStack(child);
        else
            unblock();
    }
}

void SandboxNetwork::startStack(qint64 childPid)
{
    int readyWrite = -1;
    int exitRead = -1;
    if (!makePipe(_readyRead, readyWrite) || !makePipe(exitRead, _exitWrite)) {
        closeFd(_readyRead);
        closeFd(readyWrite);
        zlog("Sandbox", QStringLiteral("no pipes for the network stack: the command runs without a network"));
        unblock();
        return;
    }
    _stack = new QProcess(this);
    _stack->setProgram(_slirp);
    // No way to this machine's loopback, nothing of it forwarded in.
    _stack->setArguments({QStringLiteral("--configure"), QStringLiteral("--mtu=65520"),
                          QStringLiteral("--disable-host-loopback"), QStringLiteral("--ready-fd=%1").arg(readyWrite),
                          QStringLiteral("--exit-fd=%1").arg(exitRead), QString::number(childPid), QStringLiteral("tap0")});
    _stack->setStandardInputFile(QProcess::nullDevice());
    _stack->setStandardOutputFile(QProcess::nullDevice());
    _stack->setProcessChannelMode(QProcess::SeparateChannels);
    _stack->setChildProcessModifier([readyWrite, exitRead] {
        ::fcntl(readyWrite, F_SETFD, 0);
        ::fcntl(exitRead, F_SETFD, 0);
    });
    connect(_stack, &QProcess::finished, this, [this] {
        if (_blockWrite >= 0)
            zlog("Sandbox", QStringLiteral("the network stack ended before it was ready: the command runs without one: ")
                                + QString::fromLocal8Bit(_stack->readAllStandardError()).trimmed().left(200));
        unblock();
        release();
    });
    connect(_stack, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        zlog("Sandbox", QStringLiteral("the network stack cannot start: the command runs without a network"));
        unblock();
        release();
    });
    _stack->start();
    // The stack has its copies now (or never will): ours would keep the
    // pipes open past its end.
    ::close(readyWrite);
    ::close(exitRead);
    _readyNotifier = new QSocketNotifier(_readyRead, QSocketNotifier::Read, this);
    connect(_readyNotifier, &QSocketNotifier::activated, this, [this] {
        _readyNotifier->setEnabled(false);
        unblock();
    });
}

void SandboxNetwork::unblock()
{
    if (_limit)
        _limit->stop();
    if (_blockWrite < 0)
        return;
    const char go = '1';
    (void)!::send(_blockWrite, &go, 1, MSG_NOSIGNAL);
    closeFd(_blockWrite);
}

void SandboxNetwork::finished()
{
    childEnded();
}

void SandboxNetwork::childEnded()
{
    if (_childDone)
        return;
    _childDone = true;
    if (_pidNotifier)
        _pidNotifier->setEnabled(false);
    unblock();
    // Closing our end of its exit pipe ends the stack.
    closeFd(_exitWrite);
    release();
}

void SandboxNetwork::release()
{
    if (!_childDone || (_stack && _stack->state() != QProcess::NotRunning) || !_self)
        return;
    // The last reference goes after this turn, never while a member runs.
    QTimer::singleShot(0, [keep = std::move(_self)] {});
}
