#pragma once

#include "services/agent/tools/agent_tool.h"

#include <optional>

// "claude_code_dispatch": runs the Claude Code command line once in a
// project folder with a prompt and answers what it printed.
class ClaudeCodeDispatchTool : public AgentTool
{
public:
    // Milliseconds in one "second" of timeoutSeconds; tests shorten it.
    static inline int secondMs = 1000;
    // Where the search-path failure sends the user: ZARVO_CLAUDE_CODE_GUIDE,
    // else the command line's own guide.
    static QString installGuide();

    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;
    // The command line runs outside the sandbox: its card names it.
    std::optional<QString> outsideProgram(const QJsonObject &args) const override;
    // No claude on the search path, once the arguments would run.
    std::optional<QString> unavailable(const QJsonObject &args) const override;

    // The first "claude" on the search path, by absolute path.
    static std::optional<QString> _resolveClaudeBin();
    // text, or its first n characters and a note of its whole length.
    static QString _truncate(const QString &text, qsizetype n, const S &t = S{AppLocale::ko});
};
