/*
 * Describes the window tool to the model and runs it on the desktop input layer. One call either
 * lists the open windows or focuses one by title, and both ways end in a ToolResult with localized
 * text.
 */
#include "services/agent/tools/window_focus_tool.h"

#include "platform/desktop_input.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"

#include <exception>

// A null input selects the system-wide one. The tool keeps a plain pointer, so an input passed in
// has to outlive it.
WindowFocusTool::WindowFocusTool(DesktopInput *input)
    : _input(input ? input : &DesktopInput::system())
{
}

QString WindowFocusTool::name() const
{
    return QStringLiteral("window_focus");
}

QString WindowFocusTool::description() const
{
    return QStringLiteral(
        "Find and focus a window by title. Useful to switch to a specific application before interacting.");
}

QJsonObject WindowFocusTool::parameterSchema() const
{
    return ToolSchema::build({
        {QStringLiteral("titleContains"), QStringLiteral("string"), true,
         QStringLiteral("Partial window title to match (e.g. \"카카오톡\", \"PowerPoint\", \"Chrome\")")},
        {QStringLiteral("list"), QStringLiteral("boolean"), false,
         QStringLiteral("If true, list all visible windows instead of focusing one")},
    });
}

QCoro::Task<ToolResult> WindowFocusTool::execute(QJsonObject args)
{
    // Required also for a listing, where it is not used.
    const QString titleContains = ToolArgs::requiredString(args, QStringLiteral("titleContains"));
    // Both arguments are read before the try block. ToolArgumentError derives from
    // std::runtime_error, so inside it the handler below would turn a bad argument into an
    // ordinary failure result and the run would go on.
    const bool list = ToolArgs::optionalBool(args, QStringLiteral("list"), false);
    const S t = texts();
    try {
        if (list) {
            // The id is right-aligned to 7 places to sit under the heading: pid 1234 gives three
            // blanks, the number, a blank and the title.
            QString table = QStringLiteral("     Id MainWindowTitle\n     -- ---------------\n");
            for (const DesktopWindow &w : _input->windows())
                table += QStringLiteral("%1 %2\n").arg(w.pid, 7).arg(w.title);
            co_return ToolResult::ok(t.tx("WindowFocusTool", "Open windows:") + QLatin1Char('\n') + table);
        }
        const std::optional<DesktopWindow> found = _input->focusWindow(titleContains);
        if (!found)
            co_return ToolResult::failure(
                t.tx("WindowFocusTool", "Found no window whose title contains \"%1\".").arg(titleContains));
        co_return ToolResult::ok(t.tx("WindowFocusTool", "Window focused: ") + found->title);
    } catch (const std::exception &e) {
        co_return ToolResult::failure(t.tx("WindowFocusTool", "Window focus error: ") + QString::fromUtf8(e.what()));
    }
}
