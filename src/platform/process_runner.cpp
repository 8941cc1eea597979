#include "platform/process_runner.h"

#include "platform/command_sandbox.h"
#include "platform/process_table.h"

#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>
#include <memory>
#include <utility>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Keeps at most `cap` characters in `kept`, never ending on half a surrogate pair.
void keep(QString &kept, const QString &more, qsizetype cap)
{
    if (kept.size() >= cap)
        return;
    qsizetype room = cap - kept.size();
    if (more.size() <= room) {
        kept.append(more);
        return;
    }
    if (room > 0 && more.at(room - 1).isHighSurrogate())
        --room;
    kept.append(QStringView(more).left(room));
}

// What a decoder still holds at the end of its stream: half a character
// becomes a replacement character. One more plain byte pushes it out (Qt's
// decoder then answers the replacement alone); the byte itself is dropped.
QString flush(QStringDecoder &decoder)
{
    QString rest = decoder(QByteArrayView("\n", 1));
    if (rest.endsWith(QLatin1Char('\n')))
        rest.chop(1);
    return rest;
}

// The child's environment: the request's on top of the app's own, or the
// request's alone when it inherits nothing.
QProcessEnvironment environmentFor(const ProcessRequest &request)
{
    QProcessEnvironment env = request.inheritEnvironment ? QProcessEnvironment::systemEnvironment() : QProcessEnvironment();
    for (const auto &[name, value] : std::as_const(request.environment))
        env.insert(name, value);
    for (const QString &name : std::as_const(request.unsetEnvironment))
        env.remove(name);
    return env;
}

// Set only when the request changes anything; otherwise the child inherits
// the app's environment as it is.
void applyEnvironment(QProcess &process, const ProcessRequest &request)
{
    if (request.inheritEnvironment && request.environment.isEmpty() && request.unsetEnvironment.isEmpty())
        return;
    QProcessEnvironment env = environmentFor(request);
    // An empty environment would read as "inherit" to QProcess.
    if (env.isEmpty())
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    process.setProcessEnvironment(env);
}

// The child's environment in the form execve takes.
QList<QByteArray> environmentOf(const ProcessRequest &request)
{
    QList<QByteArray> out;
    for (const QString &entry : environmentFor(request).toStringList())
        out.append(entry.toLocal8Bit());
    return out;
}

// Starts the request's program as a grandchild no one waits for, the leader
// of a session of its own, with no input or output; its pid, or 0 with the
// reason in error. QProcess::startDetached would do the same but runs no
// child-process modifier here, so neither the new session nor a companion's
// descriptors would reach the program.
qint64 spawnDetached(const ProcessRequest &request, QString *error)
{
    // Everything the children need is made before the fork: after it they
    // make async-signal-safe calls only.
    QList<QByteArray> words{QFile::encodeName(request.program)};
    for (const QString &a : request.arguments)
        words.append(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    QList<QByteArray> environment = environmentOf(request);
    std::vector<char *> envp;
    for (QByteArray &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(request.workingDirectory);
    const ProcessCompanion *companion = request.companion.get();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (error)
            *error = QStringLiteral("cannot start %1: %2").arg(request.program, QString::fromLocal8Bit(::strerror(errno)));
        return 0;
    }
    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::setsid();
            if (companion)
                companion->prepareChild();
            for (int fd = 0; fd < 3 && nullFd >= 0; ++fd)
                ::dup2(nullFd, fd);
            int failure = 0;
            if (!folder.isEmpty() && ::chdir(folder.constData()) != 0)
                failure = errno;
            else {
                ::execve(argv[0], argv.data(), envp.data());
                failure = errno;
            }
            (void)!::write(report[1], &failure, sizeof failure);
            ::_exit(127);
        }
        (void)!::write(report[1], &grandchild, sizeof grandchild);
        ::_exit(grandchild > 0 ? 0 : 1);
    }
    ::close(report[1]);
    if (nullFd >= 0)
        ::close(nullFd);
    if (child < 0) {
        ::close(report[0]);
        if (error)
            *error = QStringLiteral("cannot start %1: %2").arg(request.program, QString::fromLocal8Bit(::strerror(errno)));
        return 0;
    }
    ::waitpid(child, nullptr, 0);
    // The grandchild's pid, then its errno only when exec failed: the pipe
    // closes by itself when the program runs.
    pid_t started = 0;
    int failure = 0;
    const bool named = ::read(report[0], &started, sizeof started) == ssize_t(sizeof started) && started > 0;
    const bool failed = ::read(report[0], &failure, sizeof failure) == ssize_t(sizeof failure);
    ::close(report[0]);
    if (!named || failed) {
        if (error)
            *error = QStringLiteral("cannot start %1%2").arg(request.program,
                                                            failed ? QStringLiteral(": ") + QString::fromLocal8Bit(::strerror(failure))
                                                                   : QString());
        return 0;
    }
    return started;
}

} // namespace

// One run: the child, its two decoders and its two timers. Emits done() once.
class ProcessJob : public QObject
{
    Q_OBJECT
public:
    explicit ProcessJob(ProcessRequest request)
        : _request(std::move(request))
    {
        _limit.setSingleShot(true);
        _grace.setSingleShot(true);
        connect(&_limit, &QTimer::timeout, this, [this] { end(ProcessOutcome::Status::TimedOut); });
        connect(&_grace, &QTimer::timeout, this, [this] { signalGroup(SIGKILL); });
        connect(&_process, &QProcess::started, this, [this] {
            _pid = _process.processId();
            if (_request.companion)
                _request.companion->started(_pid);
            Q_EMIT started();
            if (_request.standardInput) {
                _process.write(*_request.standardInput);
                _process.closeWriteChannel();
            }
            if (_ending) // ended while the child was still starting
                signalGroup(SIGTERM);
        });
        connect(&_process, &QProcess::readyReadStandardOutput, this, [this] { drain(); });
        connect(&_process, &QProcess::readyReadStandardError, this, [this] { drain(); });
        connect(&_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart || _done)
                return;
            _outcome.status = ProcessOutcome::Status::FailedToStart;
            _outcome.errorText = _process.errorString();
            finish();
        });
        connect(&_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
            drain();
            keep(_outcome.stdoutText, flush(_stdout), _request.stdoutCap);
            keep(_outcome.stderrText, flush(_stderr), _request.stderrCap);
            _outcome.stdoutMalformed = _stdout.hasError();
            if (!_ending) {
                _outcome.status = ProcessOutcome::Status::Finished;
                _outcome.exitCode = exitCode;
                _outcome.crashed = status == QProcess::CrashExit;
            } else {
                // Whatever the child started and that ignored SIGTERM goes now.
                signalGroup(SIGKILL);
            }
            finish();
        });
    }

    ~ProcessJob() override
    {
        if (_process.state() != QProcess::NotRunning) {
            signalGroup(SIGKILL);
            _process.waitForFinished(1000);
        }
    }

    void start()
    {
        _process.setProgram(_request.program);
        _process.setArguments(_request.arguments);
        if (!_request.workingDirectory.isEmpty())
            _process.setWorkingDirectory(_request.workingDirectory);
        // A session of its own makes the child the leader of a new process
        // group: one signal to the group reaches all it starts.
        _process.setChildProcessModifier([companion = _request.companion.get()] {
            ::setsid();
            if (companion)
                companion->prepareChild();
        });
        if (!_request.standardInput)
            _process.setStandardInputFile(QProcess::nullDevice());
        applyEnvironment(_process, _request);
        _limit.start(qMax(0, _request.timeoutMs));
        _process.start();
    }

    void end(ProcessOutcome::Status why)
    {
        if (_done || _ending)
            return;
        _ending = true;
        _limit.stop();
        _outcome.status = why;
        if (_process.state() == QProcess::NotRunning) {
            finish();
            return;
        }
        signalGroup(SIGTERM);
        _grace.start(ProcessRunner::terminateGraceMs);
    }

    bool isDone() const { return _done; }
    qint64 pid() const { return _pid; }
    ProcessOutcome outcome() const { return _outcome; }

Q_SIGNALS:
    void done();
    void started();

private:
    void drain()
    {
        keep(_outcome.stdoutText, _stdout(_process.readAllStandardOutput()), _request.stdoutCap);
        keep(_outcome.stderrText, _stderr(_process.readAllStandardError()), _request.stderrCap);
    }

    void signalGroup(int sig)
    {
        if (_pid > 0)
            ::kill(-static_cast<pid_t>(_pid), sig);
    }

    void finish()
    {
        if (_done)
            return;
        _done = true;
        _limit.stop();
        _grace.stop();
        if (_request.companion) {
            _request.companion->finished();
            _outcome.sandboxNote = _request.companion->note();
        }
        Q_EMIT done();
    }

    ProcessRequest _request;
    QProcess _process;
    QStringDecoder _stdout{QStringDecoder::Utf8};
    QStringDecoder _stderr{QStringDecoder::Utf8};
    QTimer _limit;
    QTimer _grace;
    ProcessOutcome _outcome;
    qint64 _pid = 0;
    bool _ending = false;
    bool _done = false;
};

ProcessCompanion::~ProcessCompanion() = default;

ProcessRunner::ProcessRunner(QObject *parent)
    : QObject(parent)
{
}

ProcessRunner::~ProcessRunner() = default;

ProcessRunner &ProcessRunner::instance()
{
    static ProcessRunner runner;
    return runner;
}

ProcessRequest ProcessRunner::sandboxed(ProcessRequest request) const
{
    if (_sandbox)
        return _sandbox->wrap(std::move(request));
    return request;
}

void ProcessRunner::rememberGroup(qint64 pgid)
{
    // Never our own group: a stop must not end the app.
    if (pgid > 0 && pgid != ::getpgrp() && !_groups.contains(pgid))
        _groups.append(pgid);
}

QCoro::Task<ProcessOutcome> ProcessRunner::run(ProcessRequest request)
{
    QPointer<ProcessRunner> self(this);
    const bool leftovers = request.stopReachesLeftovers;
    for (int attempt = 1;; ++attempt) {
        auto job = std::make_unique<ProcessJob>(sandboxed(request));
        ProcessJob *raw = job.get();
        connect(this, &ProcessRunner::stopRequested, raw, [raw] { raw->end(ProcessOutcome::Status::Stopped); });
        if (leftovers) {
            // The child leads its own group (setsid); its pid names the group.
            connect(raw, &ProcessJob::started, this, [this, raw] { rememberGroup(raw->pid()); });
        }
        raw->start();
        if (!raw->isDone())
            co_await qCoro(raw, &ProcessJob::done);
        ProcessOutcome outcome = raw->outcome();
        // The sandbox could not be set up for a moment (the command never
        // ran): it is started again, a few times at most.
        if (!self || attempt >= kSandboxAttempts || !_sandbox || !_sandbox->failedBeforeCommand(outcome))
            co_return outcome;
    }
}

bool ProcessRunner::startDetached(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    if (error)
        *error = QStringLiteral("cannot start %1").arg(program);
    return false;
}

bool ProcessRunner::startTracked(ProcessRequest request, QString *error)
{
    request.detached = true;
    const ProcessRequest wrapped = sandboxed(std::move(request));
    const qint64 pid = spawnDetached(wrapped, error);
    if (pid <= 0) {
        if (wrapped.companion)
            wrapped.companion->finished();
        return false;
    }
    if (wrapped.companion)
        wrapped.companion->started(pid);
    // It called setsid() before it ran: it leads its group.
    rememberGroup(::getpgid(static_cast<pid_t>(pid)));
    return true;
}

void ProcessRunner::forgetStarted()
{
    _groups.clear();
}

void ProcessRunner::stop()
{
    Q_EMIT stopRequested();
    QList<qint64> groups = std::exchange(_groups, {});
    // The inside of a sandbox leads a session of its own: it is not reached
    // through the group of the bwrap that started it, and lives on without it.
    for (const qint64 leader : QList<qint64>(groups)) {
        for (const qint64 child : ProcessTable::childrenOf(leader)) {
            const qint64 group = ProcessTable::groupOf(child);
            if (group > 0 && group != ::getpgrp() && !groups.contains(group))
                groups.append(group);
        }
    }
    for (qint64 group : groups) {
        // Only a group that still has members; an empty one may be gone for good.
        if (::kill(-static_cast<pid_t>(group), 0) == 0)
            ::kill(-static_cast<pid_t>(group), SIGTERM);
    }
    if (groups.isEmpty())
        return;
    QTimer::singleShot(terminateGraceMs, [groups] {
        for (qint64 group : groups)
            ::kill(-static_cast<pid_t>(group), SIGKILL);
    });
}

#include "process_runner.moc"
