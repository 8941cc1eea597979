#pragma once

#include "services/agent/tools/agent_tool.h"

class CredentialHandles;
class DesktopInput;

// "keyboard_type": pastes a text into the focused window, or sends one key
// combination. A text that holds a credential handle of the run is typed key
// by key with the handle replaced, never pasted, and reported as written.
class KeyboardTypeTool : public AgentTool
{
public:
    explicit KeyboardTypeTool(DesktopInput *input = nullptr, CredentialHandles *handles = nullptr);

    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;

    // A key name of the fixed table ("ctrl+s", case and blanks ignored) as a
    // SendKeys string; any other key unchanged, read as a SendKeys string.
    static QString _convertToSendKeys(const QString &key);

private:
    DesktopInput *_input;
    CredentialHandles *_handles;
};
