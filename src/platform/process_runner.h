#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// What goes with one child besides the program: descriptors it inherits and
// work that runs beside it (the sandbox's network stack).
// One port on this machine's loopback that a sandboxed child may reach, at
// the same address and port inside its own network.
struct LoopbackPort
{
    QString address; // "127.0.0.1", another 127/8 address, or "::1"
    quint16 port = 0;

    bool operator==(const LoopbackPort &) const = default;
};

class ProcessCompanion
{
public:
    virtual ~ProcessCompanion();
    // In the new child between fork and exec: async-signal-safe calls only.
    virtual void prepareChild() const {}
    // The child runs as pid.
    virtual void started(qint64 pid) { Q_UNUSED(pid); }
    // The child has ended or never started. Not called for a child started
    // with startTracked(), which outlives the call: the companion then
    // watches it by itself.
    virtual void finished() {}
    // What the run's user should know of this companion's part once the
    // child has ended (the network that did not come up); empty: nothing.
    virtual QString note() const { return {}; }
};

// One child process to run: a program and its arguments, never a shell line.
struct ProcessRequest
{
    QString program;
    QStringList arguments{};
    QString workingDirectory{}; // the app's own when empty
    int timeoutMs = 60'000;     // every run has a limit
    // What is kept of each channel, in characters; the rest is read and dropped
    // so that a chatty child never fills a pipe or our memory.
    qsizetype stdoutCap = 1 << 20;
    qsizetype stderrCap = 1 << 20;
    // Written to the child's standard input once it runs, which is then
    // closed; none: the child reads an empty input.
    std::optional<QByteArray> standardInput{};
    // Set on top of the app's own environment.
    QList<QPair<QString, QString>> environment{};
    // Left out of the child's environment.
    QStringList unsetEnvironment{};
    // False: the child gets `environment` alone, never the app's own (a
    // Python the app starts reads nothing of the user's settings).
    bool inheritEnvironment = true;
    // The child hands work to programs that stay in its process group after
    // it exits (an opener starting a viewer): stop() ends that group too.
    bool stopReachesLeftovers = false;
    // Inside the sandbox, the child may see the display and the session's
    // buses (a window it shows, the desktop it drives); the user's card said
    // so. Otherwise it has neither.
    bool desktopAccess = false;
    // The program outlives the call that starts it (startTracked), whose
    // own starter goes at once: nothing of it may be tied to that starter.
    bool detached = false;
    // The only places a sandboxed command may write besides its private
    // /tmp and cache: the working folder its card named, the output paths a
    // tool named. Empty: it can only read.
    QStringList writable{};
    // Folders of the app's own data, hidden from every command, that this
    // child writes all the same (the browser engine's profiles): bound
    // writable inside the hidden place. Only the app names these, never a
    // model.
    QStringList ownWritable{};
    // Files the child must see as they are, read-only, though they lie where
    // the sandbox shows an empty folder (a script in /tmp).
    QStringList readable{};
    // The only ports of this machine's loopback the child reaches: each is
    // relayed from the same address and port inside its network to that one
    // port, and nothing else of loopback is.
    QList<LoopbackPort> loopback{};
    // The X display alone, its socket and its cookie, with everything else
    // confined as ever: a browser window the user works in.
    bool displayAccess = false;
    // Set by the sandbox when it wraps the request.
    std::shared_ptr<ProcessCompanion> companion{};
};

class CommandSandbox;

struct ProcessOutcome
{
    enum class Status { Finished, FailedToStart, TimedOut, Stopped };
    Status status = Status::FailedToStart;
    int exitCode = -1;
    bool crashed = false;
    QString stdoutText;
    QString stderrText;
    // The system's message when the program could not be started.
    QString errorText;
    // Standard output held bytes that are not UTF-8 (they became U+FFFD).
    bool stdoutMalformed = false;
    // The sandbox's word on the run (its network did not come up, and why).
    QString sandboxNote;

    bool finished() const { return status == Status::Finished; }
};

// Runs child processes for every part of the app. Each child leads its own
// process group, so ending a run (time limit or stop()) ends everything the
// child started: SIGTERM to the group, then SIGKILL after a grace period.
// Output of both channels is decoded as UTF-8 as it arrives (a character split
// across two reads stays whole; invalid bytes become U+FFFD).
class ProcessRunner : public QObject
{
    Q_OBJECT
public:
    // Between SIGTERM and SIGKILL for a group that overstays.
    static inline int terminateGraceMs = 2'000;
    // Starts of one run when the sandbox fails to set itself up.
    static constexpr int kSandboxAttempts = 4;

    explicit ProcessRunner(QObject *parent = nullptr);
    ~ProcessRunner() override;

    // The process-wide runner.
    static ProcessRunner &instance();

    QCoro::Task<ProcessOutcome> run(ProcessRequest request);

    // Starts a program that lives on by itself; nothing of it is awaited.
    // False when it cannot be started.
    static bool startDetached(const QString &program, const QStringList &arguments, QString *error = nullptr);

    // Starts a program that lives on by itself, as the leader of its own
    // process group, and remembers the group: stop() ends it until
    // forgetStarted(). False when it cannot be started.
    bool startTracked(ProcessRequest request, QString *error = nullptr);
    // The groups started so far are no longer this runner's to end.
    void forgetStarted();

    // Every child of this runner runs inside the sandbox (none: as it is).
    void setSandbox(const CommandSandbox *sandbox) { _sandbox = sandbox; }
    const CommandSandbox *sandbox() const { return _sandbox; }

    // Ends every run in progress (their outcomes say Stopped) and every
    // group started with startTracked().
    void stop();

Q_SIGNALS:
    void stopRequested();

private:
    ProcessRequest sandboxed(ProcessRequest request) const;
    void rememberGroup(qint64 pgid);

    const CommandSandbox *_sandbox = nullptr;
    QList<qint64> _groups;
};
