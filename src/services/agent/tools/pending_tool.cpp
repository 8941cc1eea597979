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
    tools.push_back(tool(
        "get_credential",
        "Look up a saved credential (username/password) from the user's secure vault. Use this when a task requires "
        "logging in to a website or service. The query should mention the service or site (e.g. \"webmail\", "
        "\"example.com\", \"company email\"). Returns the best matching saved credential. If nothing matches, the tool "
        "reports no result.",
        ToolSchema::build({param("query", "STRING", true,
                                 "Service / domain / label to search for in the credentials vault. Examples: "
                                 "\"example.com\", \"kakao\", \"회사 이메일\", \"codehost\".")},
                          s("OBJECT"))));
    return tools;
}

std::unique_ptr<AgentTool> PendingTool::later(const QString &name)
{
    for (auto &tool : laterTools())
        if (tool->name() == name)
            return std::move(tool);
    return nullptr;
}
