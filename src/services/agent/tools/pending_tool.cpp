#include "services/agent/tools/pending_tool.h"

#include "services/agent/tools/tool_schema.h"

#include <QJsonArray>

PendingTool::PendingTool(QString name, QString description, QJsonObject schema)
    : _name(std::move(name))
    , _description(std::move(description))
    , _schema(std::move(schema))
{
}

// The arguments are ignored, so even a malformed call gets this same answer. The text does not go
// through texts() and is Korean in every locale.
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

// Each call builds new objects, which the caller owns; nothing is shared between two lists.
std::vector<std::unique_ptr<AgentTool>> PendingTool::laterTools()
{
    std::vector<std::unique_ptr<AgentTool>> tools;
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
    // The temporary list lives until the loop ends, so its elements can be moved from. The move is
    // needed because tool is a reference and a unique_ptr cannot be copied; the rest of the list
    // is destroyed on return.
    for (auto &tool : laterTools())
        if (tool->name() == name)
            return std::move(tool);
    return nullptr;
}
