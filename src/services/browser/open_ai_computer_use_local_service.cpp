#include "services/browser/open_ai_computer_use_local_service.h"

#include <QFileInfo>

OpenAiComputerUseLocalService::OpenAiComputerUseLocalService(QObject *parent)
    : LocalEngineClient(false, QString::fromLatin1(kFileName), parent)
{
}

LocalEngineClient::Texts OpenAiComputerUseLocalService::texts() const
{
    return {QStringLiteral("스크립트 없음: "), QStringLiteral("🔧 로컬 Computer Use 런타임을 최초 1회 설치합니다 (~30MB)…"),
            QStringLiteral("\n(터미널: pip install playwright httpx 로 수동 설치 가능)"), "OpenAiCUA",
            QStringLiteral("로컬 에이전트 종료 코드 ")};
}

QByteArray OpenAiComputerUseLocalService::jobLine(const std::optional<QString> &token, const QString &task,
                                                  const Secrets &secrets)
{
    QList<QPair<QString, QJsonValue>> keys;
    keys << qMakePair(QStringLiteral("task"), QJsonValue(task));
    if (secrets && !secrets->isEmpty())
        keys << qMakePair(QStringLiteral("secrets"), QJsonValue(mapObject(*secrets)));
    keys << qMakePair(QStringLiteral("max_turns"), QJsonValue(25));
    keys << qMakePair(QStringLiteral("proxy_url"), QJsonValue(proxyUrl()));
    if (token && !token->isEmpty())
        keys << qMakePair(QStringLiteral("auth_token"), QJsonValue(*token));
    return orderedJson(keys);
}

QCoro::Task<ComputerUseStatus> OpenAiComputerUseLocalService::run(
    std::optional<QString> token, std::shared_ptr<ComputerUsePollCancelToken> cancelToken, Progress onProgress,
    Secrets secrets, QString task)
{
    if (!QFileInfo(_scriptPath()).isFile())
        co_return ComputerUseStatus::make(QStringLiteral("error"), texts().missingScript + _scriptPath());
    const QByteArray job = jobLine(token, task, secrets);
    co_return co_await runJob(job, std::move(onProgress), std::move(cancelToken), secrets, nullptr);
}
