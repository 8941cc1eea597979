#pragma once

#include "services/browser/local_engine_client.h"

#include <QJsonObject>

// What a hybrid run is given besides its token, task and Chrome switch.
struct HybridRunOptions
{
    QString mode = QStringLiteral("run");
    std::optional<QJsonObject> recipe;
    std::optional<QMap<QString, QString>> params;
    std::optional<QString> profile;
    std::optional<QMap<QString, QString>> secrets;
    // Where each secret may be typed (site and field); a secret without a
    // rule is never typed.
    std::optional<QJsonObject> secretRules;
    bool refreshChromeLogin = false;
    std::shared_ptr<ComputerUsePollCancelToken> cancelToken;
    // Loopback port of the user's Chrome, for this run only.
    std::optional<int> chromeDebugPort;
    // The engine's own messages in English instead of Korean.
    bool english = false;
};

// The hybrid engine: browser runs, macro recordings and replays in the
// user's browser, with the back-end's AI proxy as the signed-in user.
class ZarvoHybridCuaService : public LocalEngineClient
{
    Q_OBJECT
public:
    static constexpr const char *kFileName = "zarvo_hybrid_cua.py";
    static constexpr const char *kRecordingProfile = "macro_rec";

    explicit ZarvoHybridCuaService(QObject *parent = nullptr);

    using Options = HybridRunOptions;

    QCoro::Task<ComputerUseStatus> run(std::optional<QString> token, Progress onProgress, QString task,
                                       bool useChromeLogin, Options options = {});
    // The job line as the engine receives it.
    static QByteArray jobLine(const QString &token, const QString &task, bool useChromeLogin, const Options &options);

    const std::optional<QJsonObject> &lastRecipe() const { return _lastRecipe; }

    // "<XDG data home>/Zarvo/2fa/<profile>.stoprec"
    static QString stopFilePath();
    // Asks the recording engine to end its recording; failures are ignored.
    static QCoro::Task<> signalStopRecording();

protected:
    Texts texts(const S &s) const override;

private:
    std::optional<QJsonObject> _lastRecipe;
};
