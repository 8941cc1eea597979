/*
 * Runs browser tasks and saved recipes through engines on this machine, and records new recipes
 * from the user's own actions. The constructor plugs its engine calls into the browser agent
 * controller, which then reaches runLocal through those hooks, while replays and recordings go
 * straight to the hybrid service. Replays, recordings and deletions share one in-memory recipe
 * list that is written back to the preferences after each of these changes. Nearly every wait is
 * followed by a check that the controller still exists, since its members may be gone when a
 * coroutine resumes.
 */
#include "providers/browser/browser_local_controller.h"

#include "models/browser_agent_run.h"
#include "providers/browser/browser_agent_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/remote/remote_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "providers/zarvo_provider.h"
#include "services/browser/chrome_session.h"
#include "services/browser/open_ai_computer_use_local_service.h"
#include "services/browser/zarvo_hybrid_cua_service.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/vault/secure_credentials_service.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <utility>

// The services are Qt children of this controller and go with it. The provider's browser
// controller must already exist here, because the body writes into its localEngines().
BrowserLocalController::BrowserLocalController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _hybridCua(new ZarvoHybridCuaService(this))
    , _macroRecorder(new ZarvoHybridCuaService(this))
    , _localCua(new OpenAiComputerUseLocalService(this))
    , _chrome(new ChromeSession(this))
{
    // A callable rather than a stored token: each run asks the remote controller again when it
    // starts.
    _accessToken = [this] { return _provider.remote().getRemoteAccessToken(); };
    const auto korean = [this] { return _provider.s().isKo(); };
    _hybridCua->korean = korean;
    _macroRecorder->korean = korean;
    _localCua->korean = korean;
    BrowserLocalEngines &engines = provider.browser().localEngines();
    engines.isHybridAvailable = [this] { return engineAvailable(true); };
    engines.isComputerUseAvailable = [this] { return engineAvailable(false); };
    engines.run = [this](bool hybrid, QString task, std::optional<EngineSecrets> secrets,
                         std::shared_ptr<ComputerUsePollCancelToken> token,
                         std::function<void(const ComputerUseStatus &)> onProgress) {
        return runLocal(hybrid, std::move(task), std::move(secrets), std::move(token), std::move(onProgress));
    };
    // _macroRecorder is a separate service object and is not cancelled here; a recording ends
    // through stopRecordingMacro.
    engines.cancelAll = [this] {
        _hybridCua->cancel();
        _localCua->cancel();
    };
}

BrowserLocalController::~BrowserLocalController() = default;

// One regular, executable file among the candidate paths is enough; with an empty list the answer
// is false.
bool BrowserLocalController::hasEngineBrowser()
{
    for (const QString &path : std::as_const(engineBrowsers)) {
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return true;
    }
    return false;
}

// The browser check comes first, so without a browser neither engine is asked and both report
// unavailable.
QCoro::Task<bool> BrowserLocalController::engineAvailable(bool hybrid)
{
    if (!hasEngineBrowser()) {
        // One flag for the whole process: std::exchange returns the old value, so the first call
        // logs and later ones stay quiet, whichever engine they ask about.
        static bool logged = false;
        if (!std::exchange(logged, true))
            zlog("BrowserLocal", QStringLiteral("No Chromium or Chrome for the local engines: browser tasks run in the cloud"));
        co_return false;
    }
    // The cast gives both branches of the conditional a common pointer type.
    LocalEngineClient *engine = hybrid ? static_cast<LocalEngineClient *>(_hybridCua) : _localCua;
    const bool ready = co_await engine->isAvailable();
    co_return ready;
}

// ------------------------------------------------------------------ local runs

QCoro::Task<ComputerUseStatus> BrowserLocalController::runLocal(bool hybrid, QString task,
                                                                std::optional<EngineSecrets> secrets,
                                                                std::shared_ptr<ComputerUsePollCancelToken> token,
                                                                std::function<void(const ComputerUseStatus &)> onProgress)
{
    // Watches for this controller's deletion during the waits below. The coroutine's own locals
    // survive that, the members do not.
    QPointer<BrowserLocalController> self(this);
    const std::optional<QString> access = co_await _accessToken();
    // A vanished controller is reported as an ordinary "stopped" status, so the caller still gets
    // a result to finish its run with.
    if (!self)
        co_return ComputerUseStatus::make(QStringLiteral("stopped"), QStringLiteral("사용자 취소"));
    // The refresh wish is used up by the next local run, whichever engine.
    const bool refresh = _chromeLoginPending;
    _chromeLoginPending = false;
    // The computer-use engine cannot hold a login to its site: it gets none.
    if (!hybrid)
        co_return co_await _localCua->run(access, token, std::move(onProgress), std::nullopt, task);

    // Only the hybrid path gets this far. Without secrets both secret fields keep their defaults.
    ZarvoHybridCuaService::Options options;
    if (secrets && !secrets->isEmpty()) {
        options.secrets = secrets->values;
        options.secretRules = secrets->rules();
    }
    options.refreshChromeLogin = refresh;
    options.cancelToken = token;
    // Copied before the next waits, so switching the setting meanwhile cannot make the Chrome
    // restart and the run disagree about it.
    const bool useChrome = _useChromeLogin;
    bool restarted = false;
    const bool scriptThere = co_await _hybridCua->isAvailable();
    if (!self)
        co_return ComputerUseStatus::make(QStringLiteral("stopped"), QStringLiteral("사용자 취소"));
    // Restarting interrupts the user's Chrome, so everything the run needs is checked first. With
    // an empty token, for example, Chrome is left alone, yet the engine is still called and
    // reports the outcome itself.
    if (useChrome && access && !access->isEmpty() && scriptThere && _chrome->_findChromeExe()) {
        options.chromeDebugPort = co_await _chrome->restartWithDebugPort();
        if (!self)
            co_return ComputerUseStatus::make(QStringLiteral("stopped"), QStringLiteral("사용자 취소"));
        // Set whatever the restart returned, so restartWithoutPort follows even when no port came
        // back.
        restarted = true;
    }
    const ComputerUseStatus status
        = co_await _hybridCua->run(access, std::move(onProgress), task, useChrome, options);
    // Chrome leaves its debug-port mode once the run is over. The result already sits in a local,
    // so it can be returned even if the controller goes during this wait.
    if (self && restarted)
        co_await _chrome->restartWithoutPort();
    co_return status;
}

// ------------------------------------------------------------------ Chrome login

void BrowserLocalController::setUseChromeLogin(bool value, bool refresh)
{
    // The refresh wish is raised only together with value true. A call with (false, true) stores
    // the setting as off and leaves an earlier wish as it was.
    _useChromeLogin = value;
    if (value && refresh)
        _chromeLoginPending = true;
    _provider.storage().prefs().setBool(QString::fromLatin1(kUseChromeLoginKey), value);
    _provider.notifyListeners();
}

// Off until the user has chosen. The key does not pass through _userKey, so unlike the recipes
// this setting is not kept per user.
void BrowserLocalController::_loadChromeLoginSetting()
{
    _useChromeLogin = _provider.storage().prefs().getBool(QString::fromLatin1(kUseChromeLoginKey)).value_or(false);
}

QCoro::Task<QString> BrowserLocalController::openChromeForZarvo()
{
    QPointer<BrowserLocalController> self(this);
    const QString answer = co_await _chrome->openForZarvo();
    // Only the answer "ok" turns the setting on, and without a refresh wish; every answer goes
    // back to the caller unchanged.
    if (self && answer == QLatin1String("ok"))
        setUseChromeLogin(true, false);
    co_return answer;
}

// ------------------------------------------------------------------ recipes

QList<AutomationRecipe> BrowserLocalController::recipes() const
{
    // Sorts a copy, highest stamp first, and leaves the stored order alone. Equal stamps keep
    // their stored order: 5, 9, 5 becomes 9, then the first 5, then the second.
    QList<AutomationRecipe> out = _recipeList;
    std::stable_sort(out.begin(), out.end(),
                     [](const AutomationRecipe &a, const AutomationRecipe &b) { return a.stamp() > b.stamp(); });
    return out;
}

// The list is emptied before reading, so a user with nothing saved does not inherit the recipes
// loaded before.
void BrowserLocalController::_loadRecipes()
{
    _recipeList.clear();
    const std::optional<QString> text
        = _provider.storage().prefs().getString(_provider._userKey(QString::fromLatin1(kRecipesKey)));
    if (text && !text->isEmpty())
        _recipeList = AutomationRecipe::decodeList(*text);
}

// Rewrites the whole list under the current user's key, so the list in memory must belong to that
// user.
void BrowserLocalController::_saveRecipes()
{
    _provider.storage().prefs().setString(_provider._userKey(QString::fromLatin1(kRecipesKey)),
                                          AutomationRecipe::encodeList(_recipeList));
}

// Clears memory only. Saving here as well would replace the stored recipes under the current key
// with an empty list.
void BrowserLocalController::clearAccountData()
{
    _recipeList.clear();
}

// An unknown id removes nothing, but the list is still saved and the listeners told.
void BrowserLocalController::deleteRecipe(const QString &id)
{
    _recipeList.removeIf([&](const AutomationRecipe &r) { return r.id == id; });
    _saveRecipes();
    _provider.notifyListeners();
}

// Shows only the newest log line; a status without logs leaves the previous line standing.
void BrowserLocalController::progressLine(const ComputerUseStatus &status)
{
    if (!status.logs.isEmpty())
        _provider.chat().setAgentProgressLine(status.logs.last());
    _provider.notifyListeners();
}

void BrowserLocalController::post(const QString &text)
{
    _provider.chat().postAssistant(_provider.chat().currentChatTab(), text);
    _provider.notifyListeners();
}

// The id and parameters are taken by value because they are used after waits, when a caller's
// references could be dead.
QCoro::Task<> BrowserLocalController::runRecipe(QString id, QMap<QString, QString> params)
{
    QPointer<BrowserLocalController> self(this);
    const auto found = std::find_if(_recipeList.cbegin(), _recipeList.cend(),
                                    [&](const AutomationRecipe &r) { return r.id == id; });
    if (found == _recipeList.cend())
        co_return;
    // A copy, because a deletion or reload during the waits would invalidate the iterator.
    const AutomationRecipe recipe = *found;
    ChatController &chat = _provider.chat();
    // Fixed at the start, so the result lands in the tab where the replay began even if the user
    // switches tabs.
    const ChatTabPtr tab = chat.currentChatTab();
    chat.postAssistant(tab, _provider.s().tx("BrowserLocalController", "▶️ Starting \"%1\"…").arg(recipe.title));
    _provider.notifyListeners();
    try {
        // The vault must be loaded before the next call looks for a login in it.
        co_await _provider.credentials().ensureLoaded();
        if (!self)
            co_return;
        // The title chose the login; it goes only to the site the replay
        // opens, and without a start address only when the user picks it.
        const BrowserAgentController::VaultAttachment attached = co_await _provider.browser()._credentialsForRun(
            QString(), recipe.title, QUrl(recipe.startUrl).host().toLower());
        if (!self)
            co_return;
        const std::optional<QString> token = co_await _accessToken();
        if (!self)
            co_return;
        ZarvoHybridCuaService::Options options;
        options.mode = QStringLiteral("replay");
        options.recipe = recipe.engineRecipe();
        options.params = params;
        if (!attached.secrets.isEmpty()) {
            options.secrets = attached.secrets.values;
            options.secretRules = attached.secrets.rules();
        }
        // A run with the user's Chrome gets its own loopback port.
        const bool scriptThere = co_await _hybridCua->isAvailable();
        if (!self)
            co_return;
        // Unlike runLocal, a replay does not consult the _useChromeLogin setting; the run below is
        // always given true.
        if (_chrome->_findChromeExe() && token && !token->isEmpty() && scriptThere) {
            options.chromeDebugPort = co_await _chrome->restartWithDebugPort();
            if (!self)
                co_return;
        }
        const bool restarted = options.chromeDebugPort.has_value();
        std::function<void(const ComputerUseStatus &)> onProgress = [this, self](const ComputerUseStatus &s) {
            if (self)
                progressLine(s);
        };
        // The engine's task line, kept as the engine has always been given it.
        const QString task = QStringLiteral("레시피 재생: ") + recipe.title;
        const ComputerUseStatus status = co_await _hybridCua->run(token, onProgress, task, true, options);
        if (!self)
            co_return;
        if (restarted)
            co_await _chrome->restartWithoutPort();
        if (!self)
            co_return;
        // Looked up again by id, since the list may have changed during the run. A recipe deleted
        // meanwhile is simply not found. Failed runs count too: a runCount of 2 becomes 3 whatever
        // the status.
        for (AutomationRecipe &r : _recipeList) {
            if (r.id == id) {
                r.lastRunAt = Clock::now();
                ++r.runCount;
            }
        }
        _saveRecipes();
        if (status.status == QLatin1String("finished")) {
            const QString out = status.output.value_or(QString());
            chat.postAssistant(tab, QStringLiteral("✅ ")
                                        + (out.isEmpty() ? _provider.s().tx("BrowserLocalController", "\"%1\" finished").arg(recipe.title) : out));
        } else {
            // Without an error text the status word is shown instead, so a "stopped" run still
            // names a reason.
            const QString why = status.error && !status.error->isEmpty() ? *status.error : status.status;
            chat.postAssistant(tab, _provider.s().tx("BrowserLocalController", "⚠️ The run didn't finish: ") + why);
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        chat.postAssistant(tab, _provider.s().tx("BrowserLocalController", "Error while running: ") + QString::fromUtf8(e.what()));
    }
    // Reached after success, failure and exception alike, so no stale progress line stays in the
    // chat.
    chat.setAgentProgressLine(QString());
    _provider.notifyListeners();
}

QCoro::Task<> BrowserLocalController::startRecordingMacro()
{
    QPointer<BrowserLocalController> self(this);
    if (_isRecordingMacro)
        co_return;
    const bool available = co_await _macroRecorder->isAvailable();
    // The flag is tested again because another start may have got through during the wait.
    if (!self || _isRecordingMacro)
        co_return;
    if (!available) {
        post(_provider.s().tx("BrowserLocalController", "Recording isn't available on this computer."));
        co_return;
    }
    // Raised before the token wait, so a second start in that time is refused.
    _isRecordingMacro = true;
    post(_provider.s().tx("BrowserLocalController", "🔴 Recording started. Do the task yourself in the browser that opens. When you're done, "
                                                  "press \"Stop recording\" and I'll learn the steps and save them as a macro."));
    const std::optional<QString> token = co_await _accessToken();
    if (!self)
        co_return;
    // Not awaited: this call returns while the recording carries on by itself.
    recordInBackground(token);
}

QCoro::Task<> BrowserLocalController::recordInBackground(std::optional<QString> token)
{
    QPointer<BrowserLocalController> self(this);
    ChatController &chat = _provider.chat();
    try {
        // A stop signal left by an earlier recording must not end this one.
        QFile::remove(ZarvoHybridCuaService::stopFilePath());
        ZarvoHybridCuaService::Options options;
        options.mode = QStringLiteral("record");
        options.profile = QString::fromLatin1(ZarvoHybridCuaService::kRecordingProfile);
        std::function<void(const ComputerUseStatus &)> onProgress = [this, self](const ComputerUseStatus &s) {
            if (self)
                progressLine(s);
        };
        const ComputerUseStatus status = co_await _macroRecorder->run(token, onProgress, QString(), true, options);
        if (!self)
            co_return;
        // The learned steps come from the recorder object, not from the returned status, so they
        // are read once the run has ended.
        const std::optional<QJsonObject> recipe = _macroRecorder->lastRecipe();
        _isRecordingMacro = false;
        const QJsonValue steps = recipe ? recipe->value(QLatin1String("steps")) : QJsonValue();
        // Steps decide, not the status: a recipe with steps is saved even if an error was
        // reported, while one with an empty "steps" array counts as nothing recorded.
        if (recipe && steps.isArray() && !steps.toArray().isEmpty()) {
            AutomationRecipe made = AutomationRecipe::fromEngine(*recipe, _provider.s());
            const QString ws = _provider.workspaces().activeWorkspaceId();
            if (!ws.isEmpty())
                made.workspaceId = ws;
            _recipeList << made;
            _saveRecipes();
            const S s = _provider.s();
            // Both values go into a single arg call, so a title that itself contains "%2" is not
            // filled in with the step count.
            QString text = s.tx("BrowserLocalController", "🧩 Learned the macro \"%1\" (%2 steps). ")
                               .arg(made.title, QString::number(made.steps.size()));
            if (!made.params.isEmpty()) {
                QStringList names;
                // A parameter without a label is named by its key: an empty label with key "date",
                // then the label "City", reads "date, City".
                for (const RecipeParam &p : made.params)
                    names << (p.label.isEmpty() ? p.key : p.label);
                text += s.tx("BrowserLocalController", "When you run it, just enter %1. ").arg(names.join(QStringLiteral(", ")));
            }
            text += s.tx("BrowserLocalController", "You can run it any time from the \"Macros\" tab in the left sidebar.");
            chat.postAssistant(chat.currentChatTab(), text);
        } else if (!status.error || status.error->isEmpty()) {
            chat.postAssistant(chat.currentChatTab(), _provider.s().tx("BrowserLocalController", "Nothing was recorded, so nothing was saved. Please try again."));
        } else {
            chat.postAssistant(chat.currentChatTab(), _provider.s().tx("BrowserLocalController", "Couldn't save the recording: ") + *status.error);
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // Left raised, the flag would make startRecordingMacro refuse every later recording.
        _isRecordingMacro = false;
        chat.postAssistant(chat.currentChatTab(), _provider.s().tx("BrowserLocalController", "Error while recording: ") + QString::fromUtf8(e.what()));
    }
    chat.setAgentProgressLine(QString());
    _provider.notifyListeners();
}

// Only signals the recorder. The flag stays up until recordInBackground sees the run end, and that
// coroutine saves the recipe and posts the outcome.
QCoro::Task<> BrowserLocalController::stopRecordingMacro()
{
    QPointer<BrowserLocalController> self(this);
    if (!_isRecordingMacro)
        co_return;
    co_await ZarvoHybridCuaService::signalStopRecording();
    if (!self)
        co_return;
    post(_provider.s().tx("BrowserLocalController", "⏹️ Recording stopped. Working out the steps you just did…"));
}
