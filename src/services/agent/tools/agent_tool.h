#pragma once

#include "l10n/strings.h"
#include "services/agent/tools/tool_result.h"

#include <QJsonObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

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
    // The title of the window the call would type a secret into, for its
    // approval card; none when the call types no secret.
    virtual std::optional<QString> targetWindowTitle(const QJsonObject &args) const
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
