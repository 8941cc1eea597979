#pragma once

#include "services/agent/tools/agent_tool.h"

class DesktopInput;

// "mouse_click": moves the pointer to a screen position and clicks (left,
// right or double).
class MouseClickTool : public AgentTool
{
public:
    explicit MouseClickTool(DesktopInput *input = nullptr);

    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;

private:
    DesktopInput *_input;
};
