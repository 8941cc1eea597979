#pragma once

#include "models/automation_recipe.h"
#include "models/computer_use_types.h"
#include "services/browser/engine_secrets.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class ChromeSession;
class OpenAiComputerUseLocalService;
class ZarvoHybridCuaService;
class ZarvoProvider;
struct ComputerUsePollCancelToken;

// The browser agent on this computer: the two engine clients and what the
// runs of the lifecycle hand them (token, the Chrome-login switch and its
// one-shot refresh wish), and the recorded macros that the hybrid engine
// learns and replays.
class BrowserLocalController : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kUseChromeLoginKey = "zarvo_use_chrome_login";
    static constexpr const char *kRecipesKey = "zarvo_recipes";

    // The browsers the local engines can drive. Without one of them a
    // local engine is of no use however complete its scripts are, and a
    // browser task goes to the cloud run instead. Tests point it at a fake.
    static inline QStringList engineBrowsers = {
        QStringLiteral("/usr/bin/chromium"), QStringLiteral("/usr/bin/chromium-browser"),
        QStringLiteral("/usr/bin/google-chrome-stable"), QStringLiteral("/usr/bin/google-chrome"),
        QStringLiteral("/opt/google/chrome/chrome")};
    static bool hasEngineBrowser();

    explicit BrowserLocalController(ZarvoProvider &provider);
    ~BrowserLocalController() override;

    ZarvoHybridCuaService &hybridCua() const { return *_hybridCua; }
    ZarvoHybridCuaService &macroRecorder() const { return *_macroRecorder; }
    OpenAiComputerUseLocalService &localCua() const { return *_localCua; }
    ChromeSession &chrome() const { return *_chrome; }
    // Where the engines' token comes from (the signed-in Google session).
    std::function<QCoro::Task<std::optional<QString>>()> &accessToken() { return _accessToken; }

    // ---- Chrome login reuse
    bool useChromeLogin() const { return _useChromeLogin; }
    bool chromeLoginPending() const { return _chromeLoginPending; }
    void setUseChromeLogin(bool value, bool refresh = true);
    void _loadChromeLoginSetting();
    // "ok", "no-chrome" or "error:" and the reason.
    QCoro::Task<QString> openChromeForZarvo();

    // ---- recorded macros
    const QList<AutomationRecipe> &recipeList() const { return _recipeList; }
    // Newest first by the last replay, else the last change.
    QList<AutomationRecipe> recipes() const;
    bool isRecordingMacro() const { return _isRecordingMacro; }
    void _loadRecipes();
    void _saveRecipes();
    void clearAccountData();
    QCoro::Task<> runRecipe(QString id, QMap<QString, QString> params);
    void deleteRecipe(const QString &id);
    QCoro::Task<> startRecordingMacro();
    QCoro::Task<> stopRecordingMacro();

    // One local run of the lifecycle on the chosen engine.
    QCoro::Task<ComputerUseStatus> runLocal(bool hybrid, QString task, std::optional<EngineSecrets> secrets,
                                            std::shared_ptr<ComputerUsePollCancelToken> token,
                                            std::function<void(const ComputerUseStatus &)> onProgress);

    // A local engine can run here: its script and a browser to drive.
    QCoro::Task<bool> engineAvailable(bool hybrid);

private:
    QCoro::Task<> recordInBackground(std::optional<QString> token);
    void progressLine(const ComputerUseStatus &status);
    void post(const QString &text);

    ZarvoProvider &_provider;
    ZarvoHybridCuaService *_hybridCua;
    ZarvoHybridCuaService *_macroRecorder;
    OpenAiComputerUseLocalService *_localCua;
    ChromeSession *_chrome;
    bool _useChromeLogin = false;
    bool _chromeLoginPending = false;
    QList<AutomationRecipe> _recipeList;
    bool _isRecordingMacro = false;
    std::function<QCoro::Task<std::optional<QString>>()> _accessToken;
};
