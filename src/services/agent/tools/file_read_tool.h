#pragma once

#include "services/agent/tools/agent_tool.h"

// "file_read": a text file of at most 10 MiB, its first lines and its line count.
class FileReadTool : public AgentTool
{
public:
    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;
};
