#include "services/agent/tools/process_start_tool.h"

#include "platform/process_runner.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"
#include "utils/log.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>
#include <QUrl>

#include <exception>

namespace {

const QString kOpener = QStringLiteral("xdg-open");

// A web address or another URL ("mailto:", "file:"); a one-letter scheme
// would be a drive letter, not an address.
bool isAddress(const QString &target)
{
    const QUrl url(target, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1;
}

} // namespace

ProcessStartTool::ProcessStartTool(ProcessRunner *runner)
    : _runner(runner ? runner : &ProcessRunner::instance())
{
}

QString ProcessStartTool::name() const
{
    return QStringLiteral("process_start");
}

QString ProcessStartTool::description() const
{
    return QStringLiteral("Start/open an application or file with the default program. Use to open Excel files, "
                          "PowerPoint, Word, etc.");
}

QJsonObject ProcessStartTool::parameterSchema() const
{
    return ToolSchema::build({
        {QStringLiteral("target"), QStringLiteral("string"), true, QStringLiteral("File path or application name to open")},
        {QStringLiteral("arguments"), QStringLiteral("array"), false, QStringLiteral("Additional arguments")},
    });
}

std::optional<QString> ProcessStartTool::programOf(const QString &target)
{
    const QFileInfo info(target);
    if (isAddress(target) || info.isDir())
        return std::nullopt;
    if (info.exists())
        return info.isExecutable() ? std::optional<QString>(info.absoluteFilePath()) : std::nullopt;
    const QString found = QStandardPaths::findExecutable(target);
    return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
}

std::optional<QString> ProcessStartTool::openerFailure(const ProcessOutcome &outcome, const QString &target, const S &t)
{
    switch (outcome.status) {
    case ProcessOutcome::Status::FailedToStart:
        return outcome.errorText;
    case ProcessOutcome::Status::Stopped:
        return t.tx("ProcessStartTool", "stopped before it opened");
    case ProcessOutcome::Status::TimedOut:
        // The limit ended the opener and whatever it had started.
        return t.tx("ProcessStartTool", "the opener did not answer in time and was ended");
    case ProcessOutcome::Status::Finished:
        break;
    }
    if (outcome.exitCode == 0 && !outcome.crashed)
        return std::nullopt;
    // xdg-open ends with a failure when no application on this computer
    // takes the type ("no method available"); its last line says so.
    QString said = outcome.stderrText.trimmed();
    said = said.mid(said.lastIndexOf(QLatin1Char('\n')) + 1).trimmed();
    const QString none = t.tx("ProcessStartTool", "No app opens it here: %1").arg(target);
    return said.isEmpty() ? none : none + QStringLiteral(" (") + said + QLatin1Char(')');
}

QCoro::Task<ToolResult> ProcessStartTool::execute(QJsonObject args)
{
    const QString target = ToolArgs::requiredString(args, QStringLiteral("target"));
    const QJsonValue given = args.value(QStringLiteral("arguments"));
    if (!given.isUndefined() && !given.isNull() && !given.isArray())
        throw ToolArgumentError("argument \"arguments\" must be an array");
    const S t = texts();
    const QString failed = t.tx("ProcessStartTool", "Program start error: ");

    try {
        QStringList arguments;
        const QJsonArray list = given.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!list.at(i).isString())
                co_return ToolResult::failure(failed + QStringLiteral("arguments[%1] is not a text").arg(i));
            arguments.append(list.at(i).toString());
        }

        // Documents, folders and addresses go to the desktop's opener; a name
        // on the PATH (or a path to a program) is started with its arguments.
        // Neither passes through a shell, so no character of the target is
        // read as a command.
        const bool desktop = args.value(kDesktopFlag) == QJsonValue(true);
        if (const std::optional<QString> path = programOf(target)) {
            QString error;
            // Tracked by the agent's runner: a stop of the run ends it.
            if (!_runner->startTracked(ProcessRequest{.program = *path, .arguments = arguments, .desktopAccess = desktop},
                                       &error))
                co_return ToolResult::failure(failed + error);
        } else {
            // The viewer the opener starts stays in its group: a stop ends it too.
            ProcessRequest request{.program = kOpener,
                                   .arguments = {target},
                                   .timeoutMs = kOpenerLimitMs,
                                   .stopReachesLeftovers = true,
                                   .desktopAccess = desktop};
            const ProcessOutcome outcome = co_await _runner->run(std::move(request));
            if (const std::optional<QString> why = openerFailure(outcome, target, t))
                co_return ToolResult::failure(failed + *why);
        }
        co_return ToolResult::ok(t.tx("ProcessStartTool", "Program/file opened: ") + target);
    } catch (const std::exception &e) {
        co_return ToolResult::failure(failed + QString::fromUtf8(e.what()));
    }
}
