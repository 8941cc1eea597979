#pragma once

#include "services/agent/tools/agent_tool.h"

// "file_list": the entries of one folder, or of its whole tree, at most 100 lines.
class FileListTool : public AgentTool
{
public:
    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;
};
