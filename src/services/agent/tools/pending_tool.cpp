#include "services/agent/tools/pending_tool.h"

#include "services/agent/tools/tool_schema.h"

#include <QJsonArray>

PendingTool::PendingTool(QString name, QString description, QJsonObject schema)
    : _name(std::move(name))
    , _description(std::move(description))
    , _schema(std::move(schema))
{
}

QCoro::Task<ToolResult> PendingTool::execute(QJsonObject)
{
    co_return ToolResult::failure(QStringLiteral("이 빌드에서는 아직 사용할 수 없는 도구입니다: ") + _name);
}

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

ToolParam param(const char *name, const char *type, bool required, const char *description, QStringList enumValues = {},
                QJsonObject items = {})
{
    return ToolParam{s(name), s(type), required, s(description), std::move(enumValues), std::move(items)};
}

std::unique_ptr<AgentTool> tool(const char *name, const char *description, QJsonObject schema)
{
    return std::make_unique<PendingTool>(s(name), s(description), std::move(schema));
}

} // namespace

std::vector<std::unique_ptr<AgentTool>> PendingTool::laterTools()
{
    std::vector<std::unique_ptr<AgentTool>> tools;
    tools.push_back(tool("kakao_send",
                         "Send a message or file via KakaoTalk desktop app. Finds the KakaoTalk window, opens a chat "
                         "room, and sends content. Requires KakaoTalk PC to be running and logged in.",
                         ToolSchema::build({
                             param("recipient", "string", true, "Chat room name or person name to send to"),
                             param("message", "string", false, "Text message to send (optional if sending file)"),
                             param("filePath", "string", false, "File path to send (optional if sending message)"),
                         })));
    tools.push_back(tool(
        "cursor_dispatch",
        "Send a coding instruction directly to the Cursor IDE on this computer. Opens Cursor (optionally at a given "
        "workspace folder), focuses the Composer/Chat input (Cmd+I on macOS, Ctrl+I on Windows), pastes the prompt, and "
        "presses Enter so coding starts immediately. Use whenever the user wants Cursor to start coding (예: \"커서에서 ~ "
        "코딩해줘\", \"cursor에 보내\", \"open Cursor and refactor X\"). Supported on macOS and Windows.",
        ToolSchema::build({
            param("prompt", "string", true,
                  "The coding instruction to send to Cursor. Korean or English both fine. Be specific (file paths, "
                  "behavior, acceptance criteria) so Cursor can act without follow-up."),
            param("workspacePath", "string", false,
                  "Optional absolute folder path to open in Cursor before dispatching. If omitted, dispatches to the "
                  "currently-active Cursor window."),
            param("mode", "string", false,
                  "agent = open Composer (⌘I, default, actually edits code). chat = open Chat sidebar (⌘L, ask-only).",
                  {s("agent"), s("chat")}),
            param("submit", "boolean", false,
                  "Auto-press Enter after pasting (default true). Set false to let the user review first."),
        })));
    tools.push_back(tool("claude_code_dispatch",
                         "Send a coding instruction to the Anthropic Claude Code CLI on this computer. Runs `claude "
                         "--print` in the given workspace, captures the stdout, and returns the result so it can be "
                         "shown back to the user. Use whenever the user asks to \"claude code 에 보내\", \"클로드코드로 "
                         "코딩해줘\".",
                         ToolSchema::build({
                             param("prompt", "string", true, "Coding instruction (Korean or English)."),
                             param("workspacePath", "string", true,
                                   "Absolute folder path. Required — Claude Code needs a project root."),
                             param("timeoutSeconds", "integer", false,
                                   "Max wait for `claude --print` to return (default 300, max 900)."),
                         })));
    QJsonObject anyItems;
    anyItems.insert(QStringLiteral("type"), QStringLiteral("array"));
    anyItems.insert(QStringLiteral("items"), QJsonObject());
    tools.push_back(tool(
        "office_control",
        "Create or edit Word (.docx) and Excel (.xlsx) files quickly and reliably WITHOUT clicking the GUI. Prefer this "
        "over screenshot+click for any document/spreadsheet task. op=\"excel_write\": write rows/cells to a .xlsx (give "
        "path, rows=[[..],..] or cells={\"A1\":..}). op=\"word_write\": write a .docx (give path, heading, "
        "paragraphs=[..]). op=\"excel_com\"/\"word_com\": live-control the actual Office app (needs MS Office "
        "installed). op=\"open\": open an existing file with its default app. Set open=true to open after writing.",
        ToolSchema::build({
            param("op", "string", true, "Operation to perform",
                  {s("excel_write"), s("word_write"), s("excel_com"), s("word_com"), s("open")}),
            param("path", "string", false, "Absolute file path (.xlsx/.docx)"),
            param("sheet", "string", false, "Excel sheet name (default Sheet1)"),
            param("rows", "array", false, "Excel rows, each an array of cell values, appended in order", {}, anyItems),
            param("cells", "object", false, "Excel cell map e.g. {\"A1\":\"이름\",\"B1\":90}"),
            param("heading", "string", false, "Word document heading (level 1)"),
            param("paragraphs", "array", false, "Word paragraphs (each a string)"),
            param("text", "string", false, "Text to type (word_com)"),
            param("open", "boolean", false, "Open the file after writing"),
            param("append", "boolean", false, "Append to existing Word doc instead of overwrite"),
            param("visible", "boolean", false, "Show the Office app (com ops, default true)"),
        })));
    tools.push_back(tool(
        "desktop_control",
        "Fast desktop GUI control via Windows UI Automation (the desktop equivalent of a web DOM). Prefer this over "
        "screenshot+mouse_click for native apps (Explorer, Settings, HWP, dialogs): it is faster and "
        "resolution-independent. FIRST call op=\"perceive\" to get the interactive elements of the foreground window "
        "(each: [index] role: name, ✎=editable). Then op=\"click\"/\"invoke\"/\"type\" with that index on the SAME "
        "window. op=\"type\" needs text. Pass \"window\" to target a window whose title contains it.",
        ToolSchema::build({
            param("op", "string", true, "perceive first, then click/invoke/type by index",
                  {s("perceive"), s("click"), s("invoke"), s("type")}),
            param("index", "integer", false, "Element index from the latest perceive"),
            param("text", "string", false, "Text to set (op=type)"),
            param("window", "string", false, "Optional: target window whose title contains this"),
        })));
    return tools;
}
