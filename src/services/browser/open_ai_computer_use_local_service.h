#pragma once

#include "services/browser/local_engine_client.h"

// The local computer-use engine: a plain browser run with the back-end's AI
// proxy, without recordings or the user's Chrome.
class OpenAiComputerUseLocalService : public LocalEngineClient
{
    Q_OBJECT
public:
    static constexpr const char *kFileName = "zarvo_cua_local.py";

    explicit OpenAiComputerUseLocalService(QObject *parent = nullptr);

    QCoro::Task<ComputerUseStatus> run(std::optional<QString> token,
                                       std::shared_ptr<ComputerUsePollCancelToken> cancelToken, Progress onProgress,
                                       Secrets secrets, QString task);
    static QByteArray jobLine(const std::optional<QString> &token, const QString &task, const Secrets &secrets);

protected:
    Texts texts(const S &s) const override;
};
