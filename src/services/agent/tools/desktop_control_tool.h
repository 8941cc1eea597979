#pragma once

#include "services/agent/tools/agent_tool.h"

// "desktop_control": lists a window's interactive elements and acts on one
// of them by index, through the installation's script "zarvo_desktop.py".
class DesktopControlTool : public AgentTool
{
public:
    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;

    static QString _scriptPath();
    // The "perceive" listing of a reply; raises std::runtime_error when
    // "elements" is not a list of objects.
    static QString perceiveListing(const QJsonObject &reply);
};
