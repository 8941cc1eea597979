/*
 * Runs a task through the hybrid engine script and keeps the recipe the run hands back. run checks
 * the script and the token, jobLine turns the options into the JSON line, and the inherited runJob
 * carries the exchange. A recording is ended outside that exchange: signalStopRecording puts a
 * file at the path stopFilePath builds, and the recorder polls for it.
 */
#include "services/browser/zarvo_hybrid_cua_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>

ZarvoHybridCuaService::ZarvoHybridCuaService(QObject *parent)
    : LocalEngineClient(true, QString::fromLatin1(kFileName), parent)
{
}

LocalEngineClient::Texts ZarvoHybridCuaService::texts(const S &s) const
{
    return {s.tx("ZarvoHybridCuaService", "Hybrid engine script not found: "),
            s.tx("ZarvoHybridCuaService", "🔧 Installing the hybrid Computer Use runtime (once, ~30MB)…"), QString(),
            "HybridCUA", s.tx("ZarvoHybridCuaService", "Hybrid engine exit code ")};
}

QByteArray ZarvoHybridCuaService::jobLine(const QString &token, const QString &task, bool useChromeLogin,
                                          const Options &o)
{
    // Recording and replaying send use_chrome_login even when the caller did not ask for it; other
    // modes follow the argument.
    const bool macroMode = o.mode == QLatin1String("record") || o.mode == QLatin1String("replay");
    QList<QPair<QString, QJsonValue>> keys;
    keys << qMakePair(QStringLiteral("task"), QJsonValue(task));
    keys << qMakePair(QStringLiteral("mode"), QJsonValue(o.mode));
    if (o.recipe)
        keys << qMakePair(QStringLiteral("recipe"), QJsonValue(*o.recipe));
    if (o.params && !o.params->isEmpty())
        keys << qMakePair(QStringLiteral("params"), QJsonValue(mapObject(*o.params)));
    if (o.secrets && !o.secrets->isEmpty()) {
        keys << qMakePair(QStringLiteral("secrets"), QJsonValue(mapObject(*o.secrets)));
        // Rules travel only along with secrets; when none were given an empty object is sent, so
        // the two keys appear together.
        keys << qMakePair(QStringLiteral("secret_rules"), QJsonValue(o.secretRules.value_or(QJsonObject())));
    }
    if (o.profile && !o.profile->isEmpty())
        keys << qMakePair(QStringLiteral("profile"), QJsonValue(*o.profile));
    if (useChromeLogin || macroMode)
        keys << qMakePair(QStringLiteral("use_chrome_login"), QJsonValue(true));
    // Tied to the caller's own choice, not to macroMode: a recording without useChromeLogin sends
    // use_chrome_login but no refresh.
    if (useChromeLogin && o.refreshChromeLogin)
        keys << qMakePair(QStringLiteral("refresh_chrome_login"), QJsonValue(true));
    if (o.chromeDebugPort)
        keys << qMakePair(QStringLiteral("chrome_debug_port"), QJsonValue(*o.chromeDebugPort));
    if (o.english)
        keys << qMakePair(QStringLiteral("language"), QJsonValue(QStringLiteral("en")));
    keys << qMakePair(QStringLiteral("max_turns"), QJsonValue(40));
    keys << qMakePair(QStringLiteral("proxy_url"), QJsonValue(proxyUrl()));
    keys << qMakePair(QStringLiteral("auth_token"), QJsonValue(token));
    return orderedJson(keys);
}

QCoro::Task<ComputerUseStatus> ZarvoHybridCuaService::run(std::optional<QString> token, Progress onProgress,
                                                          QString task, bool useChromeLogin, Options options)
{
    // Cleared before the checks, so a run that ends early does not leave the recipe of the run
    // before it.
    _lastRecipe.reset();
    if (!QFileInfo(_scriptPath()).isFile())
        co_return ComputerUseStatus::make(QStringLiteral("error"), texts(s()).missingScript + _scriptPath());
    if (!token || token->isEmpty())
        co_return ComputerUseStatus::make(QStringLiteral("error"),
                                          s().tx("ZarvoHybridCuaService",
                                                 "Sign-in required (the hybrid engine needs a gemini-proxy token)"));
    // Overwrites whatever the caller put in the options. With no korean callback the result is
    // false, and the language key is left out.
    options.english = korean && !korean();
    const QByteArray job = jobLine(*token, task, useChromeLogin, options);
    // Lives in the coroutine frame, so the pointer given to runJob stays valid while this run is
    // suspended; the member is set only after runJob returns.
    std::optional<QJsonObject> recipe;
    ComputerUseStatus result
        = co_await runJob(job, std::move(onProgress), options.cancelToken, options.secrets, &recipe);
    _lastRecipe = recipe;
    co_return result;
}

QString ZarvoHybridCuaService::stopFilePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    QString name = QString::fromLatin1(kRecordingProfile);
    // Characters outside ASCII letters, digits, dot, underscore and hyphen become underscores, so
    // a slash in the profile name cannot add a folder level: "a/b" turns into "a_b".
    for (QChar &c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'.' || c == u'_' || c == u'-';
        if (!ok)
            c = u'_';
    }
    if (name.isEmpty())
        name = QStringLiteral("default");
    return base + QStringLiteral("/Zarvo/2fa/") + name + QStringLiteral(".stoprec");
}

QCoro::Task<> ZarvoHybridCuaService::signalStopRecording()
{
    const QString path = stopFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    // The recorder polls for the file and reads it once it exists: written
    // in place, it could be found still empty, so a new file is renamed over
    // it. The engine writes in this folder, and what stands at the name may
    // be its link to a file of the user's: the rename replaces the link
    // itself, where a saved file would have written through it.
    QTemporaryFile f(folder + QStringLiteral("/stop-XXXXXX"));
    // The file must outlive this object under its new name; the failure branch below therefore
    // removes it by hand.
    f.setAutoRemove(false);
    if (f.open()) {
        // The flush brings out write errors before the rename, so a partly written file is removed
        // and does not take the signal's name.
        const bool written = f.write("stop") == 4 && f.flush();
        f.close();
        if (!written || ::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
            QFile::remove(f.fileName());
    }
    co_return;
}
