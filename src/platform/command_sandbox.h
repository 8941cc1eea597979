#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

struct ProcessOutcome;
struct ProcessRequest;

// Where the agent's commands, programs and scripts run: the whole file
// system read-only, with writes allowed only where the command's card said
// (its working folder, a tool's output paths) and in an empty /tmp and
// cache of its own; none of the protected places (the app's keys, the
// vault, ~/.ssh, the credential stores), no other process's /proc, an empty
// /run, nothing of the desktop (the display, the session's and the
// accessibility bus) and no way to this machine's own addresses. So nothing
// a command writes can run outside it later, wherever that would be: a
// list of what may be written misses nothing, where a list of forbidden
// places always missed one. A command the user allowed, or one written to
// hide what it does, still cannot reach any of it.
class CommandSandbox
{
public:
    virtual ~CommandSandbox() = default;

    // Whether commands can run inside it on this machine; asked once.
    virtual bool available() const = 0;
    // Whether a command inside reaches the outside network; without it a
    // command has no network at all, and its card says so.
    virtual bool hasNetwork() const { return false; }
    // Why it has none (for the card), empty when it has one.
    virtual QString networkProblem() const { return {}; }
    // Tries the network once, so that the first card already tells the truth.
    virtual QCoro::Task<> checkNetwork() const { co_return; }
    // The request as it runs inside the sandbox; unchanged when the sandbox
    // is not available. A request with desktopAccess keeps the display, the
    // buses and the user's files as the user has them (its card said so);
    // any other writes only its `writable` places.
    virtual ProcessRequest wrap(ProcessRequest request) const = 0;
    // True when a wrapped run ended before its command ran because the
    // sandbox failed to set itself up in a way that passes (a busy kernel):
    // starting it again is safe, since nothing of the command ran.
    virtual bool failedBeforeCommand(const ProcessOutcome &outcome) const
    {
        Q_UNUSED(outcome);
        return false;
    }

    // Bubblewrap on this machine.
    static const CommandSandbox &system();

    // The names of the app's secret-bearing variables in this process's
    // environment, which a wrapped request leaves out.
    static QStringList secretEnvironment();
    // The variables that lead to the desktop, which a confined request
    // leaves out.
    static const QStringList &desktopEnvironment();
};

// Bubblewrap (bwrap): the whole file system bound read-only, the allowed
// places bound writable over it (the hooks and settings of the repositories
// in them read-only again), each protected folder replaced by an empty
// read-only one and each protected file by an empty read-only file, /sys
// emptied, a fresh /dev, a /proc of the sandbox's own process namespace, its
// own IPC and session, and its own network behind slirp4netns. A desktop
// program keeps the file system as it is but for the protected places and
// the places later programs start from.
class BubblewrapSandbox : public CommandSandbox
{
public:
    // Only root's copies at fixed places: a bwrap or a network stack found
    // on the search path, or one the user could replace, is what a planted
    // program would be.
    static inline const QString kBwrap = QStringLiteral("/usr/bin/bwrap");
    static inline const QString kSlirp = QStringLiteral("/usr/bin/slirp4netns");

    explicit BubblewrapSandbox(QString program = kBwrap, QString slirp = kSlirp);

    // The resolver configuration the sandbox starts from; tests point it
    // at their own.
    static inline QString hostResolverFile = QStringLiteral("/etc/resolv.conf");

    bool available() const override;
    bool hasNetwork() const override;
    QString networkProblem() const override;
    QCoro::Task<> checkNetwork() const override;
    ProcessRequest wrap(ProcessRequest request) const override;
    bool failedBeforeCommand(const ProcessOutcome &outcome) const override;

    // The bwrap arguments that come before the command: the namespaces and
    // the mounts as the places are now.
    QStringList mountArguments(bool desktop = false, const QStringList &writable = {}, bool detached = false,
                               const QString &workingDirectory = {}) const;
    QStringList mountArguments(const ProcessRequest &request) const;
    // A resolver configuration of the sandbox's own where the host's names
    // a resolver on its loopback; none otherwise.
    QStringList resolverArguments() const;

private:
    QString _program;
    QString _slirp;
    mutable int _probed = -1; // -1 not yet, 0 no, 1 yes
    mutable int _network = -1;
    mutable QString _networkProblem;
    mutable bool _networkChecked = false;
};
