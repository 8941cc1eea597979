/*
 * Runs a Python browser-engine script as a child process and reports its work as ComputerUseStatus
 * values. runJob() drives it all: it finds or installs Python, registers the secrets for masking,
 * lets engineRequest() describe the process, wraps that in the sandbox where one can start, writes
 * the job to standard input and feeds the output to an EngineLineReader until the process ends.
 * Each run has an ActiveRun in _active, through which cancel() and the destructor reach its
 * process group. The client may be destroyed while runJob() waits, so a QPointer is tested after
 * each wait before members are used.
 */
#include "services/browser/local_engine_client.h"

#include "platform/command_sandbox.h"
#include "platform/process_runner.h"
#include "platform/python_isolation.h"
#include "platform/repository_guard.h"
#include "platform/python_runtime_bootstrap.h"
#include "services/ai/zarvo_api_client.h"
#include "utils/log.h"
#include "utils/log_text.h"
#include "utils/redaction.h"
#include "utils/working_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>
#include <QUrl>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Ends when the child has finished or could not start.
class EngineProcess : public QProcess
{
    Q_OBJECT
public:
    using QProcess::QProcess;
    // Set once by end(). runJob() reads it before waiting, because a start that fails at once has
    // already emitted over() by then.
    bool ended = false;
    // Filled only when the process could not start; empty means that it ran, however it ended.
    QString failure;

    // Must be called before start(), or an early failure would go unnoticed. QProcess sends no
    // finished() after FailedToStart, so that error has to end the wait itself; other errors do
    // not end it here.
    void watch()
    {
        connect(this, &QProcess::finished, this, [this] { end(); });
        connect(this, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) {
                failure = errorString();
                end();
            }
        });
    }
    void end()
    {
        // Keeps over() to one emission even if both signals arrive.
        if (ended)
            return;
        ended = true;
        emit over();
    }
Q_SIGNALS:
    void over();
};

ComputerUseStatus status(const QString &state, const std::optional<QString> &error = std::nullopt)
{
    return ComputerUseStatus::make(state, error);
}

// The app's own data folder the engine script keeps its profiles in
// (<XDG data home>/Zarvo), made when missing.
QString engineFolder(const QString &name)
{
    // An empty result means the folder cannot be had; callers then leave it out of what the engine
    // may write.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    const QString folder = base + QStringLiteral("/Zarvo/") + name;
    if (!QDir().mkpath(folder))
        return {};
    // Set on every call, so a folder that already existed with wider rights is narrowed to its
    // owner too.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

// A job's peer on this machine's loopback, from its address; none for
// another machine.
std::optional<LoopbackPort> loopbackPeer(const QUrl &url)
{
    const QString host = url.host();
    // A port in the address wins; otherwise the scheme decides: 443 for https, 80 for the rest.
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    if (port <= 0 || port > 65535)
        return std::nullopt;
    // QHostAddress reads numeric addresses only, so the name localhost needs its own branch. Any
    // other name gives a null address below and therefore no peer.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return LoopbackPort{QStringLiteral("127.0.0.1"), quint16(port)};
    const QHostAddress address(host);
    if (address.isNull() || !address.isLoopback())
        return std::nullopt;
    return LoopbackPort{address.toString(), quint16(port)};
}

// Whether a run wants a window on the display: a recording, which the user
// works in, on a machine that has one and was not told to hide it.
bool recordsOnDisplay(const QJsonObject &job)
{
    // A job with a chrome_debug_port works in a Chrome that is already open, so it needs no window
    // of its own.
    return job.value(QStringLiteral("mode")).toString() == QLatin1String("record")
           && !job.contains(QStringLiteral("chrome_debug_port")) && qEnvironmentVariable("ZARVO_BROWSER_HEADLESS") != QLatin1String("1")
           && (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"));
}

} // namespace

LocalEngineClient::LocalEngineClient(bool hybrid, QString fileName, QObject *parent)
    : QObject(parent)
    , _hybrid(hybrid)
    , _fileName(std::move(fileName))
{
}

S LocalEngineClient::s() const
{
    return S::of(!korean || korean());
}

LocalEngineClient::~LocalEngineClient()
{
    // Kills at once, without the grace that killGroup() gives. The cancelled mark lets a waiting
    // runJob() see the stop through its own shared copy of the run.
    for (const auto &run : _active) {
        run->cancelled = true;
        if (run->pgid > 0)
            ::kill(-pid_t(run->pgid), SIGKILL);
    }
}

QString LocalEngineClient::_scriptPath() const
{
    const QString dir = LocalEngineSetup::scriptDir.isEmpty()
        ? QCoreApplication::applicationDirPath() + QStringLiteral("/scripts")
        : LocalEngineSetup::scriptDir;
    return QDir(dir).filePath(_fileName);
}

QCoro::Task<bool> LocalEngineClient::isAvailable() const
{
    co_return QFileInfo(_scriptPath()).isFile();
}

int LocalEngineClient::runningProcesses() const
{
    // Counts runs whose process exists; one that is still preparing Python is not among them.
    int n = 0;
    for (const auto &run : _active)
        if (run->process)
            ++n;
    return n;
}

// A run that has no process group yet is stopped by its mark alone: runJob() tests it before
// launching, and the started handler tests it again.
void LocalEngineClient::cancel()
{
    _cancelled = true;
    for (const auto &run : _active) {
        run->cancelled = true;
        killGroup(run);
    }
}

void LocalEngineClient::killGroup(const std::shared_ptr<ActiveRun> &run)
{
    // The test matters: kill() with 0 would signal the app's own process group. A negative number
    // addresses the whole group.
    if (run->pgid <= 0)
        return;
    const pid_t group = pid_t(run->pgid);
    ::kill(-group, SIGTERM);
    // Children of the engine (a browser, say) may ignore the polite ask.
    QTimer::singleShot(LocalEngineSetup::killGraceMs, [group] { ::kill(-group, SIGKILL); });
}

// Writes the object by hand because QJsonObject sorts its keys, while here they keep the order of
// the list. Undefined values are left out, and so is their comma.
QByteArray LocalEngineClient::orderedJson(const QList<QPair<QString, QJsonValue>> &keys)
{
    QByteArray out("{");
    bool first = true;
    for (const auto &[key, value] : keys) {
        if (value.isUndefined())
            continue;
        if (!first)
            out += ',';
        first = false;
        QJsonArray pair{key, value};
        const QByteArray text = QJsonDocument(pair).toJson(QJsonDocument::Compact);
        // "[\"key\",value]" -> "\"key\":value"
        const QByteArray keyText = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        // Qt does the escaping inside a two-element array, then the value is cut out. For key a
        // and value 1 the text is ["a",1] and keyText is "a" with its quotes, three characters;
        // skipping those plus the bracket and the comma leaves 1], and the last character goes.
        out += keyText + ':' + text.mid(keyText.size() + 2).chopped(1);
    }
    out += '}';
    return out;
}

QJsonObject LocalEngineClient::mapObject(const QMap<QString, QString> &map)
{
    QJsonObject o;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

QString LocalEngineClient::proxyUrl()
{
    QString base = ZarvoApiClient::instance().baseUrl().toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// Describes the process without starting it. The job is parsed again because its fields decide
// what the sandbox opens: mode, proxy_url and chrome_debug_port.
ProcessRequest LocalEngineClient::engineRequest(const QString &python, const QString &script, const QByteArray &job,
                                                bool confined)
{
    const QJsonObject o = QJsonDocument::fromJson(job).object();
    ProcessRequest request{.program = python,
                           .arguments = PythonIsolation::options() << script,
                           .workingDirectory = QFileInfo(script).absolutePath(),
                           .inheritEnvironment = false};
    // Outside the sandbox the engine keeps the desktop as before (its card
    // is the run log's line that says it runs there).
    const bool display = !confined || recordsOnDisplay(o);
    for (const auto &[name, value] : PythonIsolation::environment(!confined))
        request.environment.append({name, value});
    // The two X11 variables are passed on only to a confined run that gets a window, and only when
    // they are set.
    if (confined && display) {
        for (const char *name : {"DISPLAY", "XAUTHORITY"}) {
            if (qEnvironmentVariableIsSet(name))
                request.environment.append({QString::fromLatin1(name), qEnvironmentVariable(name)});
        }
    }
    if (qEnvironmentVariableIsSet("ZARVO_BROWSER_HEADLESS"))
        request.environment.append({QStringLiteral("ZARVO_BROWSER_HEADLESS"), qEnvironmentVariable("ZARVO_BROWSER_HEADLESS")});
    // What follows lists what the sandbox lets through (files, display, loopback ports), which
    // means nothing to a run outside it.
    if (!confined)
        return request;

    request.displayAccess = display;
    request.readable = {script};
    const bool ownBrowser = !o.contains(QStringLiteral("chrome_debug_port"));
    // Its own browser's profiles; a recording also waits for its stop file.
    if (ownBrowser) {
        const QString profiles = engineFolder(QStringLiteral("browser-profiles"));
        if (!profiles.isEmpty())
            request.ownWritable.append(profiles);
        // What the user downloads in it lands where downloads go, when that
        // folder is one a command could be let write.
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        const WorkingFolder::Check check = WorkingFolder::check(downloads, QDir::homePath());
        // One holding more than the search for repositories sees stays
        // read-only: a hook the engine left past it would run outside.
        if (!downloads.isEmpty() && check.verdict == WorkingFolder::Verdict::writable && !check.toMake) {
            if (RepositoryGuard::checkable(check.path))
                request.writable.append(check.path);
            else
                zlog("HybridCUA", QStringLiteral("the download folder holds more than can be checked for repositories: "
                                                 "the engine only reads it"));
        }
    }
    // Stands outside the block above because a recording in the user's own Chrome needs this
    // folder too.
    if (o.value(QStringLiteral("mode")).toString() == QLatin1String("record")) {
        const QString signal = engineFolder(QStringLiteral("2fa"));
        if (!signal.isEmpty())
            request.ownWritable.append(signal);
    }
    // On this machine's loopback: the back-end when it is there, the
    // user's Chrome when the job works in it, nothing else.
    if (const std::optional<LoopbackPort> backend = loopbackPeer(QUrl(o.value(QStringLiteral("proxy_url")).toString())))
        request.loopback.append(*backend);
    // A missing port reads as 0 and is dropped by the range check, which also keeps the value
    // within quint16.
    const int chrome = o.value(QStringLiteral("chrome_debug_port")).toInt();
    if (chrome > 0 && chrome < 65536)
        request.loopback.append(LoopbackPort{QStringLiteral("127.0.0.1"), quint16(chrome)});
    for (const quint16 port : std::as_const(LocalEngineSetup::alsoReachable))
        request.loopback.append(LoopbackPort{QStringLiteral("127.0.0.1"), port});
    return request;
}

// Ends in one of four states: "stopped" after a cancel, "error" when the engine could not be run,
// "failed" when it reported an error or exited badly without output, and "finished". recipeOut is
// written after the process has ended, so it must stay valid for the whole run; early returns
// leave it untouched.
QCoro::Task<ComputerUseStatus> LocalEngineClient::runJob(QByteArray job, Progress onProgress,
                                                         std::shared_ptr<ComputerUsePollCancelToken> cancelToken,
                                                         Secrets secrets, std::optional<QJsonObject> *recipeOut)
{
    QPointer<LocalEngineClient> self(this);
    // The texts are taken now because s() reads a member, and the client may be gone after the
    // first wait.
    const S lang = s();
    const Texts t = texts(lang);
    // Shared, so that this coroutine and the process handlers can still read the run after the
    // client has been destroyed.
    auto active = std::make_shared<ActiveRun>();
    _active << active;
    auto reader = std::make_shared<EngineLineReader>(_hybrid, lang);
    // Each report carries the full lists so far, not just what is new, so a receiver can replace
    // what it shows.
    const auto emitRunning = [reader, onProgress] {
        if (!onProgress)
            return;
        ComputerUseStatus s = status(QStringLiteral("running"));
        s.steps = reader->state().steps;
        s.logs = reader->state().logs;
        onProgress(s);
    };
    const auto withLists = [reader](ComputerUseStatus s) {
        s.steps = reader->state().steps;
        s.logs = reader->state().logs;
        return s;
    };
    // Every return made while the client lives goes through here, or the run would stay in _active
    // and be counted as still going. The returns after a failed self test skip it, as the list is
    // gone with the client.
    const auto finish = [self, active](ComputerUseStatus s) {
        if (self)
            self->_active.removeAll(active);
        return s;
    };
    // Either mark is enough: the run's own, set by cancel() or the destructor, or the token the
    // caller holds.
    const auto isCancelled = [active, cancelToken] { return active->cancelled || (cancelToken && cancelToken->cancelled); };

    emitRunning();
    QString python;
    try {
        std::optional<QString> ready = LocalEngineSetup::readyPython
            ? co_await LocalEngineSetup::readyPython()
            : co_await PythonRuntimeBootstrap::resolveReadyPython();
        if (!self)
            co_return status(QStringLiteral("stopped"), lang.tx("LocalEngineClient", "Cancelled by user"));
        // With no ready Python the runtime is installed first, and each of its log lines goes out
        // as progress, so the user sees why the engine has not started.
        if (ready) {
            python = *ready;
        } else {
            reader->state().logs << t.installLine;
            emitRunning();
            auto onLog = [reader, emitRunning](const QString &m) {
                reader->state().logs << QStringLiteral("🔧 ") + m;
                emitRunning();
            };
            python = LocalEngineSetup::installRuntime ? co_await LocalEngineSetup::installRuntime(onLog)
                                                      : co_await PythonRuntimeBootstrap::ensureRuntime(onLog, lang);
            if (!self)
                co_return status(QStringLiteral("stopped"), lang.tx("LocalEngineClient", "Cancelled by user"));
        }
    } catch (const std::exception &e) {
        // A failure in looking for Python or in installing it ends the run as a value, with the
        // log lines gathered so far.
        co_return finish(withLists(status(QStringLiteral("error"), lang.tx("LocalEngineClient", "Couldn't prepare the Python runtime: ")
                                                                + QString::fromUtf8(e.what()) + t.bootstrapTail)));
    }
    // A cancel during the preparation had no process group to signal, so it takes effect here,
    // before anything is launched.
    if (isCancelled())
        co_return finish(status(QStringLiteral("stopped"), lang.tx("LocalEngineClient", "Cancelled by user")));

    // The job's secrets are masked in every engine line that reaches the log.
    const QMap<QString, QString> held = secrets.value_or(QMap<QString, QString>());
    for (const QString &value : held)
        Redaction::addSecret(value);
    // Undoes the registration above, so it must run on each way out from here on: once where the
    // client is gone and once after the loop. A new return in between has to call it too.
    const auto release = [held] {
        for (const QString &value : held)
            Redaction::removeSecret(value);
    };

    const QString script = _scriptPath();
    const CommandSandbox *sandbox = LocalEngineSetup::sandbox ? LocalEngineSetup::sandbox() : &CommandSandbox::system();
    // A hook that gives null runs the engine unconfined without the warning below, which is meant
    // for a sandbox that exists but cannot start.
    const bool confined = sandbox && sandbox->available();
    if (sandbox && !confined) {
        // As a command's card says it: the engine runs all the same, as the
        // confined commands do where bubblewrap cannot start, and says so.
        zlog(t.logTag, QStringLiteral("the engine runs outside the sandbox: bwrap cannot start here"));
        reader->state().logs << lang.tx("LocalEngineClient",
                                        "⚠️ The browser engine runs without the sandbox on this computer: it can reach "
                                        "every file you can, Zarvo's keys included.");
        emitRunning();
    }
    const ProcessRequest plain = engineRequest(python, script, job, confined);
    if (confined && plain.displayAccess) {
        zlog(t.logTag, QStringLiteral("the recording browser gets the display"));
        reader->state().logs << lang.tx("LocalEngineClient",
                                        "🖥 The recording browser shows its window on this screen, where it can see "
                                        "the screen like any window; the rest of the desktop stays out of its reach.");
        emitRunning();
    }
    if (confined && !sandbox->hasNetwork()) {
        reader->state().logs << lang.tx("LocalEngineClient", "🌐 Network: none — %1")
                                    .arg(lang.tx("SandboxNetwork", sandbox->networkProblem().toUtf8().constData()));
        emitRunning();
    }

    // Declared outside the loop because they are judged after it; each attempt overwrites the
    // first two.
    QString failure;
    int exitCode = 0;
    QString note;
    for (int attempt = 1;; ++attempt) {
        // plain stays the same for all attempts and is wrapped anew for each. The companion may be
        // null, hence the tests before each use.
        const ProcessRequest request = confined ? sandbox->wrap(plain) : plain;
        const std::shared_ptr<ProcessCompanion> companion = request.companion;
        auto *proc = new EngineProcess(this);
        proc->watch();
        proc->setProgram(request.program);
        // Isolated like every Python the app starts: a `.pth` planted in the
        // user's site folder never runs beside the job's saved logins.
        proc->setArguments(request.arguments);
        proc->setWorkingDirectory(request.workingDirectory);
        // Starts empty, so the child sees just this list and not the app's own environment. Names
        // to unset are removed last and win over an entry of the same name.
        QProcessEnvironment env;
        for (const auto &[name, value] : request.environment)
            env.insert(name, value);
        for (const QString &name : request.unsetEnvironment)
            env.remove(name);
        proc->setProcessEnvironment(env);
        // Its own process group, so that a stop reaches the engine's children
        // too; in the sandbox, the group is bwrap's, and its end ends all inside.
        proc->setChildProcessModifier([raw = companion.get()] {
            ::setsid();
            // Runs in the forked child before the program is loaded, so prepareChild() must keep
            // to what is allowed between fork and exec. The raw pointer stays valid because the
            // coroutine holds the companion.
            if (raw)
                raw->prepareChild();
        });

        // The decoders keep state: a character whose UTF-8 bytes are split over two reads is
        // completed by the next one. Each stream needs its own, and each attempt begins with fresh
        // ones.
        auto outDecoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
        auto errDecoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
        auto errKept = std::make_shared<QString>();
        auto anyOutput = std::make_shared<bool>(false);
        const char *tag = t.logTag;
        connect(proc, &QProcess::readyReadStandardOutput, proc, [proc, reader, outDecoder, emitRunning, anyOutput] {
            const QString chunk = (*outDecoder)(proc->readAllStandardOutput());
            // Remembered for the retry test below: an engine that has printed something has begun
            // its work.
            if (!chunk.isEmpty())
                *anyOutput = true;
            reader->feed(chunk, emitRunning);
        });
        connect(proc, &QProcess::readyReadStandardError, proc, [proc, errDecoder, errKept, tag] {
            const QString chunk = (*errDecoder)(proc->readAllStandardError());
            // Bounds what is kept: text is added while fewer than 4096 characters are held, and at
            // most 4096 at a time, so it ends at 8191 or less. It serves the sandbox's failure
            // test.
            if (errKept->size() < 4096)
                errKept->append(chunk.left(4096));
            if (!chunk.trimmed().isEmpty())
                zlog(tag, QStringLiteral("stderr: ") + LogText::summary(chunk));
        });
        connect(proc, &QProcess::started, proc, [proc, active, job, companion] {
            // setsid() made the child the leader of its own group, so its process id is also the
            // group id that killGroup() needs.
            active->pgid = proc->processId();
            if (companion)
                companion->started(active->pgid);
            if (active->cancelled) {
                // Stopped while starting: the group exists only now.
                ::kill(-pid_t(active->pgid), SIGKILL);
                return;
            }
            // The job goes in through standard input, not as an argument, which other processes
            // could list. The line feed completes the line, and closing the channel gives the
            // script its end of input.
            proc->write(job);
            proc->write("\n");
            proc->closeWriteChannel();
        });
        active->process = proc;
        proc->start(QIODevice::ReadWrite);
        // A start that failed inside start() has already sent over(); waiting for it now would not
        // end.
        if (!proc->ended)
            co_await qCoro(proc, &EngineProcess::over);
        if (companion) {
            companion->finished();
            note = companion->note();
        }
        // proc is a child of the client and was deleted with it, so nothing of proc may be read on
        // this path. The secrets still have to be released, as their register does not belong to
        // the client.
        if (!self) {
            release();
            co_return status(QStringLiteral("stopped"), lang.tx("LocalEngineClient", "Cancelled by user"));
        }
        // What arrived with the end.
        const QString tail = (*outDecoder)(proc->readAllStandardOutput());
        if (!tail.isEmpty()) {
            *anyOutput = true;
            reader->feed(tail, emitRunning);
        }
        failure = proc->failure;
        // The code of a crash is negated, so 9 becomes -9 and cannot be mistaken for a normal exit
        // with 9.
        exitCode = proc->exitStatus() == QProcess::CrashExit ? -proc->exitCode() : proc->exitCode();
        // From here on cancel() finds no group to signal; a number left behind could later belong
        // to another process. deleteLater() is needed because this coroutine may have been resumed
        // from within proc's own signal.
        active->process = nullptr;
        active->pgid = 0;
        proc->deleteLater();
        // A sandbox that failed to set itself up ran nothing of the engine:
        // it is started again, a bounded number of times.
        ProcessOutcome outcome;
        outcome.status = failure.isEmpty() ? ProcessOutcome::Status::Finished : ProcessOutcome::Status::FailedToStart;
        outcome.exitCode = exitCode;
        outcome.stderrText = *errKept;
        // Started again only if the engine printed nothing, nobody cancelled and the sandbox
        // recognises its own failure; otherwise a second start could repeat actions already done.
        // Attempts count from 1, so a limit of 3 means three starts in all.
        if (confined && !*anyOutput && !isCancelled() && attempt < ProcessRunner::kSandboxAttempts
            && sandbox->failedBeforeCommand(outcome))
            continue;
        break;
    }
    // Comes after the last output has been read, so late lines were still masked.
    release();
    if (!note.isEmpty()) {
        // Takes what follows the first dash: "blocked — no route" gives "no route".
        const QString why = note.section(QStringLiteral(" — "), 1);
        reader->state().logs << lang.tx("LocalEngineClient", "🌐 Network: none — %1")
                                    .arg(lang.tx("SandboxNetwork", why.toUtf8().constData()));
    }
    // Written before the outcome is judged, so a cancelled or failed run also hands over a recipe
    // it had already sent.
    if (recipeOut)
        *recipeOut = reader->state().recipe;

    // Tested first, because a killed engine also leaves a bad exit code and would otherwise read
    // as failed.
    if (isCancelled())
        co_return finish(status(QStringLiteral("stopped"), lang.tx("LocalEngineClient", "Cancelled by user")));
    if (!failure.isEmpty()) {
        zlog(t.logTag, QStringLiteral("run error: ") + failure);
        co_return finish(withLists(status(QStringLiteral("error"), failure)));
    }
    const EngineRunState &st = reader->state();
    if (!st.error.isEmpty())
        co_return finish(withLists(status(QStringLiteral("failed"), st.error)));
    // A bad exit code alone does not fail a run that delivered its output: code 1 with output goes
    // on to "finished", code 1 without it ends here.
    if (exitCode != 0 && st.output.isEmpty())
        co_return finish(withLists(status(QStringLiteral("failed"), t.exitCode + QString::number(exitCode))));
    ComputerUseStatus done = withLists(status(QStringLiteral("finished")));
    done.output = st.output;
    done.isSuccess = true;
    co_return finish(done);
}

#include "local_engine_client.moc"
