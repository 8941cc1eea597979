#pragma once

#include "services/agent/tools/agent_tool.h"

class DesktopInput;

// "kakao_send": sends a message, a file or both to a chat room through the
// running KakaoTalk desktop messenger, the way a user would with its keys.
class KakaoTalkSendTool : public AgentTool
{
public:
    explicit KakaoTalkSendTool(DesktopInput *input = nullptr);

    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;
    // The messenger runs outside the sandbox: the running one's program.
    std::optional<QString> outsideProgram(const QJsonObject &args) const override;
    // No KakaoTalk running with a window on this display.
    std::optional<QString> unavailable(const QJsonObject &args) const override;

private:
    // The KakaoTalk process whose window is on this display: another
    // display's messenger (another session of the same user) is not the one
    // the keys would reach.
    std::optional<qint64> processOnDisplay() const;
    // Why nothing here can take the call; none when a messenger can.
    std::optional<QString> missingMessenger() const;

    DesktopInput *_input;
};
