#pragma once

#include "services/agent/tools/agent_tool.h"

// "file_copy": copies one file, replacing what stands at the destination.
class FileCopyTool : public AgentTool
{
public:
    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;
};
