#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One step of a browser agent, in order.
struct ComputerUseStep
{
    int number = 0;
    QString memory;
    QString nextGoal;
    QString url;
    std::optional<QString> screenshotUrl;
    QStringList actions;
    // Why the step's action failed; empty when it did not.
    QString error;
};

// One file a cloud task produced.
struct ComputerUseArtifact
{
    QString fileId;
    QString kind;
    QString filename;
};

// One state report of a browser task, from the cloud or a local engine.
struct ComputerUseStatus
{
    QString status = QStringLiteral("unknown");
    std::optional<QString> output;
    std::optional<bool> isSuccess;
    QList<ComputerUseStep> steps;
    std::optional<QString> error;
    std::optional<QString> frameUrl;
    std::optional<QString> awaitingQuestion;
    QList<ComputerUseArtifact> artifacts;
    QStringList logs;

    bool isFailed() const
    {
        return status == QLatin1String("failed") || status == QLatin1String("error")
            || status == QLatin1String("timeout");
    }

    static ComputerUseStatus make(const QString &status, const std::optional<QString> &error = std::nullopt)
    {
        ComputerUseStatus s;
        s.status = status;
        s.error = error;
        return s;
    }
};

// The answer to a task creation.
struct ComputerUseCreateResult
{
    QString id;
    std::optional<QString> error;

    bool isSuccess() const { return !id.isEmpty() && !error; }
};
