#include "providers/zarvo_provider.h"

#include "providers/calendar/auto_schedule_controller.h"
#include "providers/briefing/briefing_controller.h"
#include "providers/browser/browser_agent_controller.h"
#include "providers/browser/browser_local_controller.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/capture/capture_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/cycles/cycle_controller.h"
#include "providers/memo/enrichment_controller.h"
#include "providers/board/expiry_controller.h"
#include "providers/local_server/local_server_controller.h"
#include "providers/home/home_widget_controller.h"
#include "providers/home/home_controller.h"
#include "providers/mail/mail_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/memo/pinned_platforms.h"
#include "providers/remote/movra_controller.h"
#include "providers/notion/notion_controller.h"
#include "providers/remote/remote_controller.h"
#include "providers/google/session_controller.h"
#include "providers/slack/slack_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/voice/voice_controller.h"
#include "providers/voice/voice_mode_controller.h"
#include "providers/proactive/proactive_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "services/core/developer_password.h"
#include "services/core/endpoints.h"
#include "services/files/file_storage_service.h"
#include "services/agent/approval_gate.h"
#include "services/agent/local_agent_runtime.h"
#include "services/agent/tools/credential_handles.h"
#include "services/ai/agent_service.h"
#include "services/calendar/alarm_service.h"
#include "services/memo/ai_parser_service.h"
#include "services/capture/share_receiver_service.h"
#include "services/ai/gemini_service.h"
#include "services/cycles/cycle_texts.h"
#include "services/google/google_calendar_service.h"
#include "services/learning/learning_engine_service.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/vault/secure_credentials_service.h"
#include "platform/data_protection.h"
#include "platform/desktop_url_launcher.h"
#include "platform/python_runtime_bootstrap.h"
#include "platform/quit_signal_watcher.h"
#include "theme/app_theme.h"
#include "utils/account_key.h"
#include "utils/clock.h"
#include "utils/idle_slices.h"
#include "utils/app_paths.h"
#include "utils/log.h"
#include "utils/url_utils.h"

#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <exception>

namespace {

// A killed child is gone within milliseconds; this only bounds a hung one.
constexpr int kChildExitWaitMs = 1000;

// The trimmed lines of the pages other than skip.
QSet<QString> linesOfPages(const QList<MemoPage> &pages, const MemoPage *skip)
{
    QSet<QString> lines;
    for (const MemoPage &page : pages) {
        if (skip && page.id == skip->id)
            continue;
        for (const QStringView line : QStringView(page.text).split(u'\n'))
            lines.insert(line.trimmed().toString());
    }
    return lines;
}

// Whether the trimmed line stands as a whole line (spaces around it aside)
// on one of the pages other than skip, found without splitting every page
// into its lines.
bool isLineOnPages(const QList<MemoPage> &pages, const QString &line, const MemoPage *skip)
{
    const auto blankTo = [](QStringView text) {
        for (const QChar c : text) {
            if (!c.isSpace())
                return false;
        }
        return true;
    };
    if (line.isEmpty())
        return false;
    for (const MemoPage &page : pages) {
        if (skip && page.id == skip->id)
            continue;
        const QStringView text(page.text);
        for (qsizetype at = text.indexOf(line); at >= 0; at = text.indexOf(line, at + 1)) {
            const qsizetype start = at == 0 ? -1 : text.lastIndexOf(u'\n', at - 1);
            const qsizetype lineStart = start + 1;
            const qsizetype after = at + line.size();
            qsizetype lineEnd = text.indexOf(u'\n', after);
            if (lineEnd < 0)
                lineEnd = text.size();
            if (blankTo(text.mid(lineStart, at - lineStart)) && blankTo(text.mid(after, lineEnd - after)))
                return true;
        }
    }
    return false;
}

} // namespace

ZarvoProvider::ZarvoProvider(QObject *parent)
    : QObject(parent)
    , _storage(std::make_unique<StorageService>())
    , _fileStorage(std::make_unique<FileStorageService>())
    , _lastInteractionAt(Clock::now())
{
    setDefaultUrlLauncher(std::make_shared<DesktopUrlLauncher>());
    // The Python tools fetch their packages from the back-end's endpoints.
    PythonRuntimeBootstrap::packageSources = [] {
        const Endpoints &endpoints = Endpoints::current();
        return PythonRuntimeBootstrap::PackageSources{endpoints.pythonPackageIndex, endpoints.pipInstaller};
    };
    // Services of the subsystems that exist are built here; nothing is read
    // from disk before init().
    // First: every data change of the controllers below refreshes the summary.
    _homeWidget = new HomeWidgetController(*this);
    _memo = new MemoController(*this);
    _sync = new SyncController(*this);
    _session = new SessionController(*this);
    _home = new HomeController(*this);
    _workspaces = new WorkspaceController(*this);
    _chat = new ChatController(*this);
    _cycles = new CycleController(*this);
    _calendar = new CalendarController(*this);
    _mail = new MailController(*this);
    _notion = new NotionController(*this);
    _slack = new SlackController(*this);
    _autoSchedule = new AutoScheduleController(*this);
    _voice = new VoiceController(*this);
    _voiceMode = new VoiceModeController(*this);
    _proactive = new ProactiveController(*this);
    _remote = new RemoteController(*this);
    _capture = new CaptureController(*this);
    _browser = new BrowserAgentController(*this);
    _browserLocal = new BrowserLocalController(*this);
    _movra = new MovraController(*this);
    _briefing = new BriefingController(*this);
    connectChatHooks();
    _learning = new LearningEngineService(this);
    _enrichment = new EnrichmentController(*this);
    _alarms = new AlarmService(this);
    // A reminder is remembered by its memo line for as long as some page
    // still holds that line.
    _alarms->writtenLines = [this] { return linesOfPages(_memo->pages(), nullptr); };
    _alarms->isLineWritten = [this](const QString &line) { return isLineOnPages(_memo->pages(), line, nullptr); };
    // The reminders of the pages not shown ring too: the shown page's list
    // is scheduled, and these lines beside it.
    _alarms->isOnOtherPage = [this](const QString &line) {
        return isLineOnPages(_memo->pages(), line, _memo->currentPage());
    };
    _alarms->otherPagesLines = [this] { return linesOfPages(_memo->pages(), _memo->currentPage()); };
    _alarms->taskForLine = [](const QString &line) {
        const QList<TaskItem> read = AiParserService().parseNotes(line);
        return read.isEmpty() ? TaskItem{} : read.first();
    };
    _alarms->lineAlarmsChanged = [this] { _memo->_storeLineAlarms(); };
    _expiry = new ExpiryController(*this);
    _localServer = new LocalServerController(*this);
    _gemini = new GeminiService(nullptr, this);
    _agent = new AgentService(nullptr, this);
    _localAgent = new LocalAgentRuntime(nullptr, this);
    _approvals = new ApprovalGate(this);
    _localAgent->setApprovalGate(_approvals);
    _localAgent->_registerTools();
    _localAgent->credentialHandles().vault = [this]() -> SecureCredentialsService * {
        return _storage->isAttached() ? &credentials() : nullptr;
    };
    // The memo analysis asks the AI first and falls back to the local parser.
    _memo->setAiAnalyzer(_gemini->analyzer());
}

ZarvoProvider::~ZarvoProvider()
{
    if (!_disposed)
        dispose();
    // The controllers are children, which ~QObject would delete only after
    // this object's members (the store among them) are gone, while a
    // controller's members or a coroutine that their end wakes may still use
    // them. They go here instead, the newest first: a controller made later
    // may use one made before it, never the other way round.
    QList<QPointer<QObject>> controllers;
    for (QObject *child : children())
        controllers.append(child);
    for (auto it = controllers.crbegin(); it != controllers.crend(); ++it)
        delete it->data();
}

void ZarvoProvider::setStorageForTests(std::unique_ptr<StorageService> storage)
{
    _storage = std::move(storage);
    _storageInjected = true;
}

template<typename Fn>
void ZarvoProvider::runStep(const char *name, Fn &&fn)
{
    // Start-up must always reach isInitialized: a step that throws is logged
    // and the next one runs.
    try {
        fn();
    } catch (const std::exception &e) {
        zlog("Init", QString::fromLatin1(name) + QStringLiteral(" failed (non-fatal): ") + QString::fromUtf8(e.what()));
    } catch (...) {
        zlog("Init", QString::fromLatin1(name) + QStringLiteral(" failed (non-fatal): unknown error"));
    }
}

void ZarvoProvider::seam(const char *name) const
{
    // Logged once per run so that a periodic step does not flood the log.
    const QByteArray key(name);
    if (_seamsLogged.contains(key))
        return;
    _seamsLogged.insert(key);
    zlog("Zarvo", QString::fromLatin1(name) + QStringLiteral(" is not available in this build; skipped"));
}

QCoro::Task<> ZarvoProvider::init()
{
    QPointer<ZarvoProvider> self(this);

    // 1. The preference store comes first: everything after reads it.
    if (!_storage->isAttached()) {
        bool attached = false;
        try {
            attached = co_await _storage->init();
        } catch (const std::exception &e) {
            zlog("Init", QStringLiteral("Preference store failed: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
        if (!attached) {
            // Without a store there is nothing to load; start with defaults in
            // memory so that the window still opens.
            _storage = std::make_unique<StorageService>();
            _storage->initWith(std::make_unique<PreferenceStore>(QString()), nullptr);
        }
    }

    _watchStorage();
    runStep("Developer mode", [&] {
        _developerMode = _storage->loadDeveloperMode();
        // A clear password from an earlier version is hashed before anything else runs.
        if (_storage->isAttached())
            DeveloperPassword::hashStoredValue(_storage->prefs());
    });
    runStep("File store", [&] { _fileStorage->init(); });
    runStep("Learning engine", [&] {
        _learning->init();
        _refreshPlaybookCache();
        _learning->recordSessionFocused();
    });
    // Not awaited: the vault's first user waits for the same load.
    runStep("Credentials vault", [&] { credentials().ensureLoaded(); });
    runStep("Settings", [&] {
        _locale = _storage->loadLocale();
        installAppTranslations(_locale);
        _isDarkMode = _storage->loadThemeDark();
        AppTheme::isDark = _isDarkMode;
        _briefing->loadSettings();
        _wakeEnabled = _storage->loadHeyZarvoWakeEnabled();
    });
    runStep("Notion", [&] { _notion->initAtStartup(); });
    runStep("Accounts", [&] {
        // Both restores run on while start-up continues.
        _mail->startRestores();
        // Not awaited: it polls on its own once its token has come.
        _movra->_initMovra();
    });
    runStep("Calendar side", [&] {
        _calendarOnRight = _storage->prefs().getBool(QString::fromLatin1(PrefKeys::calendarOnRight)).value_or(false);
    });
    runStep("Layout", [&] { _loadLeftSidebarState(); });
    runStep("Assistants", [&] {
        _proactive->_initProactiveAssistant();
        _autoSchedule->_initAutoScheduler();
        _slack->_initSlack();
    });

    // 12. The silent sign-in block guards itself; whatever happens there,
    // start-up goes on.
    co_await _session->signInAtStartup(_deferStartupSync);
    if (!self)
        co_return;

    // The analysis asks the model with the token the sync brings: when the
    // sync waits for the first paint, so does the analysis.
    if (!_session->startupSyncPending())
        runFirstAnalysis();
    runStep("Share receiver", [&] { _capture->initShareReceiver(); });
    runStep("Remote and clipboard", [&] {
        _remoteReceiveEnabled = _storage->loadRemoteReceiveEnabled();
        _capture->startWatchingAtStartup();
    });
    // A reading held for the first frame arms its own reminders.
    runStep("Alarms", [&] {
        if (!_memo->primedTasksPending())
            _alarms->scheduleAllAlarms(_memo->rawTasks());
    });
    runStep("Expiry timer", [&] {
        _expiryTimer = new QTimer(this);
        _expiryTimer->setInterval(_timings.expiryCheckMs);
        connect(_expiryTimer, &QTimer::timeout, this, [this] { _checkExpiredTasks(); });
        _expiryTimer->start();
    });
    runStep("Cycles", [&] {
        if (!_needsLogin) {
            _cycles->_loadCycleTasks();
            _cycles->_pullCycleResultsFromServer();
        }
    });
    runStep("Local server", [&] { _localServer->_initLocalServer(); });
    runStep("Cycle results timer", [&] {
        _cycleResultsTimer = new QTimer(this);
        _cycleResultsTimer->setInterval(_timings.cycleResultsMs);
        connect(_cycleResultsTimer, &QTimer::timeout, this, [this] { _pullCycleResultsFromServer(); });
        _cycleResultsTimer->start();
    });
    runStep("Remote callbacks", [&] { _remote->installHandlers(); });

    _isInitialized = true;
    _afterStartPending = true;
    notifyListeners();
    if (!_deferAfterStart)
        runAfterStart();
}

void ZarvoProvider::runAfterStart()
{
    if (!_afterStartPending)
        return;
    _afterStartPending = false;
    _queueAfterStartStep(0);
}

void ZarvoProvider::_queueAfterStartStep(int step)
{
    // Each step takes a turn of the loop of its own, and a slice of the
    // turn's idle work (IdleSlices) like the editor's and the board's: run
    // together at the first frame, the widget's summary and the briefing's
    // request over a long page's tasks held a key typed then for 10-15 ms.
    // The listener comes last, once the state is complete: starting it loads
    // the sound module and asks for the audio devices (6-7 ms).
    QTimer::singleShot(0, this, [this, step] {
        if (_disposed)
            return;
        if (!IdleSlices::claim()) {
            _queueAfterStartStep(step);
            return;
        }
        bool more = true;
        switch (step) {
        case 0:
            // Not awaited: the home screen is up while the widget's items come in.
            runStep("Home widget", [&] { _homeWidget->_bootstrapHomeWidget(); });
            break;
        case 1:
            // Not awaited: the card shows over the home screen once it is up.
            runStep("Briefing", [&] { _briefing->_checkAndTriggerMorningBriefing(); });
            break;
        case 2:
            runStep("Inactivity timer", [&] { _briefing->_startInactivityTimer(); });
            break;
        default:
            runStep("Wake phrase", [&] {
                _voiceMode->_bindHeyZarvoWake();
                _voiceMode->_syncHeyZarvoWakeRunning();
            });
            more = false;
            break;
        }
        if (more)
            _queueAfterStartStep(step + 1);
    });
}

void ZarvoProvider::runFirstAnalysis()
{
    runStep("First analysis", [&] {
        if (!_memo->currentPageIsBlank())
            _memo->_analyzeWithGemini();
        else
            _checkExpiredTasks();
    });
}

bool ZarvoProvider::startupSyncPending() const
{
    return _session->startupSyncPending();
}

QCoro::Task<> ZarvoProvider::runDeferredStartupSync()
{
    QPointer<ZarvoProvider> self(this);
    if (!_session->startupSyncPending())
        co_return;
    const bool ran = co_await _session->finishStartupSync();
    if (!self || !ran)
        co_return;
    runFirstAnalysis();
}

void ZarvoProvider::enterGuestState()
{
    _needsLogin = true;
    _memo->resetToDefaultPage();
    _chat->_loadChatTabs();
    _browserLocal->_loadRecipes();
}

QList<SavedFile> ZarvoProvider::savedFiles() const
{
    return _fileStorage->savedFiles();
}

void ZarvoProvider::_loadLeftSidebarState()
{
    _home->_loadLeftSidebarLayout();
    // Stored beside the layout, read by panels of other subsystems.
    _chat->loadSettings();
    _browserLocal->_loadChromeLoginSetting();
    _calendar->loadTimeZoneSetting();
    credentials().ensureLoaded();
    _chat->_loadBookmarks();
}

SecureCredentialsService &ZarvoProvider::credentials()
{
    if (!_credentials) {
        DataProtection *protection = _storage->protection();
        _credentials = new SecureCredentialsService(_storage->prefs(),
                                                    protection ? *protection : DataProtection::instance(), this);
        _credentials->setAccount(_userEmail);
        _credentials->setPersonName(_userName);
    }
    return *_credentials;
}

void ZarvoProvider::setUserEmail(const std::optional<QString> &email)
{
    _userEmail = email;
    // New logins belong to the account signed in when they are made.
    if (_credentials)
        _credentials->setAccount(email);
}

void ZarvoProvider::setUserName(const std::optional<QString> &name)
{
    _userName = name;
    if (_credentials)
        _credentials->setPersonName(name);
}

void ZarvoProvider::recordUserInteraction()
{
    _lastInteractionAt = Clock::now();
}

void ZarvoProvider::_markPageDirty(const QString &pageId)
{
    _sync->_markPageDirty(pageId);
}

void ZarvoProvider::_pushToCloud()
{
    _sync->_pushToCloud();
}

void ZarvoProvider::_pushToCloudImmediate()
{
    // Callers go on at once; the push completes on its own.
    _sync->_pushToCloudImmediate();
}

void ZarvoProvider::_checkExpiredTasks()
{
    // The check refreshes every D-day first.
    _expiry->_checkExpiredTasks();
}

void ZarvoProvider::_refreshPlaybookCache()
{
    const QString playbook = _learning->playbook();
    _agent->setPlaybookContext(playbook);
    _gemini->setPlaybookContext(playbook);
}

void ZarvoProvider::_pullCycleResultsFromServer()
{
    _cycles->_pullCycleResultsFromServer();
}

void ZarvoProvider::connectChatHooks()
{
    ChatHooks &hooks = _chat->hooks();
    MailController *mail = _mail;
    hooks.isRecentGmailInboxIntent = [](const QString &text) { return MailController::_isRecentGmailInboxIntent(text); };
    hooks.isGmailBound = [mail] { return mail->isGmailReady(); };
    hooks.checkGmail = [mail] { return mail->_checkGmail(); };
    GoogleCalendarService *google = &_session->googleCalendar();
    CalendarController *calendar = _calendar;
    CycleController *cycles = _cycles;
    hooks.addEventWithDescription = [google](QString title, QDateTime start, QString description,
                                             std::optional<QString> rule) {
        return google->addEventWithDescription(std::move(title), std::move(start), std::move(description),
                                               std::move(rule));
    };
    hooks.deleteEventsByTitle = [google](QString title, std::optional<QDateTime> date) {
        return google->deleteEventsByTitle(std::move(title), std::move(date));
    };
    hooks.fetchGoogleEvents = [calendar] { return calendar->fetchGoogleEvents(); };
    hooks.syncAllTasksToGoogleCalendar = [calendar] { return calendar->_syncAllTasksToGoogleCalendar(); };
    hooks.describeRecurrence = [this](const QString &rule) { return CycleTexts::describeRecurrence(rule, s()); };
    NotionController *notion = _notion;
    hooks.isRecentNotionIntent = [](const QString &text) { return NotionController::_isRecentNotionIntent(text); };
    hooks.checkNotionRecentChangesToChat = [notion](bool onlyNew) {
        return notion->checkNotionRecentChangesToChat(onlyNew);
    };
    hooks.addChatTaskToCycle = [cycles](std::optional<QJsonObject> data, QString text) {
        return cycles->addChatTaskToCycle(std::move(data), std::move(text));
    };
    BrowserAgentController *browser = _browser;
    hooks.scheduleBrowserAgent = [browser](QString task, QString target, std::optional<QString> targetId,
                                           std::optional<QString> remoteId) {
        browser->_scheduleBrowserAgent(task, target, targetId, remoteId);
    };
}

bool ZarvoProvider::hasExpiredTasksToOffer() const
{
    return _expiry->hasExpiredTasksToOffer();
}

bool ZarvoProvider::hasPendingExpiredTasks() const
{
    return _expiry->hasPendingExpiredTasks();
}

std::optional<QString> ZarvoProvider::pendingSharedImage() const
{
    return _capture->pendingSharedImage();
}

bool ZarvoProvider::clipboardWatchEnabled() const
{
    return _capture->clipboardWatchEnabled();
}

bool ZarvoProvider::briefingEnabled() const
{
    return _briefing->briefingEnabled();
}

bool ZarvoProvider::voiceBriefing() const
{
    return _briefing->voiceBriefing();
}

bool ZarvoProvider::showMorningBriefing() const
{
    return _briefing->showMorningBriefing();
}

bool ZarvoProvider::hasGoogleClient() const
{
    return _session->isGoogleSignedIn();
}

QStringList ZarvoProvider::pinnedPlatformIds() const
{
    return PinnedPlatforms::read(storage().prefs());
}

void ZarvoProvider::setPinnedPlatformIds(const QStringList &ids)
{
    PinnedPlatforms::store(storage().prefs(), ids);
    notifyListeners();
}

QCoro::Task<bool> ZarvoProvider::sendTaskToNickname(QString taskId, QString nickname, std::optional<QString> note)
{
    co_return co_await _remote->sendTaskToNickname(std::move(taskId), std::move(nickname), std::move(note));
}

void ZarvoProvider::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    // Closing the app answers every open approval with a denial, and the
    // agent's commands end with it.
    _localAgent->stop();
    _approvals->denyAll();
    _voice->dispose();
    _voiceMode->dispose();
    _proactive->dispose();
    _chat->dispose();
    _cycles->dispose();
    _notion->dispose();
    _slack->dispose();
    _autoSchedule->dispose();
    _capture->dispose();
    _browser->dispose();
    _movra->dispose();
    _briefing->dispose();
    _memo->dispose();
    _localServer->dispose();
    _alarms->cancelAllAlarms();
    _sync->dispose();
    // A child process still running would be killed by its object's
    // destructor, whose "finished" wakes the coroutine awaiting it in a
    // half-deleted app: it ends now, while everything it may touch is here.
    for (QProcess *process : findChildren<QProcess *>()) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->kill();
        process->waitForFinished(kChildExitWaitMs);
    }
    if (_notifyThrottle)
        _notifyThrottle->stop();
    if (_expiryTimer)
        _expiryTimer->stop();
    if (_cycleResultsTimer)
        _cycleResultsTimer->stop();
    if (_storage && _storage->isAttached())
        _storage->prefs().flush();
}

void ZarvoProvider::_notifyIncoming(const QString &notice, const QString &context)
{
    _proactive->_notifyIncoming(notice, context);
}

void ZarvoProvider::notifyListeners()
{
    // Every change anywhere may start the chat's deferred save.
    _chat->_scheduleChatTabsSave();
    Q_EMIT changed();
}

void ZarvoProvider::_throttledNotify()
{
    _notifyPending = true;
    if (_notifyThrottle && _notifyThrottle->isActive())
        return;
    if (!_notifyThrottle) {
        _notifyThrottle = new QTimer(this);
        _notifyThrottle->setSingleShot(true);
        connect(_notifyThrottle, &QTimer::timeout, this, [this] {
            if (!_notifyPending)
                return;
            _notifyPending = false;
            notifyListeners();
        });
    }
    _notifyThrottle->start(_timings.notifyThrottleMs);
}

void ZarvoProvider::setLocale(AppLocale locale)
{
    _locale = locale;
    installAppTranslations(locale);
    _storage->saveLocale(locale);
    _briefing->localeChanged();
    _chat->relocalizeFailures();
    notifyListeners();
}

void ZarvoProvider::toggleDarkMode()
{
    _isDarkMode = !_isDarkMode;
    AppTheme::isDark = _isDarkMode;
    _storage->saveThemeDark(_isDarkMode);
    notifyListeners();
}

void ZarvoProvider::setDeveloperMode(bool value)
{
    _developerMode = value;
    _storage->saveDeveloperMode(value);
    notifyListeners();
}

void ZarvoProvider::setCalendarOnRight(bool right)
{
    if (_calendarOnRight == right)
        return;
    _calendarOnRight = right;
    _storage->prefs().setBool(QString::fromLatin1(PrefKeys::calendarOnRight), right);
    notifyListeners();
}

bool ZarvoProvider::isFirstLaunch() const
{
    return _storage->isFirstLaunch();
}

void ZarvoProvider::completeFirstLaunch(AppLocale locale)
{
    _locale = locale;
    installAppTranslations(locale);
    _storage->saveLocale(locale);
    _briefing->localeChanged();
    _storage->markFirstLaunchDone();
    // The choice must survive a crash right after it.
    _storage->prefs().flush();
    notifyListeners();
}

void ZarvoProvider::setShareStatus(const std::optional<QString> &status, bool processing)
{
    _shareStatus = status;
    _shareProcessing = processing;
    notifyListeners();
}

void ZarvoProvider::requestQuickAdd(const QString &mode)
{
    _quickAddRequest = mode;
    notifyListeners();
}

void ZarvoProvider::_watchStorage()
{
    PreferenceStore &prefs = _storage->prefs();
    if (prefs.filePath().isEmpty())
        _raiseStorageProblem(QStringLiteral("the preference store could not be opened"));
    else if (const auto problem = prefs.writeProblem())
        _raiseStorageProblem(*problem);
    connect(&prefs, &PreferenceStore::writeFailed, this, &ZarvoProvider::_raiseStorageProblem);
    connect(&prefs, &PreferenceStore::renewedWhileRunning, this, [this](const QString &aside) {
        // Said to the user: the file they may have put there is kept, and
        // what the app holds was written to a new one.
        _storeRenewed = aside;
        notifyListeners();
    });
}

void ZarvoProvider::_raiseStorageProblem(const QString &error)
{
    // Once per session: a folder that stays unwritable fails every write,
    // and the user needs to hear it once, not every 250 ms.
    if (_storageProblemRaised)
        return;
    _storageProblemRaised = true;
    const QString path = _storage->prefs().filePath();
    _storageProblemFolder = path.isEmpty() ? AppPaths::appSupportDir() : QFileInfo(path).absolutePath();
    zlog("Storage", QStringLiteral("Data cannot be saved (") + error + QStringLiteral("); shown to the user"));
    notifyListeners();
}

void ZarvoProvider::consumeStorageProblem()
{
    _storageProblemFolder.reset();
}

void ZarvoProvider::consumeQuickAddRequest()
{
    if (!_quickAddRequest)
        return;
    _quickAddRequest.reset();
    notifyListeners();
}

QString ZarvoProvider::_userKey(const QString &baseKey) const
{
    return AccountKey::forAccount(baseKey, _userEmail.value_or(QString()));
}

void ZarvoProvider::_migrateFromLegacyKeys()
{
    if (!_userEmail)
        return;
    const QString email = *_userEmail;
    PreferenceStore &prefs = _storage->prefs();
    const QString marker = QString::fromLatin1(PrefKeys::migratedPrefix) + AccountKey::hashHex(email);
    if (prefs.getBool(marker) == std::optional<bool>(true))
        return;

    try {
        const QString lastUser = prefs.getString(QString::fromLatin1(PrefKeys::lastUser)).value_or(QString());
        if (!lastUser.isEmpty() && lastUser != email) {
            zlog("Migration", QStringLiteral("Skipped — legacy data belongs to ") + lastUser
                                  + QStringLiteral(", current user is ") + email);
        } else {
            for (const char *base : {PrefKeys::pages, PrefKeys::completedRawTexts, PrefKeys::calendarEvents,
                                     PrefKeys::cycleTasks}) {
                const QString bare = QString::fromLatin1(base);
                const QString own = _userKey(bare);
                if (prefs.getString(own) || prefs.getStringList(own))
                    continue;
                if (const auto text = prefs.getString(bare))
                    prefs.setString(own, *text);
                else if (const auto list = prefs.getStringList(bare))
                    prefs.setStringList(own, *list);
            }
            zlog("Migration", QStringLiteral("Legacy keys migrated for ") + email);
        }
    } catch (const std::exception &e) {
        zlog("Migration", QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    }
    prefs.setBool(marker, true);
}

void ZarvoProvider::_loadUserData()
{
    _migrateFromLegacyKeys();
    _memo->_loadCompletedRawTexts();
    _memo->_loadPages();
    _memo->setMemoLineCountFromCurrentPage();
    _memo->_primeTasksFromMemo();
    _calendar->_loadCalendarEvents();
    _chat->_loadChatTabs();
    _browserLocal->_loadRecipes();
}

QCoro::Task<> ZarvoProvider::onAppPaused()
{
    runStep("Pause", [&] {
        _storage->saveLastActive();
        _memo->savePagesNow();
        _chat->saveNow();
        _learning->recordSessionBlurred();
        _learning->flushNow();
        _refreshPlaybookCache();
        _storage->prefs().flush();
    });
    // Pages and tasks leave at once; the pushed texts become the baseline
    // only when the push succeeded.
    co_await _sync->pushOnPause();
}

void ZarvoProvider::holdRemovalsForQuit()
{
    // The store keeps the held page and tab until their notice goes; with
    // the timers stopped it keeps them past the end of the process, and the
    // next start shows them again.
    _quitRequested = true;
    _memo->pageRemovalTimer()->stop();
    _chat->chatTabRemovalTimer()->stop();
}

bool ZarvoProvider::quitRequested() const
{
    return _quitRequested || QuitSignalWatcher::quitSignalled();
}

QCoro::Task<> ZarvoProvider::saveAll()
{
    QPointer<ZarvoProvider> self(this);
    runStep("Save all", [&] {
        _memo->savePagesNow();
        _calendar->_saveCalendarEvents();
        _chat->saveNow();
        _storage->saveMemo(_memo->memoText());
        _homeWidget->_updateHomeWidgetSummary();
        _storage->prefs().flush();
    });
    co_await _sync->pushForSave();
    if (!self)
        co_return;
    zlog("Zarvo", QStringLiteral("All data saved (local + cloud)"));
}

QCoro::Task<> ZarvoProvider::onAppResumed()
{
    recordUserInteraction();
    _learning->recordSessionFocused();
    QPointer<ZarvoProvider> self(this);
    co_await _homeWidget->_consumeHomeWidgetQuickAdds();
    if (!self)
        co_return;
    co_await _homeWidget->_consumeHomeWidgetInitialQuickAddMode();
    if (!self)
        co_return;
    _briefing->_checkAndTriggerMorningBriefing();
    co_await _sync->syncOnResume();
}

QCoro::Task<> ZarvoProvider::pullLatestFromCloud()
{
    co_await _sync->pullLatestFromCloud();
}
