#include "services/browser/chrome_session.h"

#include "platform/process_table.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

QCoro::Task<> sleepMs(int ms)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

} // namespace

std::optional<QString> ChromeSession::_findChromeExe() const
{
    for (const QString &path : chromePaths)
        if (QFileInfo(path).isFile() && QFileInfo(path).isExecutable())
            return path;
    return std::nullopt;
}

QString ChromeSession::profileFolder(const QString &exe) const
{
    if (!profileDir.isEmpty())
        return profileDir;
    const QString config = QDir::homePath() + QStringLiteral("/.config/");
    return config + (QFileInfo(exe).fileName().contains(QLatin1String("chromium")) ? QStringLiteral("chromium")
                                                                                    : QStringLiteral("google-chrome"));
}

QString ChromeSession::engineProfileRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Zarvo/browser-profiles/");
}

int ChromeSession::endProcessesOf(const QString &exe)
{
    const QString target = QFileInfo(exe).canonicalFilePath();
    if (target.isEmpty())
        return 0;
    const QByteArray engineProfiles = QByteArrayLiteral("--user-data-dir=") + engineProfileRoot().toLocal8Bit();
    int ended = 0;
    for (const qint64 pid : ProcessTable::ownProcesses()) {
        const QFileInfo dir(QStringLiteral("/proc/%1").arg(pid));
        QFile cmdline(dir.filePath() + QStringLiteral("/cmdline"));
        const QList<QByteArray> args = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll().split('\0')
                                                                         : QList<QByteArray>();
        // The engine's own browsers run the same program on Zarvo's profiles:
        // a recording or another run must not lose its window to this restart.
        if (std::any_of(args.cbegin(), args.cend(), [&](const QByteArray &a) { return a.startsWith(engineProfiles); }))
            continue;
        bool match = QFileInfo(dir.filePath() + QStringLiteral("/exe")).canonicalFilePath() == target;
        // A launcher script runs under an interpreter: its path is an argument.
        for (int i = 0; i < qMin(2, int(args.size())) && !match; ++i)
            match = !args[i].isEmpty() && QFileInfo(QString::fromLocal8Bit(args[i])).canonicalFilePath() == target;
        if (match && ::kill(pid_t(pid), SIGTERM) == 0)
            ++ended;
    }
    return ended;
}

QCoro::Task<> ChromeSession::endAndSettle(const QString &exe)
{
    endProcessesOf(exe);
    co_await sleepMs(settleMs);
}

bool ChromeSession::startDetached(const QString &exe, const QStringList &extra, QString *error)
{
    QStringList args{QStringLiteral("--user-data-dir=") + profileFolder(exe)};
    args << extra << QStringLiteral("--restore-last-session") << QStringLiteral("--no-first-run")
         << QStringLiteral("--no-default-browser-check");
    QProcess p;
    p.setProgram(exe);
    p.setArguments(args);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    if (!p.startDetached()) {
        if (error)
            *error = p.errorString();
        return false;
    }
    return true;
}

QCoro::Task<std::optional<int>> ChromeSession::restartWithDebugPort()
{
    QPointer<ChromeSession> self(this);
    const std::optional<QString> exe = _findChromeExe();
    if (!exe)
        co_return std::nullopt;
    const QString portFile = profileFolder(*exe) + QStringLiteral("/DevToolsActivePort");
    co_await endAndSettle(*exe);
    if (!self)
        co_return std::nullopt;
    // A port left by an earlier Chrome must not be taken for the new one.
    QFile::remove(portFile);
    QString error;
    if (!startDetached(*exe,
                       {QStringLiteral("--remote-debugging-port=0"), QStringLiteral("--remote-debugging-address=127.0.0.1")},
                       &error)) {
        zlog("Chrome", QStringLiteral("start failed: ") + error);
        co_return std::nullopt;
    }
    for (int waited = 0; waited <= portWaitMs; waited += pollMs) {
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly)) {
            bool ok = false;
            const int port = QString::fromUtf8(f.readLine()).trimmed().toInt(&ok);
            if (ok && port > 0 && port < 65536)
                co_return port;
        }
        co_await sleepMs(pollMs);
        if (!self)
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ChromeSession::restartWithoutPort()
{
    QPointer<ChromeSession> self(this);
    const std::optional<QString> exe = _findChromeExe();
    if (!exe)
        co_return false;
    co_await endAndSettle(*exe);
    if (!self)
        co_return false;
    QFile::remove(profileFolder(*exe) + QStringLiteral("/DevToolsActivePort"));
    co_return startDetached(*exe, {}, nullptr);
}

QCoro::Task<QString> ChromeSession::openForZarvo()
{
    QPointer<ChromeSession> self(this);
    const std::optional<QString> exe = _findChromeExe();
    if (!exe)
        co_return QStringLiteral("no-chrome");
    co_await endAndSettle(*exe);
    if (!self)
        co_return QStringLiteral("error:gone");
    QString error;
    if (!startDetached(*exe, {}, &error))
        co_return QStringLiteral("error:") + error;
    co_return QStringLiteral("ok");
}
