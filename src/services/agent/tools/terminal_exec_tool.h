#pragma once

#include "services/agent/tools/agent_tool.h"

#include <QStringList>

class CommandShell;
class ProcessRunner;

// "terminal_exec": runs one command line in the platform's shell, refusing a
// fixed list of destructive patterns, and answers its trimmed output.
class TerminalExecTool : public AgentTool
{
public:
    // Null arguments take the platform's shell and the process-wide runner.
    explicit TerminalExecTool(const CommandShell *shell = nullptr, ProcessRunner *runner = nullptr);

    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;

    // The refused patterns, in order; compared case-ignored as substrings.
    static const QStringList &denyList();

private:
    const CommandShell *_shell;
    ProcessRunner *_runner;
};
