#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The outcome of one tool call: what the model, the logs and the step lines
// see (output) and structured detail for callers (metadata).
class ToolResult
{
public:
    ToolResult(bool success, QString output, std::optional<QJsonObject> metadata = std::nullopt);
    // An empty failure; the coroutine machinery needs one to wait with.
    ToolResult() = default;

    static ToolResult ok(QString output, std::optional<QJsonObject> metadata = std::nullopt);
    static ToolResult failure(QString output, std::optional<QJsonObject> metadata = std::nullopt);

    bool success() const { return _success; }
    const QString &output() const { return _output; }
    const std::optional<QJsonObject> &metadata() const { return _metadata; }

    // {"success", "output"} and "metadata" only when there is some.
    QJsonObject toJson() const;

private:
    bool _success = false;
    QString _output;
    std::optional<QJsonObject> _metadata;
};
