/*
 * Turns a pair of screen coordinates and an optional button name into one click through
 * DesktopInput. execute picks the click kind and its matching result text together, awaits the
 * click, and reports the position or the error it threw.
 */
#include "services/agent/tools/mouse_click_tool.h"

#include "platform/desktop_input.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"

#include <exception>

// A null input selects the system-wide one. The object is not deleted here and must outlive the
// tool.
MouseClickTool::MouseClickTool(DesktopInput *input)
    : _input(input ? input : &DesktopInput::system())
{
}

QString MouseClickTool::name() const
{
    return QStringLiteral("mouse_click");
}

QString MouseClickTool::description() const
{
    return QStringLiteral("Click at a specific screen coordinate. Supports left click, right click, and double click.");
}

QJsonObject MouseClickTool::parameterSchema() const
{
    return ToolSchema::build({
        {QStringLiteral("x"), QStringLiteral("integer"), true, QStringLiteral("X coordinate on screen")},
        {QStringLiteral("y"), QStringLiteral("integer"), true, QStringLiteral("Y coordinate on screen")},
        {QStringLiteral("button"), QStringLiteral("string"), false, QStringLiteral("Mouse button (default left)"),
         {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("double")}},
    });
}

QCoro::Task<ToolResult> MouseClickTool::execute(QJsonObject args)
{
    // The arguments are read outside the try block, so an exception thrown here reaches the caller
    // instead of becoming a "Mouse click error" result.
    const qint64 x = ToolArgs::requiredInt(args, QStringLiteral("x"));
    const qint64 y = ToolArgs::requiredInt(args, QStringLiteral("y"));
    const QString button = ToolArgs::optionalString(args, QStringLiteral("button"), QStringLiteral("left"));

    // Any button other than the two named ones is a left click.
    DesktopInput::Click kind = DesktopInput::Click::Left;
    // QT_TRANSLATE_NOOP only marks the text for the translation tools and leaves it unchanged; the
    // translation happens in tx() below. Each branch must set kind and done together, or the
    // result would name a different click than the one made.
    const char *done = QT_TRANSLATE_NOOP("MouseClickTool", "Left click done: (%1, %2)");
    if (button == QLatin1String("double")) {
        kind = DesktopInput::Click::Double;
        done = QT_TRANSLATE_NOOP("MouseClickTool", "Double click done: (%1, %2)");
    } else if (button == QLatin1String("right")) {
        kind = DesktopInput::Click::Right;
        done = QT_TRANSLATE_NOOP("MouseClickTool", "Right click done: (%1, %2)");
    }
    const S t = texts();
    try {
        co_await _input->click(static_cast<int>(x), static_cast<int>(y), kind);
        // Reached only when click() did not throw. For x=10, y=20 and "right" the untranslated
        // result is "Right click done: (10, 20)".
        co_return ToolResult::ok(t.tx("MouseClickTool", done).arg(QString::number(x), QString::number(y)));
    } catch (const std::exception &e) {
        co_return ToolResult::failure(t.tx("MouseClickTool", "Mouse click error: ") + QString::fromUtf8(e.what()));
    }
}
