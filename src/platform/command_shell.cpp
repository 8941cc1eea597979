/*
 * Pairs bash's fixed path with arguments that run one command string.
 */
#include "platform/command_shell.h"

const CommandShell &CommandShell::system()
{
    static const BashCommandShell shell;
    return shell;
}

QString BashCommandShell::program() const
{
    return QStringLiteral("/bin/bash");
}

QStringList BashCommandShell::argumentsFor(const QString &command) const
{
    // No quoting is added; bash itself parses the string.
    return {QStringLiteral("-c"), command};
}
