#pragma once

#include "services/agent/tools/agent_tool.h"

class ProcessRunner;

// "process_start": opens a path or an address with the desktop's opener, or
// starts a program with its arguments, and answers without waiting for it.
class ProcessStartTool : public AgentTool
{
public:
    static constexpr int kOpenerLimitMs = 10'000;

    explicit ProcessStartTool(ProcessRunner *runner = nullptr);

    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;

private:
    ProcessRunner *_runner;
};
