#pragma once

#include "services/agent/tools/agent_tool.h"

class CredentialHandles;
class DesktopInput;
class ProcessRunner;

// "desktop_control": lists a window's interactive elements and acts on one
// of them by index, through the installation's script "zarvo_desktop.py".
// Op "type" sets no text in a terminal's window unless the user allowed a
// card that warned about it.
class DesktopControlTool : public AgentTool
{
public:
    // `handles`: the run's vault handles, which op "type" turns back into
    // their values as keyboard_type does; none: a handle is refused.
    // `runner`: runs the script (the process-wide one when null).
    // `input`: the desktop whose windows op "type" may reach (this session's
    // when null).
    explicit DesktopControlTool(CredentialHandles *handles = nullptr, ProcessRunner *runner = nullptr,
                                DesktopInput *input = nullptr);

    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;
    // For op "type": the window titled with the "window" argument, else the
    // window in front.
    std::optional<TypingTarget> typingTarget(const QJsonObject &args) const override;

    static QString _scriptPath();
    // The "perceive" listing of a reply; raises std::runtime_error when
    // "elements" is not a list of objects.
    static QString perceiveListing(const QJsonObject &reply, AppLocale locale = AppLocale::ko);
    // The answer when the desktop has no accessibility bus.
    static QString noAccessibilityText(AppLocale locale = AppLocale::ko);
    // What the user and the model read when the bus was there but did not
    // answer in time, even when asked again.
    static QString lateAccessibilityText(AppLocale locale = AppLocale::ko);

private:
    QCoro::Task<ToolResult> run(QJsonObject args);

    CredentialHandles *_handles;
    ProcessRunner *_runner;
    DesktopInput *_input;
};
