#include "platform/python_runtime_bootstrap.h"

#include "l10n/strings.h"
#include "platform/process_runner.h"
#include "platform/program_folder.h"
#include "platform/python_isolation.h"
#include "utils/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

namespace {

PythonRuntimeBootstrap::PackageSources sources()
{
    return PythonRuntimeBootstrap::packageSources ? PythonRuntimeBootstrap::packageSources()
                                                  : PythonRuntimeBootstrap::PackageSources{};
}

// The statuses and failures the user sees while the runtime is made; log
// lines that only reach the log stay as they are.
QString readyText(const S &s) { return s.tx("PythonRuntimeBootstrap", "Python runtime ready"); }
QString installingPackagesText(const S &s)
{
    return s.tx("PythonRuntimeBootstrap", "Installing playwright · httpx… (~20MB, please wait a moment)");
}
QString installingPipText(const S &s) { return s.tx("PythonRuntimeBootstrap", "Installing pip…"); }
QString pipFailedText(const S &s) { return s.tx("PythonRuntimeBootstrap", "pip installation failed: "); }
QString packagesFailedText(const S &s) { return s.tx("PythonRuntimeBootstrap", "Package installation failed: "); }
QString stillMissingText(const S &s)
{
    return s.tx("PythonRuntimeBootstrap", "playwright/httpx still can't be imported after installing.");
}
QString venvFailedText(const S &s) { return s.tx("PythonRuntimeBootstrap", "Couldn't create the Python runtime: "); }

// The connection time-out of a download (no byte for this long ends it).
constexpr int kConnectMs = 30'000;
// Diagnostics from a failed child are cut to this many characters.
constexpr qsizetype kErrorCap = 64 * 1024;

QString &runtimeDirOverride()
{
    static QString dir;
    return dir;
}

std::optional<PythonPins> &pinsOverride()
{
    static std::optional<PythonPins> pins;
    return pins;
}

PythonPins currentPins()
{
    return pinsOverride() ? *pinsOverride() : PythonPins::load();
}

// The folder the bootstrap's children run in: ours, never the user's working
// folder, where a file named like a module would be imported in place of it.
QString childFolder()
{
    const QString folder = QFileInfo(PythonRuntimeBootstrap::_runtimeDir()).absolutePath();
    QDir().mkpath(folder);
    return folder;
}

QString describe(const ProcessOutcome &outcome, const S &s)
{
    switch (outcome.status) {
    case ProcessOutcome::Status::Finished:
        return outcome.stderrText.trimmed();
    case ProcessOutcome::Status::FailedToStart:
        return outcome.errorText;
    case ProcessOutcome::Status::TimedOut:
        return s.tx("PythonRuntimeBootstrap", "Stopped after running past its time limit");
    case ProcessOutcome::Status::Stopped:
        return s.tx("PythonRuntimeBootstrap", "Stopped");
    }
    return {};
}

bool succeeded(const ProcessOutcome &outcome)
{
    return outcome.finished() && outcome.exitCode == 0 && !outcome.crashed;
}

// Every interpreter the bootstrap starts is isolated: these checks run
// before every script call, so a `.pth` planted in the user's site folder
// would otherwise run here, outside any sandbox, with the app's keys in reach.
QCoro::Task<ProcessOutcome> runChild(QString program, QStringList arguments, int limitMs)
{
    ProcessRequest request{.program = std::move(program),
                           .arguments = std::move(arguments),
                           .workingDirectory = childFolder(),
                           .timeoutMs = limitMs,
                           .stdoutCap = kErrorCap,
                           .stderrCap = kErrorCap};
    PythonIsolation::apply(request);
    co_return co_await ProcessRunner::instance().run(std::move(request));
}

void report(const PythonRuntimeBootstrap::LogCallback &onLog, const QString &message)
{
    if (onLog)
        onLog(message);
    zlog("PyBootstrap", message);
}

struct PipResult
{
    bool ok = false;
    QString error;
};

// pip in hash-checking mode from the configured index, with a requirements
// file built from the pins only: nothing unpinned, no user pip configuration.
QCoro::Task<PipResult> pipInstall(QString python, QStringList packages, S s)
{
    const PythonPins pins = currentPins();
    QStringList lines;
    for (const QString &package : std::as_const(packages)) {
        const QStringList pinned = pins.packages.value(package.toLower());
        if (pinned.isEmpty())
            co_return PipResult{false, s.tx("PythonRuntimeBootstrap", "Package without a pinned SHA-256: ") + package};
        lines += pinned;
    }
    QTemporaryFile requirements(QDir::tempPath() + QStringLiteral("/zarvo-requirements-XXXXXX.txt"));
    if (!requirements.open())
        co_return PipResult{false, requirements.errorString()};
    requirements.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    requirements.flush();

    const QString index = sources().index.toString();
    const QStringList arguments{QStringLiteral("-m"), QStringLiteral("pip"), QStringLiteral("install"),
                                QStringLiteral("--isolated"), QStringLiteral("--disable-pip-version-check"),
                                QStringLiteral("--no-cache-dir"), QStringLiteral("--require-hashes"),
                                QStringLiteral("--index-url"), index, QStringLiteral("-r"), requirements.fileName(),
                                QStringLiteral("--no-warn-script-location")};
    const ProcessOutcome outcome = co_await runChild(python, arguments, PythonRuntimeBootstrap::installStepMs);
    if (!succeeded(outcome))
        co_return PipResult{false, describe(outcome, s)};
    co_return PipResult{true, {}};
}

// The body of url when it answers 200 and its SHA-256 is the pinned one.
QCoro::Task<QByteArray> downloadChecked(QNetworkAccessManager &network, QUrl url, QString sha256, QString failure,
                                        S s)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kConnectMs);
    QPointer<QNetworkReply> reply = network.get(request);
    QTimer::singleShot(PythonRuntimeBootstrap::downloadMs, reply.data(), [reply] {
        if (reply)
            reply->abort();
    });
    co_await reply.data();
    if (!reply)
        throw PythonRuntimeError(failure + s.tx("PythonRuntimeBootstrap", "the download was interrupted"));
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
        throw PythonRuntimeError(reply->errorString());
    if (status != 200)
        throw PythonRuntimeError(
            s.tx("PythonRuntimeBootstrap", "Download failed (%1): HTTP %2").arg(url.toString(), QString::number(status)));
    const QByteArray body = reply->readAll();
    const QString actual = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    if (sha256.isEmpty() || actual != sha256.toLower())
        throw PythonRuntimeError(
            failure + s.tx("PythonRuntimeBootstrap", "the SHA-256 differs from the pinned one (%1)").arg(url.toString()));
    co_return body;
}

// Held while an installation runs: a QLockFile beside the runtime folder
// keeps two installations (in this process or another) from writing into it
// at once. A second caller waits for the first.
class InstallLock
{
public:
    static QCoro::Task<std::unique_ptr<QLockFile>> acquire(S s)
    {
        auto lock = std::make_unique<QLockFile>(PythonRuntimeBootstrap::_runtimeDir() + QStringLiteral(".lock"));
        // An installation may run for many minutes; only a dead holder frees the lock.
        lock->setStaleLockTime(0);
        while (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::PermissionError || lock->error() == QLockFile::UnknownError)
                throw PythonRuntimeError(s.tx("PythonRuntimeBootstrap", "Can't create the runtime's lock file: ")
                                         + lock->fileName());
            co_await QCoro::sleepFor(std::chrono::milliseconds(PythonRuntimeBootstrap::lockPollMs));
        }
        co_return lock;
    }
};

// The first failure ends the test.
QCoro::Task<bool> allImport(QString python, QStringList modules)
{
    for (const QString &module : std::as_const(modules)) {
        const bool ok = co_await PythonRuntimeBootstrap::_hasModule(python, module);
        if (!ok)
            co_return false;
    }
    co_return true;
}

} // namespace

PythonRuntimeError::PythonRuntimeError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

PythonPins PythonPins::fromJson(const QByteArray &json)
{
    PythonPins pins;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    pins.pipInstallerSha256 = root.value(QStringLiteral("pipInstallerSha256")).toString().toLower();
    const QJsonObject packages = root.value(QStringLiteral("packages")).toObject();
    for (auto it = packages.begin(); it != packages.end(); ++it) {
        QStringList lines;
        for (const QJsonValue &line : it.value().toArray()) {
            // One requirement per entry: a line break would smuggle in a pip option.
            const QString text = line.toString().trimmed();
            if (!text.isEmpty() && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
                lines.append(text);
        }
        if (!lines.isEmpty())
            pins.packages.insert(it.key().toLower(), lines);
    }
    return pins;
}

PythonPins PythonPins::load()
{
    QString path = qEnvironmentVariable("ZARVO_PYTHON_PINS");
    if (path.isEmpty())
        path = ProgramFolder::path() + QStringLiteral("/python-pins.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromJson(file.readAll());
}

QString PythonRuntimeBootstrap::_runtimeDir()
{
    if (!runtimeDirOverride().isEmpty())
        return runtimeDirOverride();
    static const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                               + QStringLiteral("/Zarvo/pyruntime");
    return dir;
}

QString PythonRuntimeBootstrap::_managedPython()
{
    return _runtimeDir() + QStringLiteral("/bin/python3");
}

void PythonRuntimeBootstrap::setRuntimeDirForTests(const QString &dir)
{
    runtimeDirOverride() = dir;
}

void PythonRuntimeBootstrap::setPinsForTests(std::optional<PythonPins> pins)
{
    pinsOverride() = std::move(pins);
}

QCoro::Task<bool> PythonRuntimeBootstrap::_hasModule(QString python, QString module)
{
    const QStringList arguments{QStringLiteral("-c"), QStringLiteral("import ") + module};
    const ProcessOutcome outcome = co_await runChild(python, arguments, importTestMs);
    co_return succeeded(outcome);
}

QCoro::Task<bool> PythonRuntimeBootstrap::_hasDeps(QString python)
{
    // With no modules to import, a ready interpreter is one that starts.
    const QString modules = engineModules.isEmpty() ? QStringLiteral("sys") : engineModules.join(QStringLiteral(", "));
    co_return co_await _hasModule(std::move(python), modules);
}

bool PythonRuntimeBootstrap::_systemChromeExists()
{
    for (const QString &path : std::as_const(chromePaths))
        if (QFileInfo(path).isExecutable())
            return true;
    return false;
}

QCoro::Task<std::optional<QString>> PythonRuntimeBootstrap::resolveReadyPython()
{
    QStringList candidates;
    const QString managed = _managedPython();
    if (QFileInfo::exists(managed))
        candidates.append(managed);
    if (!systemPython.isEmpty())
        candidates.append(systemPython);
    for (const QString &python : std::as_const(candidates)) {
        const bool ready = co_await _hasDeps(python);
        if (ready)
            co_return python;
    }
    co_return std::nullopt;
}

QCoro::Task<QString> PythonRuntimeBootstrap::ensureRuntime(LogCallback onLog, S s)
{
    std::optional<QString> ready = co_await resolveReadyPython();
    if (!ready) {
        QDir().mkpath(QFileInfo(_runtimeDir()).absolutePath());
        const std::unique_ptr<QLockFile> lock = co_await InstallLock::acquire(s);
        // Another caller may have finished an installation while this one waited.
        ready = co_await resolveReadyPython();
        if (!ready)
            co_return co_await _install(std::move(onLog), s);
    }
    zlog("PyBootstrap", QStringLiteral("기존 Python 런타임 사용: ") + *ready);
    co_return *ready;
}

QCoro::Task<QString> PythonRuntimeBootstrap::_install(LogCallback onLog, S s)
{
    const QString dir = _runtimeDir();
    const QString python = _managedPython();
    QDir().mkpath(dir);

    if (!QFileInfo::exists(python))
        co_await _makeVenv(s);

    const bool hasPip = co_await _hasModule(python, QStringLiteral("pip"));
    if (!hasPip)
        co_await _installPip(python, onLog, s);

    if (!engineModules.isEmpty()) {
        report(onLog, installingPackagesText(s));
        const PipResult packages = co_await pipInstall(python, engineModules, s);
        if (!packages.ok)
            throw PythonRuntimeError(packagesFailedText(s) + packages.error);
    }

    // Playwright's own browser download cannot be checked against a pin, so
    // it is not run; without a system Chrome the scripts report it.
    if (!_systemChromeExists())
        zlog("PyBootstrap", QStringLiteral("Chrome 미발견: Playwright Chromium 은 설치하지 않습니다"));

    const bool ok = co_await _hasDeps(python);
    if (!ok)
        throw PythonRuntimeError(stillMissingText(s));
    report(onLog, readyText(s));
    co_return python;
}

QCoro::Task<> PythonRuntimeBootstrap::_makeVenv(S s)
{
    // Debian's interpreter makes the environment, with its own pip; nothing
    // is downloaded for it. The environment sees Debian's system packages:
    // what the agent's scripts import (openpyxl, python-docx, the AT-SPI
    // bindings) comes from apt, checked by Debian's archive signatures, so
    // pip has nothing to fetch for them and the pinned list stays short. A
    // pinned package pip installs still takes precedence inside the venv.
    const QString dir = _runtimeDir();
    zlog("PyBootstrap", QStringLiteral("venv 생성: ") + dir);
    const QStringList arguments{QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--system-site-packages"),
                                dir};
    const ProcessOutcome made = co_await runChild(systemPython, arguments, installStepMs);
    if (!succeeded(made))
        throw PythonRuntimeError(venvFailedText(s) + describe(made, s));
}

QCoro::Task<QString> PythonRuntimeBootstrap::ensureScriptRuntime(S s)
{
    std::optional<QString> ready = co_await resolveReadyPython();
    if (ready)
        co_return *ready;
    const QString python = _managedPython();
    if (!QFileInfo::exists(python)) {
        QDir().mkpath(QFileInfo(_runtimeDir()).absolutePath());
        const std::unique_ptr<QLockFile> lock = co_await InstallLock::acquire(s);
        // Another caller may have made it while this one waited.
        if (!QFileInfo::exists(python))
            co_await _makeVenv(s);
    }
    co_return python;
}

QCoro::Task<> PythonRuntimeBootstrap::_installPip(QString python, LogCallback onLog, S s)
{
    report(onLog, installingPipText(s));
    const QString sha256 = currentPins().pipInstallerSha256;
    if (sha256.isEmpty())
        throw PythonRuntimeError(pipFailedText(s) + s.tx("PythonRuntimeBootstrap", "the pip installer has no SHA-256 set"));
    QNetworkAccessManager network;
    const QByteArray installer =
        co_await downloadChecked(network, sources().pipInstaller, sha256, pipFailedText(s), s);

    // Only the checked bytes reach the disk, and only they run.
    const QString path = _runtimeDir() + QStringLiteral("/get-pip.py");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(installer) != installer.size() || !file.commit())
        throw PythonRuntimeError(pipFailedText(s) + file.errorString());
    const QStringList arguments{path, QStringLiteral("--no-warn-script-location")};
    const ProcessOutcome outcome = co_await runChild(python, arguments, installStepMs);
    if (!succeeded(outcome))
        throw PythonRuntimeError(pipFailedText(s) + describe(outcome, s));
}

QCoro::Task<bool> PythonRuntimeBootstrap::ensurePackages(QStringList packages, QStringList importNames)
{
    const QString python = co_await ensureScriptRuntime();
    const QStringList modules = importNames.isEmpty() ? packages : importNames;

    const bool present = co_await allImport(python, modules);
    if (present)
        co_return true;

    // Only the log sees these failures.
    const PipResult result = co_await pipInstall(python, packages, S::of(true));
    if (!result.ok) {
        // pip's own output can name index addresses and local paths: the log
        // keeps what failed and how much pip said, not what it said.
        zlog("PyBootstrap", QStringLiteral("package install failed: %1 package(s), pip error of %2 chars")
                                .arg(packages.size())
                                .arg(result.error.size()));
        co_return false;
    }
    co_return co_await allImport(python, modules);
}
