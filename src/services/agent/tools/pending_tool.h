#pragma once

#include "services/agent/tools/agent_tool.h"

#include <memory>
#include <vector>

// A tool whose work is not in this build yet. The model already sees its
// name, description and schema; every call answers a failure result, so the
// model learns at once that it cannot use it and plans around it.
class PendingTool : public AgentTool
{
public:
    PendingTool(QString name, QString description, QJsonObject schema);

    QString name() const override { return _name; }
    QString description() const override { return _description; }
    QJsonObject parameterSchema() const override { return _schema; }
    QCoro::Task<ToolResult> execute(QJsonObject args) override;

    // The tools after the desktop input tools that this build lacks, in
    // registry order: the credential lookup.
    static std::vector<std::unique_ptr<AgentTool>> laterTools();
    // The later tool of that name; none when this build has the tool itself.
    static std::unique_ptr<AgentTool> later(const QString &name);

private:
    QString _name;
    QString _description;
    QJsonObject _schema;
};
