#pragma once

#include <QString>
#include <QStringList>

struct ProcessRequest;

// Where the agent's commands, programs and scripts run: the user's files as
// they are, but none of the protected places (the app's keys, the vault,
// ~/.ssh, the credential stores) and no other process's /proc. A command the
// user allowed, or one written to hide what it does, still cannot read them.
class CommandSandbox
{
public:
    virtual ~CommandSandbox() = default;

    // Whether commands can run inside it on this machine; asked once.
    virtual bool available() const = 0;
    // The request as it runs inside the sandbox; unchanged when the sandbox
    // is not available.
    virtual ProcessRequest wrap(ProcessRequest request) const = 0;

    // Bubblewrap on this machine.
    static const CommandSandbox &system();

    // The names of the app's secret-bearing variables in this process's
    // environment, which a wrapped request leaves out.
    static QStringList secretEnvironment();
};

// Bubblewrap (bwrap): the whole file system bound as it is, each protected
// folder replaced by an empty read-only one and each protected file by an
// empty read-only file, /sys emptied, and a /proc of the sandbox's own
// process namespace.
class BubblewrapSandbox : public CommandSandbox
{
public:
    // program: the bwrap to use (found on the PATH when empty).
    explicit BubblewrapSandbox(QString program = {});

    bool available() const override;
    ProcessRequest wrap(ProcessRequest request) const override;

    // The bwrap arguments that come before the command: the mounts for the
    // protected places as they are now.
    QStringList mountArguments() const;

private:
    QString _program;
    mutable int _probed = -1; // -1 not yet, 0 no, 1 yes
};
