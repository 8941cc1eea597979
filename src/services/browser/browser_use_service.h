#pragma once

#include "services/browser/computer_use_service.h"

// The state object's handle on the cloud browser agent: a thin wrapper that
// forwards to its one ComputerUseService.
class BrowserUseService
{
public:
    ComputerUseService &computerUse() { return _computerUse; }

    QCoro::Task<ComputerUseCreateResult> createTask(QString task, std::optional<QMap<QString, QString>> secrets)
    {
        return _computerUse.createTask(std::move(task), std::move(secrets));
    }
    QCoro::Task<bool> stopTask(QString taskId) { return _computerUse.stopTask(std::move(taskId)); }
    QCoro::Task<std::optional<QByteArray>> downloadArtifact(QString fileId)
    {
        return _computerUse.downloadArtifact(std::move(fileId));
    }
    void setAuthToken(const std::optional<QString> &token) { _computerUse.setAuthToken(token); }
    void requestCancellation() { _computerUse.requestCancellation(); }

private:
    ComputerUseService _computerUse;
};
