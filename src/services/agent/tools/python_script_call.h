#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

#include "services/agent/tools/agent_tool.h"

class ProcessRunner;

// How the agent's script tools hand a job to their Python script: one JSON
// line on standard input, the reply the last standard-output line that is a
// JSON object.
namespace PythonScriptCall {

// A script that has not answered by then is ended with everything it started.
inline int scriptLimitMs = 120'000;

// "<program folder>/scripts/<file>": scripts come with the installation only.
QString scriptPath(const QString &fileName);

// The interpreter to run scripts with: a ready one, else the private venv,
// made first when missing. Raises PythonRuntimeError.
QCoro::Task<QString> interpreter();

// Runs the script with the job and returns its whole standard output.
// Raises std::runtime_error when it cannot start, overstays its limit or
// writes output that is not UTF-8. Its exit code and standard error do not count.
// runner: the process-wide one when null; a stop of the runner ends the
// script with everything it started.
// locale: the language of the error raised when the script overstays.
// writable: the only places the script may write inside the sandbox (the
// output file a tool names); the interpreter runs isolated (-I).
QCoro::Task<QString> run(QString python, QString script, QJsonObject job, ProcessRunner *runner = nullptr,
                         AppLocale locale = AppLocale::ko, QStringList writable = {});

// The last line that, trimmed, begins with "{", ends with "}" and parses as
// a JSON object; a line that does not parse is passed over.
std::optional<QJsonObject> lastJsonObjectLine(const QString &output);

// One call of a script tool up to its reply: the script is looked up, its
// packages made sure of (a failure there is only logged as warning), the
// interpreter found or installed, the job run and the reply line read.
struct ScriptCall
{
    enum class Outcome {
        NoScript,      // detail: the path looked at
        RuntimeFailed, // detail: the runtime's error
        NoReply,       // detail: the whole standard output, trimmed
        Replied,       // reply: the reply object
        Failed,        // detail: why the run failed
    };
    Outcome outcome = Outcome::Failed;
    QString detail;
    QJsonObject reply;
};
QCoro::Task<ScriptCall> call(QString script, QJsonObject job, QStringList packages, QStringList modules,
                             QString warning, ProcessRunner *runner = nullptr, AppLocale locale = AppLocale::ko,
                             QStringList writable = {});

// The texts a script tool puts before a failed call's detail.
struct FailureTexts
{
    QString noScript;
    QString runtimeFailed;
    QString noReply;
    QString error;  // the run failed
    QString failed; // the script answered, but not "ok"
};

// The failure a tool reports for a call that did not end in an "ok" reply
// (the reply's "error", else "unknown", after texts.failed); none when it did.
std::optional<ToolResult> failureOf(const ScriptCall &done, const FailureTexts &texts);

// A reply value as plain text: texts as they are, numbers in decimal, an
// absent value as "null".
QString plainText(const QJsonValue &value);

} // namespace PythonScriptCall
