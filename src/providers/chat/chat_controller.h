#pragma once

#include "models/agent_action.h"
#include "models/bookmark.h"
#include "models/chat_attachment.h"
#include "models/chat_message.h"
#include "models/chat_tab.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
struct S;
namespace UserErrorText {
enum class Cause;
}
class QTimer;
class AgentActionExecutor;
class ArtifactDownloader;
class AgentTool;

// Named intervals of the chat; tests shorten them.
struct ChatTimings
{
    int saveDelayMs = 2000;      // a streaming answer is saved this long after its first unsaved change
    int typewriterStepMs = 16;   // two code points of an answer per step
    int undoTabRemovalMs = 8000; // how long the notice offers to take a tab's removal back
};

// Steps of subsystems that are not in this build. Each one left empty is a
// named seam (logged once, nothing done); the issue that builds the
// subsystem sets it.
struct ChatHooks
{
    // Coding slash commands and the local agent.
    std::function<bool(const QString &)> isCursorSlashCommand;
    std::function<QCoro::Task<>(QString, ChatTabPtr)> handleCursorSlashCommand;
    std::function<QCoro::Task<>(QString)> executeLocalAgent;
    // Mail and Notion digests.
    std::function<bool(const QString &)> isRecentGmailInboxIntent;
    std::function<bool()> isGmailBound;
    std::function<QCoro::Task<>()> checkGmail;
    std::function<bool(const QString &)> isRecentNotionIntent;
    std::function<QCoro::Task<>(bool)> checkNotionRecentChangesToChat;
    // Google Calendar. isGoogleCalendarSignedIn defaults to the session's
    // Google client.
    std::function<bool()> isGoogleCalendarSignedIn;
    std::function<QCoro::Task<bool>(QString, QDateTime, QString, std::optional<QString>)> addEventWithDescription;
    std::function<QCoro::Task<int>(QString, std::optional<QDateTime>)> deleteEventsByTitle;
    std::function<QCoro::Task<>()> fetchGoogleEvents;
    std::function<QCoro::Task<>()> syncAllTasksToGoogleCalendar;
    // Cycles.
    std::function<QString(const QString &)> describeRecurrence;
    std::function<QCoro::Task<>(std::optional<QJsonObject>, QString)> addChatTaskToCycle;
    // Browser agent: task, target task text, target task id, existing back-end run id.
    std::function<void(QString, QString, std::optional<QString>, std::optional<QString>)> scheduleBrowserAgent;
};

// The chat's share of the state: tabs and their messages with the
// per-account store, the send road from a request to the typed-out answer,
// the agent's actions and the desktop notification of a finished answer.
// Every message of the system goes through here, so that the save
// signature sees every change.
class ChatController : public QObject
{
    Q_OBJECT
public:
    explicit ChatController(ZarvoProvider &provider);
    ~ChatController() override;

    // ---- tabs
    const QList<ChatTabPtr> &chatTabs() const { return _chatTabs; }
    int currentChatTabIndex() const { return _currentChatTabIndex; }
    // The selected tab; makes "Chat 1" when there is none and clamps the index.
    ChatTabPtr currentChatTab();
    const QList<ChatMessagePtr> &chatMessages();
    void _ensureDefaultChatTab();
    QString _newChatTabId(const QDateTime &now) const;
    QString _newChatTitle() const;
    ChatTabPtr addChatTab(const std::optional<QString> &title = std::nullopt,
                          const std::optional<QString> &linkedTaskId = std::nullopt);
    ChatTabPtr getOrCreateChatTabForTask(const QString &title, const std::optional<QString> &taskId);
    ChatTabPtr _chatTabById(const QString &id) const;
    QList<ChatTabPtr> visibleChatTabs() const;
    bool isActiveChatTab(const ChatTabPtr &tab) const;
    void switchChatTab(int index);
    void switchToChatTabId(const QString &id);
    // A tab with messages leaves the view at once but stays in the store
    // until its undo notice goes (the named interval); an empty tab goes at
    // once. Another removal settles a waiting one first.
    void removeChatTab(int index);
    void removeChatTabId(const QString &id);
    struct PendingTabRemoval
    {
        ChatTabPtr tab;
        int index = 0;
        bool wasCurrent = false;
    };
    const std::optional<PendingTabRemoval> &pendingChatTabRemoval() const { return _pendingTabRemoval; }
    bool undoChatTabRemoval();
    // The notice went: the tab and its messages go from the store too.
    void commitChatTabRemoval();
    QTimer *chatTabRemovalTimer() const { return _tabRemovalTimer; }
    void retitleTab(const ChatTabPtr &tab, const QString &title, const std::optional<QString> &linkedTaskId);
    // Failure messages read in the language the user has now: after a load,
    // and when the language changes.
    void relocalizeFailures();

    // ---- messages: every writer goes through these
    ChatMessagePtr appendMessage(const ChatTabPtr &tab, ChatMessage message);
    // An assistant message (now, no attachments) in the given tab.
    ChatMessagePtr postAssistant(const ChatTabPtr &tab, const QString &text);
    // An answer about to be typed out: empty on screen, whole in the store.
    ChatMessagePtr postTypedAnswer(const ChatTabPtr &tab, const QString &whole);
    // The same in the tab that is current now.
    ChatMessagePtr postToCurrentTab(const QString &text);
    // Developer-mode output: credentials masked, shown in this run only.
    ChatMessagePtr postDeveloperText(const ChatTabPtr &tab, const QString &text);
    void setMessageText(const ChatMessagePtr &message, const QString &text);
    void setMessageStreaming(const ChatMessagePtr &message, bool streaming);

    // ---- input side
    void addPendingAttachment(const ChatAttachment &attachment);
    void removePendingAttachment(int index);
    QList<ChatAttachment> pendingAttachments() const { return _pendingAttachments; }
    void prefillChat(const QString &text);
    void consumeChatPrefill() { _chatPrefill.reset(); }
    std::optional<QString> chatPrefill() const { return _chatPrefill; }
    bool centerChatMode() const { return _centerChatMode; }
    void toggleCenterChatMode();

    // ---- store
    qint64 _computeChatSig() const;
    qint64 savedChatSig() const { return _savedChatSig; }
    qint64 _computeChatShape() const;
    void _scheduleChatTabsSave();
    void _saveChatTabs();
    void _loadChatTabs();
    // The pause path and teardown: the pending save now, when anything changed.
    void saveNow();
    QTimer *chatSaveTimer() const { return _chatSaveTimer; }
    // Account switch and sign-out: empty tabs whose empty state is never saved.
    void clearAccountData();
    // Start-up: the global chat settings (centre mode, desktop alarm).
    void loadSettings();

    // ---- workspaces
    // The selected tab follows the workspace when it belongs to another one.
    void onWorkspaceActivated(const QString &workspaceId);
    void onWorkspaceRemoved(const QString &workspaceId);

    // ---- the sidebar's bookmarks: one list for every account, saved
    // whole on every change under "zarvo_bookmarks"
    const QList<Bookmark> &bookmarks() const { return _bookmarks; }
    void setBookmarks(QList<Bookmark> bookmarks) { _bookmarks = std::move(bookmarks); }
    // Those of the active workspace and those bound to none; all of them in
    // the all-projects view.
    QList<Bookmark> visibleBookmarks() const;
    // A blank address adds nothing; one without "http" gets "https://". One
    // that is no web address (spaces, another scheme, no host) is refused:
    // false, with bookmarkRefusal's reason for the user.
    bool addBookmark(const QString &label, const QString &url);
    // Why this address cannot be a bookmark; none for a web address (or a
    // blank one, which adds nothing).
    static std::optional<QString> bookmarkRefusal(const QString &url, const S &s);
    void removeBookmark(const QString &id);
    void removeWorkspaceBookmarks(const QString &workspaceId);
    // Start-up: absent gives the defaults; an unreadable list keeps the
    // entries before the unreadable one, then the defaults.
    void _loadBookmarks();
    void _saveBookmarks();

    // ---- saved files: true when the store deleted the entry (then notifies)
    QCoro::Task<bool> deleteStoredFile(QString id);

    // ---- the send road
    bool isChatLoading() const { return _isChatLoading; }
    bool isAgentWorking() const { return _isAgentWorking; }
    QString agentProgressLine() const { return _agentProgressLine; }
    void setAgentProgressLine(const QString &line) { _agentProgressLine = line; }
    std::optional<QString> investigatingTaskId() const { return _investigatingTaskId; }
    bool isTaskInvestigating(const QString &taskId) const;
    bool browserAgentErrorShown() const { return _browserAgentErrorShown; }
    void setBrowserAgentErrorShown(bool shown) { _browserAgentErrorShown = shown; }

    // appendRequest false: the request stands in the chat already (a retry
    // right under it) and is not added a second time.
    QCoro::Task<> sendChatMessage(QString text, std::optional<QString> selectedText = std::nullopt,
                                  bool appendRequest = true);
    // Retry on a failed request's message: the message goes and its request
    // is sent again (without a second copy when it is the chat's last
    // request). Nothing while another request is under way.
    QCoro::Task<> retryFailedRequest(ChatMessagePtr failed);
    QCoro::Task<> investigateText(QString text);
    QCoro::Task<> _streamToMessage(ChatMessagePtr message, QString text);
    QCoro::Task<> _handleMultimodalChat(QString text, QList<ChatAttachment> attachments, ChatTabPtr tab);
    QCoro::Task<> _executeAgentAction(AgentResult result);
    // The developer-mode error text; the plain error text otherwise.
    QString _formatDevException(const QString &error, const QString &errorType) const;

    // ---- the local agent and the coding slash commands ("/cursor", "/code")
    // (request, context, step callback (kind, title, detail), verbose) -> the final answer.
    using LocalAgentRun = std::function<QCoro::Task<QString>(
        QString, QString, std::function<void(const QString &, const QString &, const QString &)>, bool)>;
    QCoro::Task<> _executeLocalAgent(QString request);
    // True while a local agent run is in progress; stopLocalAgent() ends it
    // (its open approval is declined, its commands end).
    bool localAgentRunning() const;
    void stopLocalAgent();
    // Where the local agent's run stands, from its last step: working on its
    // own, waiting on a card, running a step the user allowed, or past a
    // step that was declined, never ran or failed.
    enum class AgentRunPhase { working, waitingOnCard, runningStep, declined, notRun, failed };
    AgentRunPhase agentRunPhase() const { return _agentRunPhase; }
    static AgentRunPhase phaseAfter(AgentRunPhase phase, const QString &stepKind);
    // A card of the chat's own agent waits for the user's answer.
    bool chatApprovalWaiting() const;
    static bool _isCursorSlashCommand(const QString &text);
    QCoro::Task<> _handleCursorSlashCommand(QString text, ChatTabPtr tab);
    // The runtime the local agent runs on: the provider's unless replaced (tests).
    LocalAgentRun &localAgentRun() { return _localAgentRun; }
    // Makes the fresh dispatch tool of each slash command: the Cursor one unless replaced (tests).
    std::function<std::unique_ptr<AgentTool>()> &cursorToolFactory() { return _cursorToolFactory; }

    // ---- browser-agent files
    // Fetches one artifact, saves it into the user's folders and opens it;
    // true when the file was written.
    QCoro::Task<bool> downloadArtifact(QString artifactId, QString fileName);
    ArtifactDownloader &artifactDownloader() { return *_artifacts; }

    // ---- desktop alarm of the proactive assistant
    bool desktopAlarmEnabled() const { return _desktopAlarmEnabled; }
    void setDesktopAlarmEnabled(bool enabled);
    void _maybeFireDesktopAlarm(const QString &text);

    ChatTimings &timings() { return _timings; }
    ChatHooks &hooks() { return _hooks; }
    // How the typewriter waits between steps; tests may observe each step.
    std::function<QCoro::Task<>(int)> &typewriterPause() { return _typewriterPause; }
    void dispose();

private:
    ChatMessage assistantMessage(const QString &text) const;
    // The chat's report of a failed request: what failed and what to do in
    // the user's language (the technical text only in developer mode), with
    // Retry for `request`.
    // `what` names what failed (see ChatMessage::FailureNote); no Retry
    // without a request. `developerText` goes under it in developer mode.
    ChatMessagePtr postFailure(const ChatTabPtr &tab, const QString &what, UserErrorText::Cause cause,
                               const QString &developerText, const std::optional<QString> &request);
    // "Couldn't get an answer." and the like, in the user's language.
    QString failedText(const QString &what) const;
    // The words of a failure message in the user's language; lines under
    // the first (developer output) stay as they are.
    QString failureText(const ChatMessage &message) const;
    void touch() { ++_chatRevision; }
    std::optional<QString> activeWorkspaceForNewTab() const;
    void fullCleanUp();
    void shortCleanUp();
    // The agent branch; false when it ended in the local agent (the short clean-up).
    QCoro::Task<bool> runAgentRoad(QString text, std::optional<QString> selectedText, ChatTabPtr tab);

    ZarvoProvider &_provider;
    ChatTimings _timings;
    ChatHooks _hooks;
    std::function<QCoro::Task<>(int)> _typewriterPause;
    LocalAgentRun _localAgentRun;
    std::function<std::unique_ptr<AgentTool>()> _cursorToolFactory;
    AgentActionExecutor *_executor;
    std::unique_ptr<ArtifactDownloader> _artifacts;

    // The tabs the store keeps: with one whose removal waits on its notice.
    QList<ChatTabPtr> tabsForStore() const;

    QList<ChatTabPtr> _chatTabs;
    int _currentChatTabIndex = 0;
    std::optional<PendingTabRemoval> _pendingTabRemoval;
    QTimer *_tabRemovalTimer;
    QTimer *_chatSaveTimer;
    qint64 _savedChatSig = 0;
    qint64 _savedChatShape = 0;
    quint64 _chatRevision = 0;
    QList<ChatAttachment> _pendingAttachments;
    QList<Bookmark> _bookmarks;
    std::optional<QString> _chatPrefill;
    bool _centerChatMode = false;

    bool _isChatLoading = false;
    bool _isAgentWorking = false;
    QString _agentProgressLine;
    std::optional<QString> _investigatingTaskId;
    bool _browserAgentErrorShown = false;
    bool _desktopAlarmEnabled = true;
    AgentRunPhase _agentRunPhase = AgentRunPhase::working;
    // The tab the local agent run reports into.
    std::weak_ptr<ChatTab> _localAgentTab;
};
