#pragma once

#include "services/agent/tools/agent_tool.h"

class ProcessRunner;
struct ProcessOutcome;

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

    // The program a target starts, as a full path; none when the target is
    // a document, a folder or an address, which the desktop's opener takes.
    static std::optional<QString> programOf(const QString &target);

    // The argument the runtime adds when the user's card said that the
    // program will see and control the screen: only then does it get the
    // display and the session's buses inside the sandbox.
    static inline const QString kDesktopFlag = QStringLiteral("__zarvo_desktop");

    // Why the desktop's opener did not open the target, by how it ended:
    // only an exit of 0 means an application took it. None when one did.
    static std::optional<QString> openerFailure(const ProcessOutcome &outcome, const QString &target, const S &t);

private:
    ProcessRunner *_runner;
};
