#pragma once

#include "services/agent/tools/agent_tool.h"

// "file_write": writes or appends a text as UTF-8, creating missing folders.
class FileWriteTool : public AgentTool
{
public:
    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;
};
