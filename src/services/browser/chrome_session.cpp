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
    return int(endProcesses(exe).size());
}

QList<qint64> ChromeSession::endProcesses(const QString &exe)
{
    const QString target = QFileInfo(exe).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QByteArray engineProfiles = QByteArrayLiteral("--user-data-dir=") + engineProfileRoot().toLocal8Bit();
    QList<qint64> ended;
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
            ended << pid;
    }
    // A Chrome started a moment ago may not show its program yet: its
    // launcher (a shell script, or env finding the interpreter) still runs
    // under another name. Missed, it went on beside the next run's Chrome on
    // the same profile, and one of the two handed its window to the other,
    // taking the run's debugging port or the user's restored window with it.
    for (qsizetype i = _started.size() - 1; i >= 0; --i) {
        const Started started = _started.at(i);
        if (!processAlive(started.pid) || startTimeOf(started.pid) != started.startTime) {
            _started.removeAt(i);
            continue;
        }
        if (!ended.contains(started.pid) && ::kill(pid_t(started.pid), SIGTERM) == 0)
            ended << started.pid;
    }
    return ended;
}

QByteArray ChromeSession::startTimeOf(qint64 pid)
{
    // Field 22 of /proc/<pid>/stat, counted after the command name, which
    // may itself hold spaces and parentheses.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

bool ChromeSession::processAlive(qint64 pid)
{
    // A process that has exited but is not reaped yet (a zombie) holds
    // nothing any more: its profile lock and port are gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) != "Z";
}

QCoro::Task<> ChromeSession::endAndSettle(const QString &exe)
{
    // Waits for the ended Chrome to be gone, at most settleMs: a new Chrome
    // started while the old one still holds the profile hands its window to
    // it and exits. With no Chrome running there is nothing to wait for; a
    // fixed pause here cost every run with the user's Chrome 1.4 s.
    QPointer<ChromeSession> self(this);
    const QList<qint64> ended = endProcesses(exe);
    for (int waited = 0; waited < settleMs; waited += pollMs) {
        if (std::none_of(ended.cbegin(), ended.cend(), processAlive))
            co_return;
        co_await sleepMs(std::min(pollMs, settleMs - waited));
        if (!self)
            co_return;
    }
}

bool ChromeSession::startDetached(const QString &exe, const QStringList &extra, QString *error, qint64 *pid)
{
    QStringList args{QStringLiteral("--user-data-dir=") + profileFolder(exe)};
    args << extra << QStringLiteral("--restore-last-session") << QStringLiteral("--no-first-run")
         << QStringLiteral("--no-default-browser-check");
    QProcess p;
    p.setProgram(exe);
    p.setArguments(args);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    qint64 started = 0;
    if (!p.startDetached(&started)) {
        if (error)
            *error = p.errorString();
        return false;
    }
    if (started > 0)
        _started.append({started, startTimeOf(started)});
    if (pid)
        *pid = started;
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
    qint64 pid = 0;
    if (!startDetached(*exe,
                       {QStringLiteral("--remote-debugging-port=0"), QStringLiteral("--remote-debugging-address=127.0.0.1")},
                       &error, &pid)) {
        zlog("Chrome", QStringLiteral("start failed: ") + error);
        co_return std::nullopt;
    }
    const auto readPort = [&portFile]() -> std::optional<int> {
        QFile f(portFile);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        bool ok = false;
        const int port = QString::fromUtf8(f.readLine()).trimmed().toInt(&ok);
        return ok && port > 0 && port < 65536 ? std::optional<int>(port) : std::nullopt;
    };
    for (int waited = 0; waited <= portWaitMs; waited += pollMs) {
        if (const std::optional<int> port = readPort())
            co_return port;
        // A Chrome that has exited writes no port: one that refused to start
        // (as root with its sandbox on, without a display) or that handed the
        // window to a Chrome still running. Waiting out the whole time held
        // the run 15 s before its first page.
        if (pid > 0 && !processAlive(pid)) {
            zlog("Chrome", QStringLiteral("exited before opening a debugging port"));
            co_return readPort();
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
