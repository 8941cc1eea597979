#include "platform/sandbox_network.h"

#include "platform/loopback_relay.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkInterface>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/netlink.h>
#include <net/if.h>
#include <linux/nsfs.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// One RTM_NEWROUTE request for an unreachable route, as `ip route add
// unreachable` sends it.
struct RouteRequest
{
    QByteArray bytes;
};

std::optional<RouteRequest> unreachableRoute(const QString &range, quint32 sequence)
{
    const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(range);
    if (subnet.first.protocol() != QAbstractSocket::IPv4Protocol || subnet.second < 0)
        return std::nullopt;
    struct
    {
        nlmsghdr header;
        rtmsg route;
        rtattr destination;
        quint32 address;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = RTM_NEWROUTE;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK;
    message.header.nlmsg_seq = sequence;
    message.route.rtm_family = AF_INET;
    message.route.rtm_dst_len = quint8(subnet.second);
    message.route.rtm_table = RT_TABLE_MAIN;
    message.route.rtm_protocol = RTPROT_STATIC;
    message.route.rtm_scope = RT_SCOPE_UNIVERSE;
    message.route.rtm_type = RTN_UNREACHABLE;
    message.destination.rta_len = RTA_LENGTH(sizeof(quint32));
    message.destination.rta_type = RTA_DST;
    message.address = htonl(subnet.first.toIPv4Address());
    return RouteRequest{QByteArray(reinterpret_cast<const char *>(&message), sizeof message)};
}

// In the forked child, inside the command's network: every route set, each
// acknowledged. System calls only. 0 when all were set.
int setRoutes(const QList<RouteRequest> &routes)
{
    const int sock = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (sock < 0)
        return 12;
    for (const RouteRequest &route : routes) {
        if (::send(sock, route.bytes.constData(), size_t(route.bytes.size()), 0) != route.bytes.size())
            return 13;
        alignas(nlmsghdr) char answer[1024];
        const ssize_t n = ::recv(sock, answer, sizeof answer, 0);
        if (n < ssize_t(sizeof(nlmsghdr)))
            return 14;
        const auto *header = reinterpret_cast<const nlmsghdr *>(answer);
        if (header->nlmsg_type != NLMSG_ERROR)
            return 15;
        const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(header));
        if (error->error != 0 && error->error != -EEXIST)
            return 16;
    }
    ::close(sock);
    return 0;
}

// One listening socket to make inside the command's network.
struct Listener
{
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_INET;
};

std::optional<Listener> listenerFor(const LoopbackPort &port)
{
    const QHostAddress address(port.address);
    if (!address.isLoopback() || port.port == 0)
        return std::nullopt;
    Listener l;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&l.address);
        in->sin_family = AF_INET;
        in->sin_port = htons(port.port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        l.length = sizeof(sockaddr_in);
        l.family = AF_INET;
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&l.address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port.port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, 16);
        l.length = sizeof(sockaddr_in6);
        l.family = AF_INET6;
    } else {
        return std::nullopt;
    }
    return l;
}

// The most ports one command may have relayed.
constexpr int kMostPorts = 16;

qint64 monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool loopbackUp()
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = ::ioctl(probe, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP);
    ::close(probe);
    return up;
}

// In the forked child, inside the command's network: binds `fd` to the
// loopback address. bwrap hands out the command's pid as soon as it has
// made the namespaces and brings their loopback up after that, at the same
// time as this runs: while it does, the address is missing for a moment
// (EADDRNOTAVAIL). That alone is waited out, woken by the network's own
// news of its links and addresses. An address still missing a moment after
// the loopback is up never comes (IPv6 off in there), and neither does one
// after `deadline`.
bool bindWhenUp(int fd, const Listener &l, qint64 deadline)
{
    const int news = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (news >= 0) {
        sockaddr_nl groups{};
        groups.nl_family = AF_NETLINK;
        groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE;
        (void)::bind(news, reinterpret_cast<const sockaddr *>(&groups), sizeof groups);
    }
    // Bound after subscribing, so no news falls between a failed bind and the wait.
    qint64 upSince = -1;
    bool bound = false;
    for (;;) {
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&l.address), l.length) == 0) {
            bound = true;
            break;
        }
        const int error = errno;
        const qint64 now = monotonicMs();
        if (error != EADDRNOTAVAIL || now >= deadline)
            break;
        if (upSince < 0 && loopbackUp())
            upSince = now;
        if (upSince >= 0 && now - upSince >= SandboxNetwork::addressAfterUpMs)
            break;
        // The news wakes the wait; the short turn covers a change whose news
        // came before the kernel had finished with it.
        pollfd watched{news, POLLIN, 0};
        (void)::poll(&watched, news >= 0 ? 1 : 0, int(qMin<qint64>(deadline - now, 20)));
        char drain[4096];
        while (news >= 0 && ::recv(news, drain, sizeof drain, MSG_DONTWAIT) > 0) {
        }
    }
    if (news >= 0)
        ::close(news);
    return bound;
}

// In the forked child, inside the command's network: each socket made,
// bound and listening, all sent to the parent at once. System calls only.
int openListeners(const std::vector<Listener> &listeners, int pass, qint64 deadline)
{
    int fds[kMostPorts];
    int n = 0;
    for (const Listener &l : listeners) {
        const int fd = ::socket(l.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return 20;
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (l.family == AF_INET6)
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        if (!bindWhenUp(fd, l, deadline))
            return 100 + errno; // DIAG
        if (::listen(fd, 64) != 0)
            return 22;
        fds[n++] = fd;
    }
    char byte = 'f';
    iovec iov{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostPorts)]{};
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * size_t(n));
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * size_t(n));
    std::memcpy(CMSG_DATA(header), fds, sizeof(int) * size_t(n));
    return ::sendmsg(pass, &message, MSG_NOSIGNAL) == 1 ? 0 : 23;
}

// The descriptors the child sent, at most `expected`; none when nothing came.
QList<int> receiveListeners(int pass, int expected)
{
    char byte = 0;
    iovec iov{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostPorts)]{};
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    QList<int> out;
    if (::recvmsg(pass, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) != 1)
        return out;
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const int count = int((header->cmsg_len - CMSG_LEN(0)) / sizeof(int));
        for (int i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header) + sizeof(int) * size_t(i), sizeof fd);
            if (out.size() < expected)
                out.append(fd);
            else
                ::close(fd);
        }
    }
    return out;
}

// The user namespace that owns the process's network, when it is not this
// process's own (bwrap made one for an unprivileged user); -1 otherwise.
// Asked of the network itself: bwrap soon moves the command into a user
// namespace nested in that one, which has no say over its network.
int networkOwner(qint64 pid)
{
    const int net = ::open(QStringLiteral("/proc/%1/ns/net").arg(pid).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (net < 0)
        return -1;
    const int owner = ::ioctl(net, NS_GET_USERNS);
    ::close(net);
    if (owner < 0)
        return -1;
    ::fcntl(owner, F_SETFD, FD_CLOEXEC);
    struct stat theirs{}, ours{};
    if (::fstat(owner, &theirs) == 0 && ::stat("/proc/self/ns/user", &ours) == 0 && theirs.st_ino == ours.st_ino
        && theirs.st_dev == ours.st_dev) {
        ::close(owner);
        return -1;
    }
    return owner;
}

// Networks that have let go of themselves, until a turn of their own
// destroys them.
QMutex letGoLock;
std::vector<std::shared_ptr<SandboxNetwork>> &letGoList()
{
    static std::vector<std::shared_ptr<SandboxNetwork>> list;
    return list;
}

void destroyLetGo()
{
    std::vector<std::shared_ptr<SandboxNetwork>> going;
    {
        QMutexLocker lock(&letGoLock);
        going.swap(letGoList());
    }
    // Destroyed outside the lock: a network's end may let go of another.
}

QMutex problemLock;
QString &problemText()
{
    static QString text;
    return text;
}

// The private ranges and the link-local one: the local network is no
// business of a command whose card did not say it reaches it. The stack's
// own 10.0.2.0/24 stays reachable through its more specific route.
const QStringList &privateRanges()
{
    static const QStringList ranges{QStringLiteral("10.0.0.0/8"), QStringLiteral("172.16.0.0/12"),
                                    QStringLiteral("192.168.0.0/16"), QStringLiteral("169.254.0.0/16")};
    return ranges;
}

} // namespace

QString SandboxNetwork::lastProblem()
{
    QMutexLocker lock(&problemLock);
    return problemText();
}

void SandboxNetwork::setLastProblem(const QString &why)
{
    QMutexLocker lock(&problemLock);
    problemText() = why;
}

QStringList SandboxNetwork::closingRoutes()
{
    QStringList out;
    for (const QString &range : privateRanges())
        out.append(range);
    // A service of this machine bound to all its addresses answers on each
    // of them, through the stack, as if from outside.
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
            continue;
        const QString line = address.toString() + QStringLiteral("/32");
        if (!out.contains(line))
            out.append(line);
    }
    return out;
}

std::shared_ptr<SandboxNetwork> SandboxNetwork::create(QString slirp, QList<LoopbackPort> loopback)
{
    return std::shared_ptr<SandboxNetwork>(new SandboxNetwork(std::move(slirp), std::move(loopback)));
}

SandboxNetwork::SandboxNetwork(QString slirp, QList<LoopbackPort> loopback)
    : _slirp(std::move(slirp))
{
    for (const LoopbackPort &port : loopback) {
        if (!_loopback.contains(port) && _loopback.size() < kMostPorts)
            _loopback.append(port);
    }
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
        fail(QT_TRANSLATE_NOOP("SandboxNetwork", "the network stack did not come up in time"),
             QStringLiteral("%1 s").arg(readyLimitMs / 1000));
    });
    _limit->start(readyLimitMs);
    if (_infoRead >= 0) {
        _infoNotifier = new QSocketNotifier(_infoRead, QSocketNotifier::Read, this);
        connect(_infoNotifier, &QSocketNotifier::activated, this, [this] { readInfo(); });
    } else {
        fail(QT_TRANSLATE_NOOP("SandboxNetwork", "the network stack could not be set up"), QStringLiteral("no pipes"));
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
        if (child > 0 && _slirp.isEmpty()) {
            _childPid = child;
            setUpInside(false);
        } else if (child > 0) {
            startStack(child);
        }
        else
            fail(QT_TRANSLATE_NOOP("SandboxNetwork", "the network stack could not be set up"),
                 QStringLiteral("bwrap did not say where the command runs"));
    }
}

void SandboxNetwork::startStack(qint64 childPid)
{
    _childPid = childPid;
    int readyWrite = -1;
    int exitRead = -1;
    if (!makePipe(_readyRead, readyWrite) || !makePipe(exitRead, _exitWrite)) {
        closeFd(_readyRead);
        closeFd(readyWrite);
        fail(QT_TRANSLATE_NOOP("SandboxNetwork", "the network stack could not be set up"), QStringLiteral("no pipes"));
        return;
    }
    _stack = new QProcess(this);
    _stack->setProgram(_slirp);
    // No way to this machine's loopback, nothing of it forwarded in.
    QStringList arguments{QStringLiteral("--configure"), QStringLiteral("--mtu=65520"),
                          QStringLiteral("--disable-host-loopback"), QStringLiteral("--ready-fd=%1").arg(readyWrite),
                          QStringLiteral("--exit-fd=%1").arg(exitRead)};
    // The stack joins the user namespace that owns the command's network,
    // not the one the command may already have moved on to.
    const int owner = networkOwner(childPid);
    if (owner >= 0)
        arguments << QStringLiteral("--userns-path=/proc/self/fd/%1").arg(owner);
    arguments << QString::number(childPid) << QStringLiteral("tap0");
    _stack->setArguments(arguments);
    _stack->setStandardInputFile(QProcess::nullDevice());
    _stack->setStandardOutputFile(QProcess::nullDevice());
    _stack->setProcessChannelMode(QProcess::SeparateChannels);
    _stack->setChildProcessModifier([readyWrite, exitRead, owner] {
        ::fcntl(readyWrite, F_SETFD, 0);
        ::fcntl(exitRead, F_SETFD, 0);
        if (owner >= 0)
            ::fcntl(owner, F_SETFD, 0);
    });
    connect(_stack, &QProcess::finished, this, [this] {
        if (_blockWrite >= 0)
            fail(QT_TRANSLATE_NOOP("SandboxNetwork", "the network stack ended before it was ready"),
                 QString::fromLocal8Bit(_stack->readAllStandardError()).trimmed().left(200));
        release();
    });
    connect(_stack, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        fail(QT_TRANSLATE_NOOP("SandboxNetwork", "the network stack cannot start"), _stack->errorString());
        release();
    });
    _stack->start();
    // The stack has its copies now (or never will): ours would keep the
    // pipes open past its end.
    ::close(readyWrite);
    ::close(exitRead);
    if (owner >= 0)
        ::close(owner);
    _readyNotifier = new QSocketNotifier(_readyRead, QSocketNotifier::Read, this);
    connect(_readyNotifier, &QSocketNotifier::activated, this, [this] {
        _readyNotifier->setEnabled(false);
        // The stack writes one byte when it is up; an end of the pipe
        // without it is a stack that went away.
        char byte = 0;
        if (::read(_readyRead, &byte, 1) == 1)
            setUpInside(true);
        else
            fail(QT_TRANSLATE_NOOP("SandboxNetwork", "the network stack ended before it was ready"));
    });
}

void SandboxNetwork::setUpInside(bool closeOff)
{
    _insideTried = true;
    // Built before the fork: the child makes system calls only.
    QList<RouteRequest> routes;
    if (closeOff) {
        for (const QString &range : closingRoutes()) {
            const std::optional<RouteRequest> route = unreachableRoute(range, quint32(routes.size() + 1));
            if (route)
                routes.append(*route);
        }
    }
    std::vector<Listener> listeners;
    QList<LoopbackPort> relayed;
    for (const LoopbackPort &port : std::as_const(_loopback)) {
        if (const std::optional<Listener> l = listenerFor(port)) {
            listeners.push_back(*l);
            relayed.append(port);
        }
    }
    int pass[2] = {-1, -1};
    if (!listeners.empty() && ::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pass) != 0) {
        zlog("Sandbox", QStringLiteral("no socket to hand over the loopback ports: the command reaches none"));
        listeners.clear();
        relayed.clear();
    }
    const auto closePass = [&pass] {
        for (int &fd : pass)
            closeFd(fd);
    };
    const QByteArray netPath = QStringLiteral("/proc/%1/ns/net").arg(_childPid).toLocal8Bit();
    const QByteArray userPath = QStringLiteral("/proc/%1/ns/user").arg(_childPid).toLocal8Bit();
    const int net = ::open(netPath.constData(), O_RDONLY | O_CLOEXEC);
    const int netError = errno;
    // The user namespace that owns the network, asked of the network
    // itself: bwrap soon moves the command into a user namespace nested in
    // that one, which has no say over its network.
    int user = net >= 0 ? ::ioctl(net, NS_GET_USERNS) : -1;
    if (user >= 0)
        ::fcntl(user, F_SETFD, FD_CLOEXEC);
    else
        user = ::open(userPath.constData(), O_RDONLY | O_CLOEXEC);
    const int ownUser = ::open("/proc/self/ns/user", O_RDONLY | O_CLOEXEC);
    struct stat theirs{}, ours{};
    // The command's network belongs to bwrap's user namespace when bwrap
    // made one (an unprivileged user); the routes are set from inside it.
    const bool joinUser = user >= 0 && ownUser >= 0 && ::fstat(user, &theirs) == 0 && ::fstat(ownUser, &ours) == 0
                          && (theirs.st_ino != ours.st_ino || theirs.st_dev != ours.st_dev);
    if (ownUser >= 0)
        ::close(ownUser);
    if (net < 0) {
        closePass();
        if (user >= 0)
            ::close(user);
        // The first process of the command's own process namespace is gone
        // (a sandbox that failed to set itself up, started again): so is
        // everything in it, and the command never runs. Nothing to say
        // about the next one's network; its stack goes all the same.
        if (netError == ENOENT || netError == ESRCH || bwrapEnded()) {
            _childDone = true;
            if (_stack && _stack->state() != QProcess::NotRunning)
                _stack->kill();
            unblock();
            return;
        }
        insideDone(closeOff, 30, -1);
        zlog("Sandbox", QStringLiteral("the command's network cannot be entered: ") + QString::fromLocal8Bit(::strerror(netError)));
        return;
    }
    const int sendEnd = pass[1];
    const qint64 deadline = monotonicMs() + loopbackLimitMs;
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 0;
        if (joinUser && ::setns(user, CLONE_NEWUSER) != 0)
            status = 10;
        else if (::setns(net, CLONE_NEWNET) != 0)
            status = 11;
        else if (!routes.isEmpty())
            status = setRoutes(routes);
        if (status == 0 && !listeners.empty())
            status = openListeners(listeners, sendEnd, deadline);
        ::_exit(status);
    }
    ::close(net);
    if (user >= 0)
        ::close(user);
    closeFd(pass[1]);
    if (child < 0) {
        closePass();
        insideDone(closeOff, 31, -1);
        return;
    }
    const int received = pass[0];
    const auto finish = [this, closeOff, received, relayed](int status) {
        if (status == 0 && !relayed.isEmpty()) {
            const QList<int> fds = receiveListeners(received, int(relayed.size()));
            if (!_relay)
                _relay = new LoopbackRelay(this);
            for (int i = 0; i < fds.size(); ++i)
                _relay->add(fds.at(i), relayed.at(i));
            if (fds.size() != relayed.size())
                status = 24;
        }
        if (received >= 0)
            ::close(received);
        insideDone(closeOff, status, int(relayed.size()));
    };
    // The child's end is a few system calls away; it is awaited without
    // holding the UI thread all the same.
    const int fd = int(::syscall(SYS_pidfd_open, child, 0));
    const auto statusOf = [](int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; };
    if (fd < 0) {
        int raw = 0;
        ::waitpid(child, &raw, 0);
        finish(statusOf(raw));
        return;
    }
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [notifier, fd, child, finish, statusOf] {
        int raw = 0;
        if (::waitpid(child, &raw, WNOHANG) != child)
            return;
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::close(fd);
        finish(statusOf(raw));
    });
}

void SandboxNetwork::insideDone(bool closeOff, int status, int passed)
{
    if (status != 0 && passed != 0)
        zlog("Sandbox", QStringLiteral("the loopback ports could not be handed in (%1): the command reaches none").arg(status));
    if (closeOff && (status == 0 || status >= 20)) {
        // The routes are set; a port that could not be relayed is only
        // unreachable, as every other of loopback.
        ready();
        return;
    }
    if (closeOff) {
        fail(QT_TRANSLATE_NOOP("SandboxNetwork", "this machine's addresses could not be closed off"),
             QString::number(status));
        return;
    }
    unblock();
}

bool SandboxNetwork::bwrapEnded() const
{
    if (_childDone)
        return true;
    if (_pidfd < 0)
        return false;
    pollfd watched{_pidfd, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1;
}

void SandboxNetwork::ready()
{
    if (!_problem.isEmpty())
        return;
    _ready = true;
    setLastProblem({});
    unblock();
}

void SandboxNetwork::fail(const char *why, const QString &detail)
{
    if (_ready || !_problem.isEmpty())
        return;
    // A command that ended before its network was up (its sandbox failed to
    // set itself up) leaves no word on the network of the next one.
    if (_childDone) {
        unblock();
        return;
    }
    _problem = QString::fromUtf8(why);
    setLastProblem(_problem);
    zlog("Sandbox", QStringLiteral("Network: none — ") + _problem
                        + (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')')));
    // Half a network is no network: the stack goes before the command runs.
    if (_stack && _stack->state() != QProcess::NotRunning)
        _stack->kill();
    // The loopback ports it was given it reaches all the same.
    if (!_loopback.isEmpty() && _childPid > 0 && !_insideTried) {
        setUpInside(false);
        return;
    }
    unblock();
}

QString SandboxNetwork::note() const
{
    return _problem.isEmpty() ? QString() : QStringLiteral("Network: none — ") + _problem;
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
    // The last reference goes after this turn, never while a member runs,
    // and never with a call of the event queue: a call dropped unrun (the
    // application ends before its turn) is destroyed while the queue is
    // locked, and the relay's servers post events as they close, which
    // waited for that lock for ever. The call only names the moment; the
    // reference waits in a list of its own, let go of in that call or, at
    // the latest, as the application ends, before it clears its queue.
    {
        QMutexLocker lock(&letGoLock);
        letGoList().push_back(std::move(_self));
    }
    static const bool atExit = (qAddPostRoutine(destroyLetGo), true);
    Q_UNUSED(atExit);
    QTimer::singleShot(0, QCoreApplication::instance(), [] { destroyLetGo(); });
}
