#pragma once

#include "services/agent/tools/agent_tool.h"

class DesktopInput;

// "window_focus": lists the titled windows, or brings the first whose title
// contains a text to the front.
class WindowFocusTool : public AgentTool
{
public:
    explicit WindowFocusTool(DesktopInput *input = nullptr);

    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;

private:
    DesktopInput *_input;
};
