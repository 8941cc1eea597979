#pragma once

#include "l10n/strings.h"
#include "utils/seen_keys.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class StorageService;
class MemoController;
class SessionController;
class SyncController;
class HomeController;
class WorkspaceController;
class FileStorageService;
struct SavedFile;
class GeminiService;
class LearningEngineService;
class EnrichmentController;
class ExpiryController;
class LocalServerController;
class HomeWidgetController;
class AgentService;
class ChatController;
class LocalAgentRuntime;
class ApprovalGate;
class CycleController;
class CalendarController;
class AlarmService;
class SecureCredentialsService;
class MailController;
class NotionController;
class SlackController;
class AutoScheduleController;
class VoiceController;
class VoiceModeController;
class RemoteController;
class CaptureController;
class BrowserAgentController;
class BrowserLocalController;
class MovraController;
class ProactiveController;
class BriefingController;

// Named intervals of the state core; tests shorten them.
struct ProviderTimings
{
    int notifyThrottleMs = 80;
    int expiryCheckMs = 60'000;
    int cycleResultsMs = 300'000;
};

// The one change-notifying object that holds the application state and owns
// the services. Each subsystem adds its share through its controller; views
// read state here, connect to changed() and update what differs.
class ZarvoProvider : public QObject
{
    Q_OBJECT
public:
    explicit ZarvoProvider(QObject *parent = nullptr);
    ~ZarvoProvider() override;

    // Start-up, in the fixed order of steps. Never awaited by the root: the
    // splash stays until isInitialized() turns true, and a failing step is
    // logged and skipped so that this always happens.
    QCoro::Task<> init();
    // Teardown: cancels the timers and stops the services this object runs.
    void dispose();
    // With the window's root: init sends no request for the stored
    // account; the check of its token, its first cloud sync and the
    // analysis that follows are left to runDeferredStartupSync(), so that
    // the home screen paints before any of it runs.
    void setDeferStartupSync(bool defer) { _deferStartupSync = defer; }
    bool startupSyncPending() const;
    // The token check and first sync that init left, then the first
    // analysis; does nothing when none was left.
    QCoro::Task<> runDeferredStartupSync();
    // With the window's root: the steps that follow isInitialized (the
    // home-widget bridge, the briefing check, the inactivity timer, the wake
    // listener) are left to runAfterStart(), so that the first screen
    // paints before they run. Their order among themselves is kept.
    void setDeferAfterStart(bool defer) { _deferAfterStart = defer; }
    bool afterStartPending() const { return _afterStartPending; }
    // Starts those steps once, each in a later turn of the event loop of its
    // own; does nothing when init has not left them. A step due after
    // dispose() is skipped.
    void runAfterStart();

    void notifyListeners();
    void _throttledNotify();

    // Core fields.
    bool isInitialized() const { return _isInitialized; }
    AppLocale locale() const { return _locale; }
    S s() const { return S{_locale}; }
    bool isDarkMode() const { return _isDarkMode; }
    bool developerMode() const { return _developerMode; }
    bool needsLogin() const { return _needsLogin; }
    bool isSyncingAfterLogin() const { return _isSyncingAfterLogin; }
    std::optional<QString> userEmail() const { return _userEmail; }
    bool notifyPending() const { return _notifyPending; }

    void setLocale(AppLocale locale);
    void toggleDarkMode();
    void setDeveloperMode(bool value);
    bool isFirstLaunch() const;
    void completeFirstLaunch(AppLocale locale);

    // Settings of neighbouring subsystems that start-up loads.
    bool briefingEnabled() const;
    bool voiceBriefing() const;
    bool wakeEnabled() const { return _wakeEnabled; }
    void setWakeEnabled(bool value) { _wakeEnabled = value; }
    bool calendarOnRight() const { return _calendarOnRight; }
    // Moves the calendar panel to the other end of the work area; the side
    // is kept for the next start.
    void setCalendarOnRight(bool right);
    bool remoteReceiveEnabled() const { return _remoteReceiveEnabled; }
    bool clipboardWatchEnabled() const;

    // Requests the state raises for the user interface (the root gate turns
    // them into dialogs and notices).
    std::optional<QString> shareStatus() const { return _shareStatus; }
    bool shareProcessing() const { return _shareProcessing; }
    void setShareStatus(const std::optional<QString> &status, bool processing);
    std::optional<QString> pendingSharedImage() const;
    std::optional<QString> quickAddRequest() const { return _quickAddRequest; }
    void requestQuickAdd(const QString &mode);
    void consumeQuickAddRequest();
    // The data folder cannot be written: the folder, raised once per session
    // (the values stay in memory). The gate shows it and consumes it.
    std::optional<QString> storageProblemFolder() const { return _storageProblemFolder; }
    void consumeStorageProblem();
    // The store's file was found replaced or damaged while running and a new
    // one written: where the old one was kept (empty when it was gone). The
    // gate shows it and takes it.
    std::optional<QString> takeStoreRenewed() { return std::exchange(_storeRenewed, std::nullopt); }
    bool showMorningBriefing() const;
    // True while the expired-task check holds tasks to offer for removal.
    bool hasExpiredTasksToOffer() const;
    bool hasPendingExpiredTasks() const;

    // The authenticated Google client of the account session.
    bool hasGoogleClient() const;

    // The platform ids of the memo pad header's quick-button row, in order:
    // the stored list, or the default one when none (or an empty one) is stored.
    QStringList pinnedPlatformIds() const;
    // Stores the ids without empty ones and repeats (first wins), or the
    // default list when nothing is left, and notifies.
    void setPinnedPlatformIds(const QStringList &ids);

    // Subsystem controllers.
    MemoController &memo() const { return *_memo; }
    SessionController &session() const { return *_session; }
    SyncController &sync() const { return *_sync; }
    HomeController &home() const { return *_home; }
    WorkspaceController &workspaces() const { return *_workspaces; }
    ChatController &chat() const { return *_chat; }
    CycleController &cycles() const { return *_cycles; }
    CalendarController &calendar() const { return *_calendar; }
    MailController &mail() const { return *_mail; }
    // Notion: client, chat operations, change watch and connection.
    NotionController &notion() const { return *_notion; }
    // Slack: the Socket Mode intake of messages as memo tasks.
    SlackController &slack() const { return *_slack; }
    AutoScheduleController &autoSchedule() const { return *_autoSchedule; }
    // Voice: the realtime client, the session's tools and instructions, and
    // the function-call executor.
    VoiceController &voice() const { return *_voice; }
    // Voice mode sessions, the wake listener and spoken output.
    VoiceModeController &voiceMode() const { return *_voiceMode; }
    // Remote jobs, the remote-work token source and task exchange.
    RemoteController &remote() const { return *_remote; }
    // Copied and shared images: the clipboard watcher and the image intake.
    CaptureController &capture() const { return *_capture; }
    // The browser agent: runs in the cloud, their queue, user help and lines.
    BrowserAgentController &browser() const { return *_browser; }
    BrowserLocalController &browserLocal() const { return *_browserLocal; }
    // The user's always-on cloud agent: its switch, poll and approval cards.
    MovraController &movra() const { return *_movra; }
    // The morning and inactivity briefings and their speech.
    BriefingController &briefing() const { return *_briefing; }
    // Keys of the items already turned into tasks (Slack lines, and the
    // auto-scheduler's mails and pages): kept in memory, oldest first out.
    SeenKeys &autoScheduledKeys() { return _autoScheduledKeys; }

    // The proactive assistant: its scan, pending messages and the bubble's mini chat.
    ProactiveController &proactive() const { return *_proactive; }
    // A notice of incoming items for the proactive bubble, with its context.
    void _notifyIncoming(const QString &notice, const QString &context);
    // The task alarms: one pending reminder per open task with an alarm time.
    AlarmService &alarms() const { return *_alarms; }
    // The credentials vault over the attached preference store, made on
    // first use; its owning account follows the signed-in one.
    SecureCredentialsService &credentials();

    // The saved-file store (attachments copied aside) and its entries, newest first.
    FileStorageService &fileStorage() const { return *_fileStorage; }
    QList<SavedFile> savedFiles() const;

    // Start-up step: the sidebar's layout settings, the settings of other
    // panels stored beside them, and the bookmarks. Does not notify.
    void _loadLeftSidebarState();

    // Prompt services: every model call goes through the back-end proxy.
    GeminiService &gemini() const { return *_gemini; }
    LearningEngineService &learning() const { return *_learning; }
    EnrichmentController &enrichment() const { return *_enrichment; }
    ExpiryController &expiry() const { return *_expiry; }
    LocalServerController &localServer() const { return *_localServer; }
    // The home-screen widget: its summary and its quick adds.
    HomeWidgetController &homeWidget() const { return *_homeWidget; }
    // Sends a task to another user by nickname (the task exchange).
    QCoro::Task<bool> sendTaskToNickname(QString taskId, QString nickname, std::optional<QString> note);
    // Hands the current playbook to both prompt services.
    void _refreshPlaybookCache();
    AgentService &agent() const { return *_agent; }
    // The local agent: its tool registry is filled when the provider is made.
    LocalAgentRuntime &localAgent() const { return *_localAgent; }
    // Where every agent step that changes or sends something waits for the user.
    ApprovalGate &approvals() const { return *_approvals; }

    // Set by the account session.
    void setNeedsLogin(bool value) { _needsLogin = value; }
    void setSyncingAfterLogin(bool value) { _isSyncingAfterLogin = value; }
    // Start-up found no usable account: one empty page, account-less keys.
    void enterGuestState();

    // The last user interaction (pointer press, memo edit, focus), read by
    // the inactivity briefing.
    QDateTime lastInteractionAt() const { return _lastInteractionAt; }
    void recordUserInteraction();

    // Cloud-sync steps the memo engine asks for.
    void _markPageDirty(const QString &pageId);
    void _pushToCloud();
    void _pushToCloudImmediate();
    // Expired-task check: refreshes D-days, then offers expired tasks.
    void _checkExpiredTasks();

    // Per-account keys and loading an account's data. The sign-in paths
    // record the account with setUserEmail before loading its data.
    void setUserEmail(const std::optional<QString> &email);
    void setUserName(const std::optional<QString> &name);
    QString _userKey(const QString &baseKey) const;
    void _migrateFromLegacyKeys();
    void _loadUserData();

    // Lifecycle paths the root gate drives.
    QCoro::Task<> onAppPaused();
    QCoro::Task<> onAppResumed();
    QCoro::Task<> saveAll();
    // A quit has begun: a removal waiting on its undo notice stays waiting,
    // so that a quit slower than the time left never takes the item.
    void holdRemovalsForQuit();
    // A quit was asked for (a quit signal arrived, or the quit path began):
    // from then on no removal waiting on its notice is committed.
    bool quitRequested() const;
    QCoro::Task<> pullLatestFromCloud();

    StorageService &storage() const { return *_storage; }

    ProviderTimings &timings() { return _timings; }
    QTimer *expiryTimer() const { return _expiryTimer; }
    QTimer *cycleResultsTimer() const { return _cycleResultsTimer; }

    // Tests only: a store prepared by the test instead of the user's own.
    void setStorageForTests(std::unique_ptr<StorageService> storage);

Q_SIGNALS:
    void changed();

private:
    template<typename Fn>
    void runStep(const char *name, Fn &&fn);
    // Step `step` of runAfterStart's, then the next one, in turns of their own.
    void _queueAfterStartStep(int step);
    void runFirstAnalysis();
public:
    // Logs once per run that a step of a subsystem not in this build was skipped.
    void seam(const char *name) const;

private:

    // Starts the cycle-results pull without waiting for it.
    void _pullCycleResultsFromServer();
    // The chat's calendar and cycle branches call these controllers.
    void connectChatHooks();

    ProviderTimings _timings;
    std::unique_ptr<StorageService> _storage;
    MemoController *_memo = nullptr;
    SessionController *_session = nullptr;
    SyncController *_sync = nullptr;
    HomeController *_home = nullptr;
    WorkspaceController *_workspaces = nullptr;
    ChatController *_chat = nullptr;
    CycleController *_cycles = nullptr;
    CalendarController *_calendar = nullptr;
    MailController *_mail = nullptr;
    NotionController *_notion = nullptr;
    SlackController *_slack = nullptr;
    AutoScheduleController *_autoSchedule = nullptr;
    VoiceController *_voice = nullptr;
    VoiceModeController *_voiceMode = nullptr;
    RemoteController *_remote = nullptr;
    CaptureController *_capture = nullptr;
    BrowserAgentController *_browser = nullptr;
    BrowserLocalController *_browserLocal = nullptr;
    MovraController *_movra = nullptr;
    BriefingController *_briefing = nullptr;
    SeenKeys _autoScheduledKeys;
    ProactiveController *_proactive = nullptr;
    std::unique_ptr<FileStorageService> _fileStorage;
    GeminiService *_gemini = nullptr;
    LearningEngineService *_learning = nullptr;
    EnrichmentController *_enrichment = nullptr;
    ExpiryController *_expiry = nullptr;
    LocalServerController *_localServer = nullptr;
    HomeWidgetController *_homeWidget = nullptr;
    AgentService *_agent = nullptr;
    LocalAgentRuntime *_localAgent = nullptr;
    ApprovalGate *_approvals = nullptr;
    AlarmService *_alarms = nullptr;
    SecureCredentialsService *_credentials = nullptr;
    QDateTime _lastInteractionAt;
    bool _storageInjected = false;

    bool _isInitialized = false;
    bool _quitRequested = false;
    AppLocale _locale = AppLocale::en;
    bool _isDarkMode = false;
    bool _developerMode = false;
    bool _needsLogin = false;
    bool _deferStartupSync = false;
    bool _deferAfterStart = false;
    bool _afterStartPending = false;
    bool _isSyncingAfterLogin = false;
    std::optional<QString> _userEmail;
    std::optional<QString> _userName;
    QTimer *_notifyThrottle = nullptr;
    bool _notifyPending = false;

    bool _wakeEnabled = true;
    bool _calendarOnRight = false;
    bool _remoteReceiveEnabled = true;

    std::optional<QString> _shareStatus;
    bool _shareProcessing = false;
    std::optional<QString> _quickAddRequest;
    std::optional<QString> _storageProblemFolder;
    std::optional<QString> _storeRenewed;
    bool _storageProblemRaised = false;
    void _watchStorage();
    void _raiseStorageProblem(const QString &error);

    QTimer *_expiryTimer = nullptr;
    QTimer *_cycleResultsTimer = nullptr;
    bool _disposed = false;
    mutable QSet<QByteArray> _seamsLogged;
};
