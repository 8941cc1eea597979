/*
 * Runs a task through the local engine script without the hybrid features. run checks that the
 * script is there, jobLine builds the JSON line for it, and the inherited runJob carries the
 * exchange and yields the final status. The class adds no fields of its own, so nothing is kept
 * here between runs.
 */
#include "services/browser/open_ai_computer_use_local_service.h"

#include <QFileInfo>

OpenAiComputerUseLocalService::OpenAiComputerUseLocalService(QObject *parent)
    : LocalEngineClient(false, QString::fromLatin1(kFileName), parent)
{
}

LocalEngineClient::Texts OpenAiComputerUseLocalService::texts(const S &s) const
{
    return {s.tx("OpenAiComputerUseLocalService", "Script not found: "),
            s.tx("OpenAiComputerUseLocalService", "🔧 Installing the local Computer Use runtime (once, ~30MB)…"),
            s.tx("OpenAiComputerUseLocalService",
                 "\n(You can install it by hand in a terminal: pip install playwright httpx)"),
            "OpenAiCUA", s.tx("OpenAiComputerUseLocalService", "Local agent exit code ")};
}

QByteArray OpenAiComputerUseLocalService::jobLine(const std::optional<QString> &token, const QString &task,
                                                  const Secrets &secrets)
{
    QList<QPair<QString, QJsonValue>> keys;
    keys << qMakePair(QStringLiteral("task"), QJsonValue(task));
    // Absent and empty secrets are treated alike: the key is left out, so the job carries either a
    // filled object or none.
    if (secrets && !secrets->isEmpty())
        keys << qMakePair(QStringLiteral("secrets"), QJsonValue(mapObject(*secrets)));
    keys << qMakePair(QStringLiteral("max_turns"), QJsonValue(25));
    keys << qMakePair(QStringLiteral("proxy_url"), QJsonValue(proxyUrl()));
    // A missing token does not stop the run, unlike in the hybrid service; the job just goes out
    // without this key.
    if (token && !token->isEmpty())
        keys << qMakePair(QStringLiteral("auth_token"), QJsonValue(*token));
    return orderedJson(keys);
}

QCoro::Task<ComputerUseStatus> OpenAiComputerUseLocalService::run(
    std::optional<QString> token, std::shared_ptr<ComputerUsePollCancelToken> cancelToken, Progress onProgress,
    Secrets secrets, QString task)
{
    if (!QFileInfo(_scriptPath()).isFile())
        co_return ComputerUseStatus::make(QStringLiteral("error"), texts(s()).missingScript + _scriptPath());
    const QByteArray job = jobLine(token, task, secrets);
    // This engine yields no recipe, hence the null output.
    co_return co_await runJob(job, std::move(onProgress), std::move(cancelToken), secrets, nullptr);
}
