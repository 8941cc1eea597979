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
#include <QThread>

namespace {

// sun_path holds 108 bytes on Linux; a deeper data folder puts the socket in
// the user's runtime folder instead, named after the data folder.
constexpr qsizetype kMaxSocketPath = 100;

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
    return handOver(request, waitMs) ? Role::handedOver : Role::failed;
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

bool SingleInstance::handOver(const LaunchRequest &request, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    QLocalSocket socket;
    // The running instance may be starting: its socket comes right after its
    // lock, so try again until the deadline.
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(std::max<qint64>(1, std::min<qint64>(1000, deadline.remainingTime())))))
            break;
        if (deadline.hasExpired()) {
            _error = QStringLiteral("Zarvo is already running but does not answer: ") + socket.errorString();
            return false;
        }
        QThread::msleep(50);
    }
    socket.write(request.encode());
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())))) {
        _error = QStringLiteral("Could not hand the request over: ") + socket.errorString();
        return false;
    }
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            _error = QStringLiteral("The running instance did not answer: ") + socket.errorString();
            return false;
        }
    }
    _answer = QString::fromUtf8(socket.readLine(kMaxRequestBytes)).trimmed();
    return true;
}
