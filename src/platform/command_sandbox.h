#pragma once

#include <QString>
#include <QStringList>

struct ProcessOutcome;
struct ProcessRequest;

// Where the agent's commands, programs and scripts run: the user's files as
// they are, but none of the protected places (the app's keys, the vault,
// ~/.ssh, the credential stores), no other process's /proc, nothing of the
// desktop (the display, the session's and the accessibility bus, the
// runtime folder) and no way to this machine's loopback services. The places
// a later program starts from are read-only inside, so nothing a command
// plants there runs outside it afterwards. A command the user allowed, or
// one written to hide what it does, still cannot reach any of it.
class CommandSandbox
{
public:
    virtual ~CommandSandbox() = default;

    // Whether commands can run inside it on this machine; asked once.
    virtual bool available() const = 0;
    // Whether a command inside reaches the outside network; without it a
    // command has no network at all, and its card says so.
    virtual bool hasNetwork() const { return false; }
    // The request as it runs inside the sandbox; unchanged when the sandbox
    // is not available. A request with desktopAccess keeps the display and
    // the buses (its card said so).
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

// Bubblewrap (bwrap): the whole file system bound as it is, each protected
// folder replaced by an empty read-only one and each protected file by an
// empty read-only file, /sys emptied, a /proc of the sandbox's own process
// namespace, its own IPC and session, and, unless the desktop is allowed,
// its own network behind slirp4netns and the desktop's sockets hidden.
class BubblewrapSandbox : public CommandSandbox
{
public:
    // Only root's copies at fixed places: a bwrap or a network stack found
    // on the search path, or one the user could replace, is what a planted
    // program would be.
    static inline const QString kBwrap = QStringLiteral("/usr/bin/bwrap");
    static inline const QString kSlirp = QStringLiteral("/usr/bin/slirp4netns");

    explicit BubblewrapSandbox(QString program = kBwrap, QString slirp = kSlirp);

    bool available() const override;
    bool hasNetwork() const override;
    ProcessRequest wrap(ProcessRequest request) const override;
    bool failedBeforeCommand(const ProcessOutcome &outcome) const override;

    // The bwrap arguments that come before the command: the namespaces and
    // the mounts as the places are now (the hooks of the repository the
    // command works in among them).
    QStringList mountArguments(bool desktop = false, const QString &workingDirectory = {}, bool detached = false) const;

private:
    QString _program;
    QString _slirp;
    mutable int _probed = -1; // -1 not yet, 0 no, 1 yes
    mutable int _network = -1;
};
