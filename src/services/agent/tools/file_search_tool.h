#pragma once

#include "services/agent/tools/agent_tool.h"

// "file_search": the first files below a folder whose name matches, newest first.
class FileSearchTool : public AgentTool
{
public:
    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;
};
