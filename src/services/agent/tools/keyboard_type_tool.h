#pragma once

#include "services/agent/tools/agent_tool.h"

class CredentialHandles;
class DesktopInput;

// "keyboard_type": pastes a text into the focused window, or sends one key
// combination. A text that is a credential handle of the run, whole, is typed
// key by key as its value, never pasted, and only into a focused field of
// its kind (password or user name) in a window of the entry's site; any
// other text that holds a handle types nothing. A terminal in front gets no
// key unless the user allowed a card that warned about it.
class KeyboardTypeTool : public AgentTool
{
public:
    explicit KeyboardTypeTool(DesktopInput *input = nullptr, CredentialHandles *handles = nullptr);

    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;
    // The window in front for a call that types a text or presses a key:
    // Enter into a terminal runs whatever was typed before it.
    std::optional<TypingTarget> typingTarget(const QJsonObject &args) const override;

    // A key name of the fixed table ("ctrl+s", case and blanks ignored) as a
    // SendKeys string; any other key unchanged, read as a SendKeys string.
    static QString _convertToSendKeys(const QString &key);

private:
    // Why the handle may not be typed now; empty when it may.
    QCoro::Task<QString> refuseSecret(QString text);
    // Why no key may go to the window in front now; empty when they may.
    QString refuseTerminal(const QJsonObject &args) const;

    DesktopInput *_input;
    CredentialHandles *_handles;
};
