#pragma once

#include "l10n/strings.h"
#include "services/agent/tools/tool_result.h"

#include <QJsonObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The window keys would go to, as its card names it.
struct TypingTarget
{
    QString title;   // empty: no window has the focus
    QString program; // the window's program (its executable's path, else its name); empty when unknown
    // A terminal or a shell: what is typed runs as a command, outside the sandbox.
    bool terminal = false;
};

// One thing the local agent can do on the user's computer. A tool keeps no
// state from one call to the next; its language is a setting, not state.
class AgentTool
{
public:
    virtual ~AgentTool();

    // The function name the model calls: lower case with underscores.
    virtual QString name() const = 0;
    // A few English sentences for the model: what the tool does, when to use it.
    virtual QString description() const = 0;
    // The JSON schema of the arguments (see ToolSchema).
    virtual QJsonObject parameterSchema() const = 0;
    // One call. Every failure of the tool's own work comes back as a failure
    // result; only a missing or mistyped argument raises ToolArgumentError.
    virtual QCoro::Task<ToolResult> execute(QJsonObject args) = 0;
    // The window a call that types would send its keys to, for its
    // approval card; none when the call types nothing.
    virtual std::optional<TypingTarget> typingTarget(const QJsonObject &args) const
    {
        Q_UNUSED(args);
        return std::nullopt;
    }
    // The program the call starts outside the sandbox, resolved to its full
    // path, for its approval card; none when it starts nothing outside.
    virtual std::optional<QString> outsideProgram(const QJsonObject &args) const
    {
        Q_UNUSED(args);
        return std::nullopt;
    }
    // Why the call cannot run at all here (the program it hands the work to
    // is not on this computer or this display), as the call's failure would
    // say it; none when it can. Asked before any card: nobody is asked to
    // allow what cannot run.
    virtual std::optional<QString> unavailable(const QJsonObject &args) const
    {
        Q_UNUSED(args);
        return std::nullopt;
    }

    // The language of what a call reports. The user reads it in the run's
    // step lines and the model answers from it, so it follows the run's
    // language; Korean unless told, as the runtime.
    void setLocale(AppLocale locale) { _locale = locale; }
    AppLocale locale() const { return _locale; }

protected:
    S texts() const { return S{_locale}; }

private:
    AppLocale _locale = AppLocale::ko;
};
