#pragma once

#include "services/agent/tools/agent_tool.h"

#include <QStringList>

// "office_control": writes .xlsx and .docx files, drives Office or opens a
// file through the installation's script "zarvo_office.py".
class ProcessRunner;

class OfficeTool : public AgentTool
{
public:
    // runner: runs the script (the process-wide one when null).
    explicit OfficeTool(ProcessRunner *runner = nullptr);

    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;

    static QString _scriptPath();
    // The pip packages an op needs and the modules that prove them; empty for
    // "open" and any op the table does not name.
    struct Packages
    {
        QStringList packages;
        QStringList modules;
    };
    static Packages packagesFor(const QString &op);

private:
    ProcessRunner *_runner;
};
