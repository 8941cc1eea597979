#include "app/single_instance.h"

#include "utils/account_key.h"
#include "utils/log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace {

// sun_path holds 108 bytes on Linux; a deeper data folder puts the socket in
// the user's runtime folder instead, named after the data folder.
constexpr qsizetype kMaxSocketPath = 100;
// The start time of a process is known to the clock tick, the boot time only
// to the second.
constexpr qint64 kStartTimeSlackMs = 2'000;

// When a process started, in milliseconds since the epoch; nothing when it
// cannot be told.
std::optional<qint64> processStartMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile system(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !system.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The command name in parentheses may hold blanks and parentheses itself.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    // Field 22 of the line, the 20th after the name: clock ticks after boot.
    constexpr qsizetype kStartTimeField = 19;
    bool ok = false;
    const qint64 ticks = fields.size() > kStartTimeField ? fields[kStartTimeField].toLongLong(&ok) : 0;
    const long hertz = ::sysconf(_SC_CLK_TCK);
    if (!ok || hertz <= 0)
        return std::nullopt;
    for (const QByteArray &entry : system.readAll().split('\n')) {
        if (entry.startsWith("btime ")) {
            const qint64 boot = entry.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                return boot * 1000 + ticks * 1000 / hertz;
        }
    }
    return std::nullopt;
}

const char *kindName(LaunchRequest::Kind kind)
{
    switch (kind) {
    case LaunchRequest::Kind::show: return "show";
    case LaunchRequest::Kind::quickAdd: return "quick-add";
    case LaunchRequest::Kind::share: return "share";
    case LaunchRequest::Kind::exportPreferences: return "export";
    }
    return "show";
}

std::optional<LaunchRequest::Kind> kindFrom(const QString &name)
{
    for (auto kind : {LaunchRequest::Kind::show, LaunchRequest::Kind::quickAdd, LaunchRequest::Kind::share,
                      LaunchRequest::Kind::exportPreferences}) {
        if (name == QLatin1String(kindName(kind)))
            return kind;
    }
    return std::nullopt;
}

bool validArgument(LaunchRequest::Kind kind, const QString &argument)
{
    switch (kind) {
    case LaunchRequest::Kind::show: return argument.isEmpty();
    case LaunchRequest::Kind::quickAdd:
        return argument == QLatin1String("free") || argument == QLatin1String("structured");
    case LaunchRequest::Kind::share:
    case LaunchRequest::Kind::exportPreferences: return QDir::isAbsolutePath(argument);
    }
    return false;
}

} // namespace

QByteArray LaunchRequest::encode() const
{
    QJsonObject obj{{QStringLiteral("request"), QString::fromLatin1(kindName(kind))},
                    {QStringLiteral("argument"), argument}};
    return QJsonDocument(obj).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<LaunchRequest> LaunchRequest::decode(const QByteArray &line)
{
    const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject obj = doc.object();
    const auto kind = kindFrom(obj.value(QLatin1String("request")).toString());
    const QJsonValue argument = obj.value(QLatin1String("argument"));
    if (!kind || !(argument.isString() || argument.isUndefined()))
        return std::nullopt;
    LaunchRequest request{*kind, argument.toString()};
    if (!validArgument(request.kind, request.argument))
        return std::nullopt;
    return request;
}

std::optional<LaunchRequest> LaunchRequest::fromArguments(const QStringList &arguments, QString *error)
{
    LaunchRequest request;
    bool chosen = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        Kind kind;
        if (arg == QLatin1String("--quick-add"))
            kind = Kind::quickAdd;
        else if (arg == QLatin1String("--share"))
            kind = Kind::share;
        else if (arg == QLatin1String("--export-preferences"))
            kind = Kind::exportPreferences;
        else {
            if (error)
                *error = QStringLiteral("Unknown argument: ") + arg;
            return std::nullopt;
        }
        if (chosen || i + 1 >= arguments.size()) {
            if (error)
                *error = chosen ? QStringLiteral("Only one request at a time") : arg + QStringLiteral(" needs a value");
            return std::nullopt;
        }
        QString value = arguments[++i];
        if (kind != Kind::quickAdd)
            value = QFileInfo(value).absoluteFilePath();
        if (!validArgument(kind, value)) {
            if (error)
                *error = QStringLiteral("Not a valid value for ") + arg + QStringLiteral(": ") + value;
            return std::nullopt;
        }
        request = LaunchRequest{kind, value};
        chosen = true;
    }
    return request;
}

SingleInstance::SingleInstance(QString dataFolder, QObject *parent)
    : QObject(parent)
    , _folder(std::move(dataFolder))
    , _lock(_folder + QStringLiteral("/zarvo.lock"))
{
    // Only a lock whose process is gone is stale, however old it is.
    _lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (_server) {
        _server->close();
        QLocalServer::removeServer(socketPath());
    }
    if (_lock.isLocked())
        _lock.unlock();
}

QString SingleInstance::lockPath() const
{
    return _folder + QStringLiteral("/zarvo.lock");
}

QString SingleInstance::socketPath() const
{
    const QString inFolder = _folder + QStringLiteral("/zarvo.sock");
    if (QFile::encodeName(inFolder).size() <= kMaxSocketPath)
        return inFolder;
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return runtime + QStringLiteral("/zarvo-") + AccountKey::hashHex(QDir(_folder).absolutePath())
           + QStringLiteral(".sock");
}

SingleInstance::Role SingleInstance::claim(const LaunchRequest &request, int waitMs)
{
    QDir().mkpath(_folder);
    if (_lock.tryLock(0)) {
        listen();
        return Role::primary;
    }
    if (_lock.error() != QLockFile::LockFailedError) {
        // No lock can be taken here (a read-only folder): nothing can be
        // written either, so a second instance could not write over the
        // first. Start, and let the store report the folder.
        zlog("Zarvo", QStringLiteral("Cannot take the instance lock in ") + _folder + QStringLiteral("; starting without it"));
        listen();
        return Role::primary;
    }
    // The lock is held, or looks held: its process may be another one now
    // (the pid came round again), or the folder did not let the stale lock
    // be removed. Only the socket tells: a running instance answers on it.
    switch (handOver(request, waitMs, ownerIsGone() ? 0 : refusedGraceMs)) {
    case HandOver::answered: return Role::handedOver;
    case HandOver::failed: return Role::failed;
    case HandOver::refused: break;
    }
    startOverStaleLock();
    return Role::primary;
}

bool SingleInstance::ownerIsGone()
{
    qint64 pid = 0;
    QString host;
    QString app;
    if (!_lock.getLockInfo(&pid, &host, &app) || pid <= 0)
        return false;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    const auto started = processStartMs(pid);
    const QDateTime written = QFileInfo(lockPath()).lastModified();
    return started && written.isValid() && *started > written.toMSecsSinceEpoch() + kStartTimeSlackMs;
}

void SingleInstance::startOverStaleLock()
{
    bool replaced = false;
    {
        // Two starts that judge the same lock stale replace it one at a time;
        // the second then finds the first's lock, which is not stale.
        QLockFile guard(lockPath() + QStringLiteral(".rmlock"));
        if (guard.tryLock(0)) {
            if (_lock.removeStaleLockFile() || !QFileInfo::exists(lockPath()))
                replaced = _lock.tryLock(0);
        }
    }
    if (replaced)
        zlog("Zarvo", QStringLiteral("The instance lock was stale (its socket refused every connection); taken over"));
    else
        zlog("Zarvo", QStringLiteral("The instance lock is stale (its socket refused every connection) and cannot be "
                                     "replaced; starting without it"));
    _staleLock = StaleLock{lockPath(), replaced};
    // Later starts still find this one through the socket.
    listen();
}

bool SingleInstance::listen()
{
    const QString path = socketPath();
    // We hold the lock: a socket file still there is a crashed run's.
    QLocalServer::removeServer(path);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(path)) {
        zlog("Zarvo", QStringLiteral("Later starts cannot reach this one: ") + _server->errorString());
        delete _server;
        _server = nullptr;
        return false;
    }
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return true;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequestBytes)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxRequestBytes);
            const auto request = LaunchRequest::decode(line);
            QString answer;
            if (!request) {
                zlog("Zarvo", QStringLiteral("A later start sent a request that is not understood"));
                answer = QStringLiteral("not understood");
            } else {
                zlog("Zarvo", QStringLiteral("A later start handed over its request: ") + QString::fromLatin1(kindName(request->kind)));
                if (handler)
                    answer = handler(*request);
                Q_EMIT requestReceived(*request);
            }
            socket->write((answer.isEmpty() ? QByteArrayLiteral("ok") : answer.toUtf8().replace('\n', ' ')) + '\n');
            socket->disconnectFromServer();
        });
    }
}

SingleInstance::HandOver SingleInstance::handOver(const LaunchRequest &request, int waitMs, int refusedMs)
{
    const QDeadlineTimer deadline(waitMs);
    const QDeadlineTimer refusedDeadline(std::min(waitMs, refusedMs));
    QLocalSocket socket;
    // The running instance may be starting: its socket comes right after its
    // lock, so try again until the deadline.
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(std::max<qint64>(1, std::min<qint64>(1000, deadline.remainingTime())))))
            break;
        const bool refused = socket.error() == QLocalSocket::ServerNotFoundError
                             || socket.error() == QLocalSocket::ConnectionRefusedError;
        if (refused && refusedDeadline.hasExpired()) {
            _error = QStringLiteral("Nothing answers on the instance socket: ") + socket.errorString();
            return HandOver::refused;
        }
        if (deadline.hasExpired()) {
            _error = QStringLiteral("Zarvo is already running but does not answer: ") + socket.errorString();
            return HandOver::failed;
        }
        QThread::msleep(50);
    }
    socket.write(request.encode());
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())))) {
        _error = QStringLiteral("Could not hand the request over: ") + socket.errorString();
        return HandOver::failed;
    }
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            _error = QStringLiteral("The running instance did not answer: ") + socket.errorString();
            return HandOver::failed;
        }
    }
    _answer = QString::fromUtf8(socket.readLine(kMaxRequestBytes)).trimmed();
    return HandOver::answered;
}
