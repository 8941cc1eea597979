/*
 * Runs the office script with the call's arguments as its job and turns its JSON reply into a tool
 * result. execute first works out which Python packages the op needs and which single file the
 * script may write, then hands both to PythonScriptCall. Failures of the call, or reported by the
 * script, are put into words by failureOf with the texts from failureTexts. What remains is a
 * success, described by the reply's "message" or else its "path".
 */
#include "services/agent/tools/office_tool.h"

#include "services/agent/tools/python_script_call.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"

#include "utils/protected_paths.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>


namespace {

// The texts are matched to the members by position, so their order matters: a swap would still
// compile and report the wrong kind of failure.
PythonScriptCall::FailureTexts failureTexts(const S &t)
{
    return {t.tx("OfficeTool", "No office script: "), t.tx("OfficeTool", "Couldn't prepare the Python runtime: "),
            t.tx("OfficeTool", "Couldn't read the office result: "), t.tx("OfficeTool", "Office control error: "),
            t.tx("OfficeTool", "Office control failed: ")};
}

// Decodes as UTF-8, which the Korean sample in the schema below needs.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

OfficeTool::OfficeTool(ProcessRunner *runner)
    : _runner(runner)
{
}

QString OfficeTool::name() const
{
    return QStringLiteral("office_control");
}

QString OfficeTool::description() const
{
    return s("Create or edit Word (.docx) and Excel (.xlsx) files quickly and reliably WITHOUT clicking the GUI. "
             "Prefer this over screenshot+click for any document/spreadsheet task. op=\"excel_write\": write "
             "rows/cells to a .xlsx (give path, rows=[[..],..] or cells={\"A1\":..}). op=\"word_write\": write a "
             ".docx (give path, heading, paragraphs=[..]). op=\"excel_com\"/\"word_com\": live-control the actual "
             "Office app (needs MS Office installed). op=\"open\": open an existing file with its default app. Set "
             "open=true to open after writing.");
}

QJsonObject OfficeTool::parameterSchema() const
{
    // Describes one row: an array whose items are unrestricted, so a row such as ["Kim", 90] may
    // mix texts and numbers.
    QJsonObject anyItems;
    anyItems.insert(QStringLiteral("type"), QStringLiteral("array"));
    anyItems.insert(QStringLiteral("items"), QJsonObject());
    return ToolSchema::build({
        {s("op"), s("string"), true, s("Operation to perform"),
         {s("excel_write"), s("word_write"), s("excel_com"), s("word_com"), s("open")}},
        {s("path"), s("string"), false, s("Absolute file path (.xlsx/.docx)")},
        {s("sheet"), s("string"), false, s("Excel sheet name (default Sheet1)")},
        {s("rows"), s("array"), false, s("Excel rows, each an array of cell values, appended in order"), {}, anyItems},
        {s("cells"), s("object"), false, s("Excel cell map e.g. {\"A1\":\"이름\",\"B1\":90}")},
        {s("heading"), s("string"), false, s("Word document heading (level 1)")},
        {s("paragraphs"), s("array"), false, s("Word paragraphs (each a string)")},
        {s("text"), s("string"), false, s("Text to type (word_com)")},
        {s("open"), s("boolean"), false, s("Open the file after writing")},
        {s("append"), s("boolean"), false, s("Append to existing Word doc instead of overwrite")},
        {s("visible"), s("boolean"), false, s("Show the Office app (com ops, default true)")},
    });
}

QString OfficeTool::_scriptPath()
{
    return PythonScriptCall::scriptPath(QStringLiteral("zarvo_office.py"));
}

// The two lists differ where a package is imported under another name: python-docx is installed
// but docx is imported, and pywin32 provides win32com.
OfficeTool::Packages OfficeTool::packagesFor(const QString &op)
{
    if (op == QLatin1String("excel_write"))
        return {{s("openpyxl")}, {s("openpyxl")}};
    if (op == QLatin1String("word_write"))
        return {{s("python-docx")}, {s("docx")}};
    if (op == QLatin1String("excel_com") || op == QLatin1String("word_com"))
        return {{s("pywin32")}, {s("win32com")}};
    return {};
}

QCoro::Task<ToolResult> OfficeTool::execute(QJsonObject args)
{
    const QString script = _scriptPath();
    // Without the script op stays empty, so no package is looked up and no empty file is made for
    // a call that can only end as NoScript.
    const QString op = QFileInfo(script).isFile() ? ToolArgs::optionalString(args, QStringLiteral("op"), QString())
                                                  : QString();
    const Packages needed = packagesFor(op);
    const S t = texts();
    const PythonScriptCall::FailureTexts failed = failureTexts(t);
    // Inside the sandbox the script writes the one file it was asked to
    // write, nothing beside it. A file that is not there yet is made empty
    // first, so that it can be handed over alone; made for nothing, it goes.
    QStringList writable;
    // Set only when this call itself created the file. The cleanup below depends on that to leave
    // a file that was already there alone, even an empty one.
    QString made;
    const QString output = ToolArgs::optionalString(args, QStringLiteral("path"), QString());
    if ((op == QLatin1String("excel_write") || op == QLatin1String("word_write")) && !output.isEmpty()) {
        const QString resolved = ProtectedPaths::resolve(output);
        // Tests the path as it was given, not the resolved one. A relative path such as "a.xlsx"
        // adds nothing to writable.
        if (QFileInfo(output).isAbsolute() || output.startsWith(QLatin1Char('~'))) {
            if (!QFileInfo::exists(resolved) && QFileInfo(QFileInfo(resolved).path()).isDir()) {
                // O_EXCL makes the open fail if the file appeared after the exists() check; made
                // then stays empty and someone else's file is not removed later. The parent folder
                // must already exist, as none is created.
                const int fd = ProtectedPaths::openChecked(resolved, O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd >= 0) {
                    ::close(fd);
                    made = resolved;
                }
            }
            // Covers both an existing file and the one just made. If creating it failed, writable
            // stays empty and the script still runs.
            if (QFileInfo(resolved).isFile())
                writable.append(resolved);
        }
    }
    const PythonScriptCall::ScriptCall done =
        co_await PythonScriptCall::call(script, args, needed.packages, needed.modules,
                                        QStringLiteral("[OfficeTool] 라이브러리 준비 경고: "), _runner, locale(), writable);
    // Runs before the outcome is looked at, so an unused placeholder goes after a failure and a
    // success alike. If the script wrote even one byte, the file stays.
    if (!made.isEmpty() && QFileInfo(made).size() == 0)
        QFile::remove(made);
    const std::optional<ToolResult> failure = PythonScriptCall::failureOf(done, failed);
    if (failure)
        co_return *failure;
    const QJsonObject &reply = done.reply;
    const QJsonValue message = reply.value(QStringLiteral("message"));
    if (message.isString())
        co_return ToolResult::ok(message.toString(), reply);
    // A missing or null message is fine and falls through to the path. One of another type, such
    // as 5, makes the result a failure even though the script reported ok.
    if (!message.isUndefined() && !message.isNull())
        co_return ToolResult::failure(failed.error + QStringLiteral("\"message\" is not a text"));
    const QJsonValue path = reply.value(QStringLiteral("path"));
    const bool noPath = path.isUndefined() || path.isNull();
    // The whole reply goes along as data. {"ok": true, "path": "/tmp/a.xlsx"} reads "Done:
    // /tmp/a.xlsx", and without a path just "Done: ".
    co_return ToolResult::ok(t.tx("OfficeTool", "Done: ") + (noPath ? QString() : PythonScriptCall::plainText(path)), reply);
}
