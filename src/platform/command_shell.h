#pragma once

#include <QString>
#include <QStringList>

// The shell the local agent's terminal tool hands a command line to. The
// command reaches it unchanged as one argument; no other part of the app runs
// a shell.
class CommandShell
{
public:
    virtual ~CommandShell() = default;
    virtual QString program() const = 0;
    virtual QStringList argumentsFor(const QString &command) const = 0;

    // The shell of this platform.
    static const CommandShell &system();
};

// `/bin/bash -c <command>`.
class BashCommandShell : public CommandShell
{
public:
    QString program() const override;
    QStringList argumentsFor(const QString &command) const override;
};
