#include "platform/process_runner.h"

#include "platform/command_sandbox.h"

#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <csignal>
#include <memory>
#include <utility>
#include <sys/types.h>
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

// The request's environment on top of the app's own, when it asks for any
// change; otherwise the child inherits the app's as it is.
void applyEnvironment(QProcess &process, const ProcessRequest &request)
{
    if (request.environment.isEmpty() && request.unsetEnvironment.isEmpty())
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : std::as_const(request.environment))
        env.insert(name, value);
    for (const QString &name : std::as_const(request.unsetEnvironment))
        env.remove(name);
    process.setProcessEnvironment(env);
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
        _process.setChildProcessModifier([] { ::setsid(); });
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
    const bool leftovers = request.stopReachesLeftovers;
    auto job = std::make_unique<ProcessJob>(sandboxed(std::move(request)));
    ProcessJob *raw = job.get();
    connect(this, &ProcessRunner::stopRequested, raw, [raw] { raw->end(ProcessOutcome::Status::Stopped); });
    if (leftovers) {
        // The child leads its own group (setsid); its pid names the group.
        connect(raw, &ProcessJob::started, this, [this, raw] { rememberGroup(raw->pid()); });
    }
    raw->start();
    if (!raw->isDone())
        co_await qCoro(raw, &ProcessJob::done);
    co_return raw->outcome();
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
    const ProcessRequest wrapped = sandboxed(std::move(request));
    QProcess process;
    process.setProgram(wrapped.program);
    process.setArguments(wrapped.arguments);
    if (!wrapped.workingDirectory.isEmpty())
        process.setWorkingDirectory(wrapped.workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A session of its own: one signal to the group reaches all it starts.
    process.setChildProcessModifier([] { ::setsid(); });
    applyEnvironment(process, wrapped);
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        if (error)
            *error = QStringLiteral("cannot start %1").arg(wrapped.program);
        return false;
    }
    // The group is the one the child's session made, whichever process of
    // the start-up called setsid().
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
    const QList<qint64> groups = std::exchange(_groups, {});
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
