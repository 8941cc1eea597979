/*
 * Runs a Python script as a child process, feeding it a job as one line of JSON and reading its
 * answer from standard output. call goes through the steps in order: script present, packages,
 * interpreter, run, reply. Each way of ending becomes an Outcome with a detail text, so callers
 * get a value where run itself throws. failureOf then turns that value into a failure result, or
 * into nothing when the script reported success.
 */
#include "services/agent/tools/python_script_call.h"

#include "platform/process_runner.h"
#include "platform/program_folder.h"
#include "platform/python_isolation.h"
#include "platform/python_runtime_bootstrap.h"
#include "utils/log.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

namespace {

// Standard error is read and dropped; only this much is kept for nothing.
constexpr qsizetype kStderrKept = 4 * 1024;

} // namespace

QString PythonScriptCall::scriptPath(const QString &fileName)
{
    return ProgramFolder::path() + QStringLiteral("/scripts/") + fileName;
}

QCoro::Task<QString> PythonScriptCall::interpreter()
{
    co_return co_await PythonRuntimeBootstrap::ensureScriptRuntime();
}

// The parameters are taken by value so that they stay valid while the coroutine is suspended.
// runner is a plain pointer and must outlive the run; null selects the process-wide one.
QCoro::Task<QString> PythonScriptCall::run(QString python, QString script, QJsonObject job, ProcessRunner *runner,
                                           AppLocale locale, QStringList writable)
{
    // The scripts that drive windows see the desktop only when the user's
    // card said so; the flag is no business of the script.
    const bool desktop = job.take(QStringLiteral("__zarvo_desktop")) == QJsonValue(true);
    // Compact JSON holds no raw line break, since those inside strings are escaped. The newline
    // added below therefore ends the job, and the script can read it as one line.
    QByteArray line = QJsonDocument(job).toJson(QJsonDocument::Compact);
    line.append('\n');
    ProcessRequest request{
        .program = python,
        .arguments = {script},
        .workingDirectory = QFileInfo(script).absolutePath(),
        .timeoutMs = scriptLimitMs,
        .stderrCap = kStderrKept,
        .standardInput = line,
        .desktopAccess = desktop,
        .writable = writable,
    };
    // The display's and the buses' variables go with every script; a
    // confined one loses them, and their sockets, in the sandbox.
    PythonIsolation::apply(request, true);
    ProcessRunner &chosen = runner ? *runner : ProcessRunner::instance();
    const ProcessOutcome outcome = co_await chosen.run(std::move(request));
    // Only a finished process gets past this switch. Its exit code is not looked at here: a script
    // that prints its error as JSON and then exits with 1 still has its reply read.
    switch (outcome.status) {
    case ProcessOutcome::Status::FailedToStart:
        throw std::runtime_error(outcome.errorText.toStdString());
    case ProcessOutcome::Status::TimedOut:
        throw std::runtime_error(S{locale}
                                     .tx("PythonScriptCall", "The script did not finish within %1 s and was ended")
                                     .arg(scriptLimitMs / 1000)
                                     .toStdString());
    case ProcessOutcome::Status::Stopped:
        throw std::runtime_error("stopped");
    case ProcessOutcome::Status::Finished:
        break;
    }
    if (outcome.stdoutMalformed)
        throw std::runtime_error("standard output is not valid UTF-8");
    co_return outcome.stdoutText;
}

// Searches from the end, so log lines before the reply do no harm. For "loading\n{"ok":true}\n"
// the split gives three parts: the last is empty and skipped, the second is returned. An object
// spread over several lines is not found.
std::optional<QJsonObject> PythonScriptCall::lastJsonObjectLine(const QString &output)
{
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = lines.at(i).trimmed();
        if (!line.startsWith(QLatin1Char('{')) || !line.endsWith(QLatin1Char('}')))
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        // A line that has the braces but does not parse is passed over, and the search goes on
        // with the line before it.
        if (error.error == QJsonParseError::NoError && doc.isObject())
            return doc.object();
    }
    return std::nullopt;
}

QString PythonScriptCall::plainText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // JSON numbers arrive as doubles, so whole ones are printed as integers: 90.0 becomes
        // "90".
        if (number == static_cast<double>(static_cast<qint64>(number)))
            return QString::number(static_cast<qint64>(number));
        // 17 significant digits are enough to read the same double back, at the price of a longer
        // text: 0.1 becomes "0.10000000000000001".
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

// An empty package list skips the preparation step. The standard exceptions of the later steps are
// caught apart, so that a broken runtime can be told from a failed script.
QCoro::Task<PythonScriptCall::ScriptCall> PythonScriptCall::call(QString script, QJsonObject job, QStringList packages,
                                                                 QStringList modules, QString warning,
                                                                 ProcessRunner *runner, AppLocale locale,
                                                                 QStringList writable)
{
    if (!QFileInfo(script).isFile())
        co_return ScriptCall{ScriptCall::Outcome::NoScript, script, QJsonObject()};
    if (!packages.isEmpty()) {
        // A missing package is the script's to report; the call goes on.
        try {
            co_await PythonRuntimeBootstrap::ensurePackages(packages, modules);
        } catch (const std::exception &e) {
            zlogLine(warning + QString::fromUtf8(e.what()));
        }
    }
    QString python;
    try {
        python = co_await interpreter();
    } catch (const std::exception &e) {
        co_return ScriptCall{ScriptCall::Outcome::RuntimeFailed, QString::fromUtf8(e.what()), QJsonObject()};
    }
    try {
        const QString output = co_await run(python, script, job, runner, locale, writable);
        const std::optional<QJsonObject> reply = lastJsonObjectLine(output);
        // The script finished without a JSON object line. Its trimmed output becomes the detail,
        // so the failure text shows what it printed instead.
        if (!reply)
            co_return ScriptCall{ScriptCall::Outcome::NoReply, output.trimmed(), QJsonObject()};
        co_return ScriptCall{ScriptCall::Outcome::Replied, QString(), *reply};
    } catch (const std::exception &e) {
        co_return ScriptCall{ScriptCall::Outcome::Failed, QString::fromUtf8(e.what()), QJsonObject()};
    }
}

// Returns nothing only for a reply whose "ok" is true. The first four outcomes carry no reply, so
// their text is built from the detail alone.
std::optional<ToolResult> PythonScriptCall::failureOf(const ScriptCall &done, const FailureTexts &texts)
{
    switch (done.outcome) {
    case ScriptCall::Outcome::NoScript:
        return ToolResult::failure(texts.noScript + done.detail);
    case ScriptCall::Outcome::RuntimeFailed:
        return ToolResult::failure(texts.runtimeFailed + done.detail);
    case ScriptCall::Outcome::NoReply:
        return ToolResult::failure(texts.noReply + done.detail);
    case ScriptCall::Outcome::Failed:
        return ToolResult::failure(texts.error + done.detail);
    case ScriptCall::Outcome::Replied:
        break;
    }
    // Anything but a JSON true is a failure, including a missing "ok" or the number 1.
    if (done.reply.value(QStringLiteral("ok")) == QJsonValue(true))
        return std::nullopt;
    const QJsonValue error = done.reply.value(QStringLiteral("error"));
    const bool absent = error.isUndefined() || error.isNull();
    // The reply is passed on with the failure, so its other fields are kept. {"ok": false,
    // "error": "busy"} adds "busy" to the text, while a missing or null error adds "unknown".
    return ToolResult::failure(texts.failed + (absent ? QStringLiteral("unknown") : plainText(error)), done.reply);
}
