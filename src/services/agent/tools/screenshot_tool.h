#pragma once

#include "services/agent/tools/agent_tool.h"

// "screenshot": captures the primary screen into a PNG file and answers its
// path, its size and the image as base64 (cut at kBase64Cap characters).
class ScreenshotTool : public AgentTool
{
public:
    static constexpr qsizetype kBase64Cap = 500'000;

    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;

    // Where a screenshot without savePath goes: a folder of ours in the
    // user's cache, mode 0700 (empty when it cannot be made so).
    static QString defaultFolder();
};
