/*
 * Keeps the chat tabs and their messages, stores them under a per-user key, and carries a request
 * from the input box to an answer. sendChatMessage() picks the target tab and one road: files,
 * slash command, mail, Notion or the agent. runAgentRoad() asks the cloud service first, falls
 * back to the agent service, lets the executor act, then types out the answer. Tabs are shared
 * pointers, so a running request keeps its tab while the user switches. A signature and a coarser
 * shape computed from the tabs decide whether a save is due and whether it can wait. Coroutines
 * hold a QPointer to notice that the controller is gone.
 */
#include "providers/chat/chat_controller.h"
#include "utils/token_redaction.h"

#include "providers/chat/agent_action_executor.h"
#include "providers/chat/chat_failure.h"
#include "services/chat/user_error_text.h"
#include "providers/memo/memo_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "providers/zarvo_provider.h"
#include "services/ai/agent_service.h"
#include "services/ai/gemini_service.h"
#include "services/calendar/notification_service.h"
#include "services/chat/artifact_download.h"
#include "services/chat/chat_tab_store.h"
#include "services/chat/chat_texts.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/files/file_storage_service.h"
#include "services/learning/learning_engine_service.h"
#include "services/sync/cloud_sync_service.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

const char kTag[] = "Chat";
// Both keys name values already stored in the preferences: with another spelling, loadSettings()
// would fall back to the defaults.
const char kDesktopAlarmKey[] = "zarvo_desktop_alarm_enabled";
const char kCenterChatModeKey[] = "zarvo_center_chat_mode";
// Only marked for translation here; runAgentRoad() passes it through tx() when the notification is
// shown, so it follows the language of that moment.
const char kAnswerTitle[] = QT_TRANSLATE_NOOP("ChatController", "Zarvo AI done");

// JSON with two blanks per level, as the developer texts show it.
QString indentedJson(const QJsonDocument &doc)
{
    // Qt indents by four blanks per level and ends the document with a line break, so the split
    // yields an empty last entry, which the loop at the end drops.
    const QStringList lines = QString::fromUtf8(doc.toJson(QJsonDocument::Indented)).split(QLatin1Char('\n'));
    QStringList out;
    for (const QString &line : lines) {
        qsizetype blanks = 0;
        while (blanks < line.size() && line.at(blanks) == QLatin1Char(' '))
            ++blanks;
        // Four blanks per level become two: a line with 8 leading blanks keeps 4. Blanks inside
        // the line are left alone, since counting stops at the first other character.
        out << QString(blanks / 2, QLatin1Char(' ')) + line.mid(blanks);
    }
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out.join(QLatin1Char('\n'));
}

// A reply value that must be text (or absent).
QString replyText(const QJsonValue &value, const char *what)
{
    // An absent field and an explicit null both give an empty text, so callers need no check of
    // their own for them.
    if (value.isUndefined() || value.isNull())
        return QString();
    // A number or object here means a malformed reply. The exception leaves runAgentRoad() and
    // ends in sendChatMessage(), which turns it into a failure message.
    if (!value.isString())
        throw AgentReplyFormatError(std::string("reply field \"") + what + "\" is not a text");
    return value.toString();
}

} // namespace

// The provider is the QObject parent and both timers are children of the controller, so they go
// away with it and their callbacks cannot run afterwards.
ChatController::ChatController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _artifacts(std::make_unique<ArtifactDownloader>())
    , _chatSaveTimer(new QTimer(this))
    , _tabRemovalTimer(new QTimer(this))
{
    _tabRemovalTimer->setSingleShot(true);
    connect(_tabRemovalTimer, &QTimer::timeout, this, [this] {
        // As for a page: a quit waiting for its turn keeps the tab.
        const ChatTabPtr tab = _pendingTabRemoval ? _pendingTabRemoval->tab : ChatTabPtr();
        // Runs one event loop turn after the undo time ends. By then the user may have undone the
        // removal or closed another tab, so the tab is compared again; without that check the
        // newer removal would lose its undo time.
        QTimer::singleShot(0, this, [this, tab] {
            if (_pendingTabRemoval && _pendingTabRemoval->tab == tab && !_provider.quitRequested())
                commitChatTabRemoval();
        });
    });
    _executor = new AgentActionExecutor(provider, *this);
    _chatSaveTimer->setSingleShot(true);
    connect(_chatSaveTimer, &QTimer::timeout, this, [this] { _saveChatTabs(); });
    // The one hook given a default here. The others may stay unset, which is why the send road
    // tests each of them before calling it.
    _hooks.isGoogleCalendarSignedIn = [this] { return _provider.hasGoogleClient(); };
    // The pause between typing steps is a replaceable function, so the typing speed does not have
    // to depend on a real timer.
    _typewriterPause = [](int ms) -> QCoro::Task<> { co_await QCoro::sleepFor(std::chrono::milliseconds(ms)); };
}

// Defined here, where ArtifactDownloader is a complete type, as the unique_ptr needs to delete it.
ChatController::~ChatController() = default;

// ---------------------------------------------------------------- tabs

std::optional<QString> ChatController::activeWorkspaceForNewTab() const
{
    // A tab without a workspace id belongs to no project and visibleChatTabs() lists it under each
    // of them, so an empty id must become nullopt and not an empty string.
    const QString id = _provider.workspaces().activeWorkspaceId();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

// Ids are the creation time in milliseconds; two tabs made within the same
// millisecond take the next free number, so lookups by id never confuse them.
QString ChatController::_newChatTabId(const QDateTime &now) const
{
    qint64 id = now.toMSecsSinceEpoch();
    const auto taken = [this](const QString &candidate) {
        return std::any_of(_chatTabs.begin(), _chatTabs.end(),
                           [&](const ChatTabPtr &tab) { return tab->id == candidate; });
    };
    // If 1000 and 1001 are taken, a tab made at millisecond 1000 gets 1002. The loop ends because
    // the list of tabs is finite.
    while (taken(QString::number(id)))
        ++id;
    return QString::number(id);
}

// Makes the first tab when the list is empty and does nothing otherwise. It does not notify
// listeners, because it also runs inside currentChatTab(), which is called just to read the tab.
void ChatController::_ensureDefaultChatTab()
{
    if (!_chatTabs.isEmpty())
        return;
    const QDateTime now = Clock::now();
    auto tab = std::make_shared<ChatTab>();
    tab->id = _newChatTabId(now);
    // Named in the user's language when made; a stored title stays as it was.
    tab->title = _provider.s().tx("ChatController", "Chat %1").arg(1);
    tab->createdAt = now;
    tab->workspaceId = activeWorkspaceForNewTab();
    _chatTabs.append(tab);
    _currentChatTabIndex = 0;
    touch();
}

// Never returns null: it creates a default tab if there is none and pulls a stray index back into
// range. With 3 tabs, index 5 becomes 2 and index -1 becomes 0. That is why it cannot be const.
ChatTabPtr ChatController::currentChatTab()
{
    _ensureDefaultChatTab();
    if (_currentChatTabIndex >= _chatTabs.size() || _currentChatTabIndex < 0)
        _currentChatTabIndex = _currentChatTabIndex < 0 ? 0 : int(_chatTabs.size()) - 1;
    return _chatTabs[_currentChatTabIndex];
}

// The reference points into the tab object, which the tab list keeps alive. Don't hold it across a
// tab removal or a reload of the tabs.
const QList<ChatMessagePtr> &ChatController::chatMessages()
{
    return currentChatTab()->messages;
}

QString ChatController::_newChatTitle() const
{
    // The count's next number unless a chat holds it already: after a delete
    // (or under the other language's name) it would read as a second "Chat 2".
    static const QRegularExpression numbered(QStringLiteral("\\A(?:Chat|채팅) ([0-9]+)\\z"));
    // Numbers held by titles of exactly the form "Chat N" in either language. A title such as
    // "Chat 2 notes" does not count, as the pattern is anchored at both ends. A number too big for
    // int reads as 0 and blocks nothing, because counting starts at 1.
    QSet<int> used;
    for (const ChatTabPtr &tab : _chatTabs)
        if (const QRegularExpressionMatch m = numbered.match(tab->title); m.hasMatch())
            used.insert(m.captured(1).toInt());
    // With Chat 1, 2 and 3 and the first one deleted, two tabs remain, so counting starts at 3;
    // that is taken, and the new chat becomes "Chat 4".
    int n = int(_chatTabs.size()) + 1;
    while (used.contains(n))
        ++n;
    return _provider.s().tx("ChatController", "Chat %1").arg(n);
}

// Appends a tab, selects it and tells the listeners. A given title is used as it is, even an empty
// one; without one the next free number is used.
ChatTabPtr ChatController::addChatTab(const std::optional<QString> &title, const std::optional<QString> &linkedTaskId)
{
    const QDateTime now = Clock::now();
    auto tab = std::make_shared<ChatTab>();
    tab->id = _newChatTabId(now);
    tab->title = title ? *title : _newChatTitle();
    tab->createdAt = now;
    tab->linkedTaskId = linkedTaskId;
    tab->workspaceId = activeWorkspaceForNewTab();
    _chatTabs.append(tab);
    _currentChatTabIndex = int(_chatTabs.size()) - 1;
    touch();
    _provider.notifyListeners();
    return tab;
}

// Selects the tab already linked to the task and leaves its title alone, so asking twice about one
// task leads to one conversation. Without a task id there is nothing to match, and a new tab is
// made each time.
ChatTabPtr ChatController::getOrCreateChatTabForTask(const QString &title, const std::optional<QString> &taskId)
{
    if (taskId) {
        for (int i = 0; i < _chatTabs.size(); ++i) {
            if (_chatTabs[i]->linkedTaskId == taskId) {
                _currentChatTabIndex = i;
                touch();
                _provider.notifyListeners();
                return _chatTabs[i];
            }
        }
    }
    return addChatTab(QStringLiteral("🔍 ") + ChatTexts::shortTitle(title), taskId);
}

// Returns null for an unknown id. A tab waiting on its undo notice is not found either, since it
// has already left the list.
ChatTabPtr ChatController::_chatTabById(const QString &id) const
{
    for (const ChatTabPtr &tab : _chatTabs) {
        if (tab->id == id)
            return tab;
    }
    return nullptr;
}

// The positions in this list differ from those in the full one once a tab is filtered out.
// switchChatTab() and removeChatTab() take positions in the full list, so a caller working from
// here should go by id.
QList<ChatTabPtr> ChatController::visibleChatTabs() const
{
    if (_provider.workspaces().allProjectsMode())
        return _chatTabs;
    const QString active = _provider.workspaces().activeWorkspaceId();
    QList<ChatTabPtr> out;
    for (const ChatTabPtr &tab : _chatTabs) {
        if (!tab->workspaceId || *tab->workspaceId == active)
            out.append(tab);
    }
    return out;
}

// Compares ids and not pointers, so a tab object read anew from the store still counts as the same
// tab. Null gives false.
bool ChatController::isActiveChatTab(const ChatTabPtr &tab) const
{
    return tab && _currentChatTabIndex >= 0 && _currentChatTabIndex < _chatTabs.size()
           && _chatTabs[_currentChatTabIndex]->id == tab->id;
}

void ChatController::switchChatTab(int index)
{
    // An index out of range is ignored, and selecting the tab that is already open neither marks a
    // change nor redraws.
    if (index < 0 || index >= _chatTabs.size() || index == _currentChatTabIndex)
        return;
    _currentChatTabIndex = index;
    touch();
    _provider.notifyListeners();
}

void ChatController::switchToChatTabId(const QString &id)
{
    for (int i = 0; i < _chatTabs.size(); ++i) {
        if (_chatTabs[i]->id == id) {
            switchChatTab(i);
            return;
        }
    }
}

void ChatController::removeChatTab(int index)
{
    // There is room for one removal that can be undone, so the earlier one becomes final first.
    // This leaves the tab list itself as it was, so the index passed in still fits.
    commitChatTabRemoval();
    // The last remaining tab cannot be closed.
    if (_chatTabs.size() <= 1 || index < 0 || index >= _chatTabs.size())
        return;
    const ChatTabPtr tab = _chatTabs[index];
    // Undo is offered only for a tab with at least one message that isStored() accepts; an empty
    // chat goes at once.
    const bool hasMessages = std::any_of(tab->messages.cbegin(), tab->messages.cend(),
                                         [](const ChatMessagePtr &m) { return m->isStored(); });
    if (hasMessages) {
        // Position and selection are noted before the tab leaves the list, because
        // undoChatTabRemoval() needs both and the index is adjusted below.
        _pendingTabRemoval = PendingTabRemoval{tab, index, index == _currentChatTabIndex};
        _tabRemovalTimer->start(_timings.undoTabRemovalMs);
    }
    _chatTabs.removeAt(index);
    // Keeps the selection on the same tab where it can. With A, B, C and C open, removing A gives
    // index 1, which is C again. With B open, removing B leaves index 1, so the neighbour C opens.
    if (_currentChatTabIndex >= _chatTabs.size())
        _currentChatTabIndex = int(_chatTabs.size()) - 1;
    else if (index < _currentChatTabIndex)
        --_currentChatTabIndex;
    touch();
    _provider.notifyListeners();
}

bool ChatController::undoChatTabRemoval()
{
    if (!_pendingTabRemoval)
        return false;
    // Taken out of the member first, so the tab counts as pending no longer when the listeners
    // run.
    const PendingTabRemoval pending = *std::exchange(_pendingTabRemoval, std::nullopt);
    _tabRemovalTimer->stop();
    // Tabs can have gone since the removal, for instance with their workspace, so the old position
    // may lie past the end.
    const int at = std::clamp(pending.index, 0, int(_chatTabs.size()));
    _chatTabs.insert(at, pending.tab);
    // With A, B, C and C open, removing B left C at index 1. Putting B back at 1 moves C to 2, so
    // the index follows it. If B was the open tab, it is selected again.
    if (pending.wasCurrent)
        _currentChatTabIndex = at;
    else if (at <= _currentChatTabIndex)
        ++_currentChatTabIndex;
    touch();
    _provider.notifyListeners();
    return true;
}

void ChatController::commitChatTabRemoval()
{
    if (!_pendingTabRemoval)
        return;
    // Must come before the save: tabsForStore() would otherwise put the tab back into what is
    // written.
    _pendingTabRemoval.reset();
    _tabRemovalTimer->stop();
    touch();
    // Written at once: the store still held the tab.
    _saveChatTabs();
    _provider.notifyListeners();
}

// What belongs on disk, as opposed to what the window shows. A removed tab that can still be
// undone is put back at its place, so ending the program before the removal is final does not lose
// it.
QList<ChatTabPtr> ChatController::tabsForStore() const
{
    if (!_pendingTabRemoval)
        return _chatTabs;
    QList<ChatTabPtr> tabs = _chatTabs;
    tabs.insert(std::clamp(_pendingTabRemoval->index, 0, int(tabs.size())), _pendingTabRemoval->tab);
    return tabs;
}

void ChatController::removeChatTabId(const QString &id)
{
    for (int i = 0; i < _chatTabs.size(); ++i) {
        if (_chatTabs[i]->id == id) {
            // Leaving right after the removal matters, as the positions in the list have shifted.
            removeChatTab(i);
            return;
        }
    }
}

// Sets title and link together: passing no task id clears an existing link. Telling the listeners
// is left to the caller.
void ChatController::retitleTab(const ChatTabPtr &tab, const QString &title, const std::optional<QString> &linkedTaskId)
{
    tab->title = title;
    tab->linkedTaskId = linkedTaskId;
    touch();
}

// ---------------------------------------------------------------- messages

ChatMessage ChatController::assistantMessage(const QString &text) const
{
    ChatMessage m;
    m.text = text;
    m.isUser = false;
    m.ts = Clock::now();
    return m;
}

// Marks the change but does not notify, so a caller can post several messages and redraw once. The
// returned pointer is the message in the tab, and later edits through it show there.
ChatMessagePtr ChatController::appendMessage(const ChatTabPtr &tab, ChatMessage message)
{
    auto ptr = std::make_shared<ChatMessage>(std::move(message));
    tab->messages.append(ptr);
    touch();
    return ptr;
}

ChatMessagePtr ChatController::postAssistant(const ChatTabPtr &tab, const QString &text)
{
    return appendMessage(tab, assistantMessage(text));
}

// Starts an answer that is shown as being typed: the visible text is empty while wholeText already
// holds the full answer. _streamToMessage() fills in the text and ends the streaming state.
ChatMessagePtr ChatController::postTypedAnswer(const ChatTabPtr &tab, const QString &whole)
{
    ChatMessage message = assistantMessage(QString());
    message.isStreaming = true;
    message.wholeText = whole;
    return appendMessage(tab, std::move(message));
}

// The text passes through the redaction before it becomes a message, so callers may hand over raw
// server or agent output.
ChatMessagePtr ChatController::postDeveloperText(const ChatTabPtr &tab, const QString &text)
{
    ChatMessage message = assistantMessage(TokenRedaction::redactText(text));
    message.isOffRecord = true;
    return appendMessage(tab, std::move(message));
}

// Goes to whichever tab is open at the time of the call. Code that runs across an await should
// keep its own tab pointer and use postAssistant() instead.
ChatMessagePtr ChatController::postToCurrentTab(const QString &text)
{
    return postAssistant(currentChatTab(), text);
}

// Edits in place and marks the change; the caller decides when to redraw. The typing loop relies
// on this to throttle its notifications.
void ChatController::setMessageText(const ChatMessagePtr &message, const QString &text)
{
    message->text = text;
    touch();
}

void ChatController::setMessageStreaming(const ChatMessagePtr &message, bool streaming)
{
    message->isStreaming = streaming;
    touch();
}

// ---------------------------------------------------------------- input side

void ChatController::addPendingAttachment(const ChatAttachment &attachment)
{
    _pendingAttachments.append(attachment);
    _provider.notifyListeners();
}

void ChatController::removePendingAttachment(int index)
{
    if (index < 0 || index >= _pendingAttachments.size())
        return;
    _pendingAttachments.removeAt(index);
    _provider.notifyListeners();
}

// The texts are taken by value because a coroutine can outlive the caller's strings once it
// suspends. The same holds for the other coroutines here.
QCoro::Task<bool> ChatController::downloadArtifact(QString artifactId, QString fileName)
{
    co_return co_await _artifacts->downloadArtifact(artifactId, fileName);
}

// Puts a text into the input box without sending it. sendChatMessage() also uses it to hand back a
// request it could not take yet.
void ChatController::prefillChat(const QString &text)
{
    _chatPrefill = text;
    _provider.notifyListeners();
}

void ChatController::toggleCenterChatMode()
{
    _centerChatMode = !_centerChatMode;
    _provider.storage().prefs().setBool(QString::fromLatin1(kCenterChatModeKey), _centerChatMode);
    _provider.notifyListeners();
}

void ChatController::loadSettings()
{
    const PreferenceStore &prefs = _provider.storage().prefs();
    // Choices that were never stored fall back to the center mode being off and the desktop alarm
    // being on.
    _centerChatMode = prefs.getBool(QString::fromLatin1(kCenterChatModeKey)).value_or(false);
    _desktopAlarmEnabled = prefs.getBool(QString::fromLatin1(kDesktopAlarmKey)).value_or(true);
}

// ---------------------------------------------------------------- store

qint64 ChatController::_computeChatSig() const
{
    // Unsigned arithmetic wraps as the signature wants; signed overflow would not.
    const auto hashOf = [](const QString &text) { return quint64(qHash(text)); };
    // Compared only with values from the same run: loading computes it anew and it is not written
    // to disk, so the hash need not be stable between starts.
    quint64 h = quint64(qint64(_currentChatTabIndex)) + 31u * quint64(_chatTabs.size());
    for (const ChatTabPtr &tab : _chatTabs) {
        // The factors are powers of 31 (31, 961, 29791), so id, title and message count each get
        // their own weight, and swapping two tabs changes the result as well.
        h = h * 29791u + hashOf(tab->id) * 961u + hashOf(tab->title) * 31u + quint64(tab->messages.size());
        if (!tab->messages.isEmpty()) {
            const ChatMessage &last = *tab->messages.last();
            h = h * 31u + quint64(last.text.size()) + (last.isStreaming ? 7u : 0u);
        }
    }
    // Counts and lengths alone miss an edit inside an earlier message (an
    // answer that finishes typing after a later message arrived); every
    // writer raises the revision, so any change moves the signature.
    h = h * 31u + _chatRevision;
    return qint64(h);
}

// Coarser than the signature: it leaves out the selected tab, the texts and the revision.
// Switching tabs therefore moves the signature alone, and the save can wait for the timer.
qint64 ChatController::_computeChatShape() const
{
    // What a crash must not lose: which tabs there are, their titles, and how
    // many messages each has finished. Text growing inside a streaming answer
    // leaves it as it is.
    const auto hashOf = [](const QString &text) { return quint64(qHash(text)); };
    quint64 h = quint64(_chatTabs.size());
    for (const ChatTabPtr &tab : _chatTabs) {
        // When an answer finishes typing, the number of messages stays the same but this count
        // drops, say from 1 to 0. That changes the shape and triggers the immediate save.
        quint64 streaming = 0;
        for (const ChatMessagePtr &m : tab->messages)
            streaming += m->isStreaming ? 1u : 0u;
        h = h * 29791u + hashOf(tab->id) * 961u + hashOf(tab->title) * 31u + quint64(tab->messages.size());
        h = h * 31u + streaming;
    }
    return qint64(h);
}

void ChatController::_scheduleChatTabsSave()
{
    // Equal signatures mean that nothing changed since the last save or load, so frequent calls
    // cost no write.
    if (_computeChatSig() == _savedChatSig)
        return;
    // A new or closed tab, a new message or one that finished typing is
    // written at once: losing it to a crash would lose what the user saw.
    if (_computeChatShape() != _savedChatShape) {
        // Saving sets the value in the preferences; the flush after it pushes it out without
        // waiting for a later one.
        _saveChatTabs();
        _provider.storage().prefs().flush();
        return;
    }
    // A streaming answer changes many times a second: its text is saved 2 s
    // after the first unsaved change (not restarted by later ones).
    if (_chatSaveTimer->isActive())
        return;
    _chatSaveTimer->start(_timings.saveDelayMs);
}

void ChatController::_saveChatTabs()
{
    _chatSaveTimer->stop();
    _savedChatSig = _computeChatSig();
    _savedChatShape = _computeChatShape();
    // This also runs from a timer callback, and an exception must not escape into Qt's event loop.
    // A failure is logged and the chat goes on.
    try {
        // The selected tab is stored as the one shown; a tab still waiting on
        // its undo notice is kept where it stood.
        const QList<ChatTabPtr> kept = tabsForStore();
        const ChatTabPtr shown = _currentChatTabIndex >= 0 && _currentChatTabIndex < _chatTabs.size()
                                     ? _chatTabs[_currentChatTabIndex]
                                     : nullptr;
        // A pending tab put back into the list can shift the selected one. With A and C left, C
        // open at 1 and B pending at 1, the stored list is A, B, C and the index becomes 2. If no
        // tab is selected, the result is 0.
        const int index = _pendingTabRemoval ? std::max(0, int(kept.indexOf(shown))) : _currentChatTabIndex;
        const QString text = ChatTabStore::encodeForStore(kept, index);
        _provider.storage().prefs().setString(_provider._userKey(QString::fromLatin1(PrefKeys::chatTabs)), text);
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("Save failed: ") + QString::fromUtf8(e.what()));
    }
}

// Writes what the save timer may still be holding back, and nothing if the signature has not
// moved. Used where waiting is no option: at disposal and before the account's data is cleared.
void ChatController::saveNow()
{
    _chatSaveTimer->stop();
    if (_computeChatSig() != _savedChatSig)
        _saveChatTabs();
}

void ChatController::_loadChatTabs()
{
    PreferenceStore &prefs = _provider.storage().prefs();
    const QString key = _provider._userKey(QString::fromLatin1(PrefKeys::chatTabs));
    // A missing key, like an empty value below, means there is nothing to restore. The current
    // tabs stay as they are.
    if (!prefs.contains(key))
        return;
    const std::optional<QString> raw = prefs.getString(key);
    if (!raw) {
        zlog(kTag, QStringLiteral("Restore failed: the stored value is not a text"));
        prefs.setAsideValue(key, QStringLiteral("chat tabs: not a text"));
        return;
    }
    if (raw->isEmpty())
        return;
    // Decoding has two degrees of failure. If it throws, nothing is loaded; if it only reports
    // problems, the readable tabs are used. In both cases the raw value is set aside.
    ChatTabStore::Decoded decoded;
    try {
        decoded = ChatTabStore::decode(*raw);
    } catch (const std::exception &e) {
        const QString why = QString::fromUtf8(e.what());
        zlog(kTag, QStringLiteral("Restore failed: ") + why);
        // The next save would write over it: keep the raw value first.
        prefs.setAsideValue(key, QStringLiteral("chat tabs: ") + why);
        return;
    }
    if (!decoded.problems.isEmpty()) {
        zlog(kTag, QStringLiteral("Restore skipped ") + QString::number(decoded.problems.size())
                       + QStringLiteral(" unreadable value(s): ") + decoded.problems.first());
        prefs.setAsideValue(key, QStringLiteral("chat tabs: ") + decoded.problems.join(QStringLiteral("; ")));
    }
    if (decoded.tabs.isEmpty())
        return;
    // A save scheduled for the tabs being replaced must not fire after the new ones are in place.
    _chatSaveTimer->stop();
    _chatTabs = decoded.tabs;
    _currentChatTabIndex = decoded.index;
    // Failure messages were worded in the language of the time they were stored, so they are
    // composed again once the tabs are in place.
    relocalizeFailures();
    touch();
    // Taken after touch(), which moves the signature. The restored state then counts as saved, and
    // loading alone does not cause a write.
    _savedChatSig = _computeChatSig();
    _savedChatShape = _computeChatShape();
    zlog(kTag, QStringLiteral("Restored ") + QString::number(_chatTabs.size()) + QStringLiteral(" chat tab(s) from disk"));
}

void ChatController::clearAccountData()
{
    // What the leaving account changed is kept under its own key first.
    saveNow();
    // The leaving account's store kept the tab: it stays, as after a quit.
    _pendingTabRemoval.reset();
    _tabRemovalTimer->stop();
    _chatTabs.clear();
    _currentChatTabIndex = 0;
    touch();
    // The emptied list counts as saved. Otherwise the next scheduled save would see a difference
    // and write it out as if the user had closed the chats.
    _savedChatSig = _computeChatSig();
    _savedChatShape = _computeChatShape();
    _pendingAttachments.clear();
    _investigatingTaskId.reset();
}

// Keeps the open chat fitting the project. It stays if it belongs to the workspace or to none;
// otherwise the first tab in list order that fits is opened. Listeners are not told here.
void ChatController::onWorkspaceActivated(const QString &workspaceId)
{
    if (_currentChatTabIndex < 0 || _currentChatTabIndex >= _chatTabs.size())
        return;
    const ChatTabPtr &selected = _chatTabs[_currentChatTabIndex];
    if (!selected->workspaceId || *selected->workspaceId == workspaceId)
        return;
    for (int i = 0; i < _chatTabs.size(); ++i) {
        if (!_chatTabs[i]->workspaceId || *_chatTabs[i]->workspaceId == workspaceId) {
            _currentChatTabIndex = i;
            touch();
            return;
        }
    }
    // None of its own (a project just made, say): a fresh chat of this
    // project, so the sidebar's list and the chat beside it show the same
    // project instead of "no chat" beside another project's conversation.
    const QDateTime now = Clock::now();
    auto tab = std::make_shared<ChatTab>();
    tab->id = _newChatTabId(now);
    tab->title = _newChatTitle();
    tab->createdAt = now;
    tab->workspaceId = workspaceId;
    _chatTabs.append(tab);
    _currentChatTabIndex = int(_chatTabs.size()) - 1;
    touch();
}

void ChatController::onWorkspaceRemoved(const QString &workspaceId)
{
    removeWorkspaceBookmarks(workspaceId);
    const qsizetype before = _chatTabs.size();
    // Tabs without a workspace stay, as they belong to no project.
    _chatTabs.removeIf([&](const ChatTabPtr &tab) { return tab->workspaceId && *tab->workspaceId == workspaceId; });
    if (_chatTabs.size() == before)
        return;
    // The list may now be empty, which gives index 0; the next currentChatTab() then creates a
    // default tab.
    if (_currentChatTabIndex >= _chatTabs.size())
        _currentChatTabIndex = std::max(0, int(_chatTabs.size()) - 1);
    touch();
}

QCoro::Task<bool> ChatController::deleteStoredFile(QString id)
{
    // Nothing is awaited, so the deletion is done by the time the call returns. Listeners hear of
    // it only when it succeeded.
    const bool deleted = _provider.fileStorage().deleteFile(id);
    if (deleted)
        _provider.notifyListeners();
    co_return deleted;
}

// A removal that can still be undone is not made final here, so that tab is stored and comes back
// at the next start.
void ChatController::dispose()
{
    saveNow();
}

// ---------------------------------------------------------------- send road

bool ChatController::isTaskInvestigating(const QString &taskId) const
{
    return _investigatingTaskId && *_investigatingTaskId == taskId;
}

// Ends a request and also clears the investigation mark, so isTaskInvestigating() turns false.
// Used after the usual agent answer and after a failure that reached sendChatMessage().
void ChatController::fullCleanUp()
{
    _isChatLoading = _isAgentWorking = false;
    _agentProgressLine.clear();
    _investigatingTaskId.reset();
    _provider.notifyListeners();
}

// Ends the loading state but leaves the investigation mark set. Used for slash commands, mail,
// Notion, files and a task handed to the local agent.
void ChatController::shortCleanUp()
{
    _isChatLoading = _isAgentWorking = false;
    _agentProgressLine.clear();
    _provider.notifyListeners();
}

// Turns the code kept in a message's failureNote into words. "answer" and "file" have their own
// sentence; any other value, such as "request", gets the general one.
QString ChatController::failedText(const QString &what) const
{
    const S s = _provider.s();
    if (what == QLatin1String("answer"))
        return s.tx("ChatController", "Couldn't get an answer.");
    if (what == QLatin1String("file"))
        return s.tx("ChatController", "Couldn't analyze the file.");
    return s.tx("ChatController", "Couldn't handle the request.");
}

// Needs a message whose failureNote is set. Only the first line is composed anew from the note;
// whatever follows the first line break, such as developer text, is kept. An empty text gives just
// the first line.
QString ChatController::failureText(const ChatMessage &message) const
{
    const ChatMessage::FailureNote &note = *message.failureNote;
    const QString first = UserErrorText::compose(failedText(note.what),
                                                 UserErrorText::Failure{UserErrorText::causeNamed(note.cause), {}},
                                                 _provider.s(), false);
    const qsizetype lineEnd = message.text.indexOf(QLatin1Char('\n'));
    return lineEnd < 0 ? first : first + message.text.mid(lineEnd);
}

ChatMessagePtr ChatController::postFailure(const ChatTabPtr &tab, const QString &what, UserErrorText::Cause cause,
                                           const QString &developerText, const std::optional<QString> &request)
{
    ChatMessage message = assistantMessage(QString());
    // The note must be set before failureText() reads it. It keeps codes rather than words, which
    // is what lets relocalizeFailures() word the message in another language later.
    message.failureNote = ChatMessage::FailureNote{what, UserErrorText::causeName(cause)};
    message.text = failureText(message);
    if (_provider.developerMode() && !developerText.isEmpty())
        message.text += QLatin1Char('\n') + developerText;
    // Without a request the message cannot be retried: retryFailedRequest() returns at once for
    // it.
    message.retryRequest = request;
    return appendMessage(tab, std::move(message));
}

void ChatController::relocalizeFailures()
{
    bool changed = false;
    for (const ChatTabPtr &tab : std::as_const(_chatTabs)) {
        for (const ChatMessagePtr &m : std::as_const(tab->messages)) {
            if (!m->failureNote)
                continue;
            // Messages that already read right are left alone, so a pass that changes nothing
            // causes no save.
            if (QString text = failureText(*m); text != m->text) {
                m->text = std::move(text);
                changed = true;
            }
        }
    }
    if (changed)
        touch();
}

QCoro::Task<> ChatController::retryFailedRequest(ChatMessagePtr failed)
{
    // Ignored while another request is running, and for a message whose request has already been
    // taken.
    if (!failed || !failed->retryRequest || _isChatLoading)
        co_return;
    ChatTabPtr tab;
    // Searches by pointer, so a failure in a tab that has been closed is not found and nothing is
    // sent.
    for (const ChatTabPtr &t : std::as_const(_chatTabs))
        if (t->messages.contains(failed))
            tab = t;
    if (!tab)
        co_return;
    // Taking the request out of the message makes a second click on the same failure do nothing.
    const QString request = *std::exchange(failed->retryRequest, std::nullopt);
    tab->messages.removeAll(failed);
    touch();
    _scheduleChatTabsSave();
    // sendChatMessage() sends into the open tab, so the tab of the failure has to be opened first.
    if (tab != currentChatTab())
        switchToChatTabId(tab->id);
    // The request right above the failure is the one retried: it is not
    // repeated. Anything said since puts a fresh copy at the end.
    const bool standing = !tab->messages.isEmpty() && tab->messages.last()->isUser
                          && tab->messages.last()->text == request;
    co_await sendChatMessage(request, std::nullopt, !standing);
}

// Gives the plain error outside developer mode, and a labelled block with the error and its type
// inside it.
QString ChatController::_formatDevException(const QString &error, const QString &errorType) const
{
    if (!_provider.developerMode())
        return error;
    // C++ exceptions carry no stack; the type of what was thrown stands in its place.
    return QStringLiteral("🔧 [DEV raw]\n") + error + QStringLiteral("\n") + QStringLiteral("\n--- catch ---\n") + errorType
           + QStringLiteral("\n");
}

// Runs one request from start to clean-up. Passing false for appendRequest sends the text without
// adding it as a message, for a retry whose request still stands in the chat.
QCoro::Task<> ChatController::sendChatMessage(QString text, std::optional<QString> selectedText, bool appendRequest)
{
    // Lives in the coroutine's own frame, so it can be checked after an await even if the
    // controller was destroyed meanwhile. Members may be used only after that check.
    QPointer<ChatController> self(this);
    _provider.recordUserInteraction();
    if (localAgentRunning() && chatApprovalWaiting()) {
        // The run waits on its card: a new request now would end its step
        // block while the card stays open, and could race the run. The run
        // says it still waits; the text goes back into the box, unsent.
        ChatTabPtr runTab = _localAgentTab.lock();
        if (!runTab)
            runTab = currentChatTab();
        postAssistant(runTab, QStringLiteral("[step:thinking] ")
                                  + _provider.s().tx("ChatController",
                                                     "Still waiting for your answer on the card. Your message is "
                                                     "back in the box: send it once you have answered."));
        prefillChat(text);
        co_return;
    }
    _provider.learning().recordChatSent(text);
    _ensureDefaultChatTab();
    // Fixed for the whole request: the messages posted below go to this tab even if the user opens
    // another one before the answer arrives.
    const ChatTabPtr tab = currentChatTab();

    // Emptied in the same step, so the files go with this request and not with the next one as
    // well.
    const QList<ChatAttachment> attachments = std::exchange(_pendingAttachments, {});
    if (appendRequest) {
        ChatMessage request;
        request.text = text;
        request.isUser = true;
        request.ts = Clock::now();
        request.attachments = attachments;
        appendMessage(tab, std::move(request));
    }

    // One browser failure must not hide the answers of every later request.
    _browserAgentErrorShown = false;
    _isChatLoading = _isAgentWorking = true;
    _agentProgressLine.clear();
    _provider.notifyListeners();

    bool fullRoad = false;
    std::exception_ptr failure;
    try {
        // The first match wins. Files come before the text checks, so a slash command sent with an
        // attachment is treated as a question about the file. What nothing else claims goes to the
        // agent.
        if (!attachments.isEmpty()) {
            co_await _handleMultimodalChat(text, attachments, tab);
        } else if (_hooks.isCursorSlashCommand ? _hooks.isCursorSlashCommand(text) : _isCursorSlashCommand(text)) {
            if (_hooks.handleCursorSlashCommand)
                co_await _hooks.handleCursorSlashCommand(text, tab);
            else
                co_await _handleCursorSlashCommand(text, tab);
        } else if (_hooks.isRecentGmailInboxIntent ? _hooks.isRecentGmailInboxIntent(text)
                                                   : (_provider.seam("Gmail intent"), false)) {
            // An unset hook counts as not connected, and the user is told what to turn on instead
            // of getting no answer.
            const bool bound = _hooks.isGmailBound && _hooks.isGmailBound();
            if (!bound || !_hooks.checkGmail) {
                postAssistant(tab, _provider.s().tx("ChatController", "Connect Google and allow Gmail in Settings to read recent mail."));
            } else {
                co_await _hooks.checkGmail();
            }
        } else if (_hooks.isRecentNotionIntent ? _hooks.isRecentNotionIntent(text)
                                               : (_provider.seam("Notion intent"), false)) {
            if (_hooks.checkNotionRecentChangesToChat)
                co_await _hooks.checkNotionRecentChangesToChat(false);
            else
                _provider.seam("Notion digest");
        } else {
            fullRoad = co_await runAgentRoad(text, selectedText, tab);
        }
    } catch (...) {
        // Kept and dealt with below, once it is known that the controller still exists. The full
        // clean-up is chosen so that a failed investigation does not leave its task marked.
        failure = std::current_exception();
        fullRoad = true;
    }
    if (!self)
        co_return;
    if (failure) {
        const ChatFailure f = chatFailureOf(failure);
        zlog(kTag, QStringLiteral("Agent error: ") + f.text);
        // A request with files would go without them: no Retry for it.
        postFailure(tab, QStringLiteral("request"), UserErrorText::failureOf(failure).cause,
                    _formatDevException(f.text, f.type),
                    attachments.isEmpty() ? std::optional<QString>(text) : std::nullopt);
    }
    if (fullRoad)
        fullCleanUp();
    else
        shortCleanUp();
}

// Returns true if the caller should do the full clean-up and false if the request went to the
// local agent. When the controller is gone it also returns true, but the caller checks that first.
QCoro::Task<bool> ChatController::runAgentRoad(QString text, std::optional<QString> selectedText, ChatTabPtr tab)
{
    QPointer<ChatController> self(this);
    const QString history = ChatTexts::chatHistory(tab->messages);
    // Tasks and memo are taken before the first await, so the cloud call and the fallback work on
    // the same state even if the user edits in the meantime.
    const QList<TaskItem> tasks = _provider.memo().tasks();
    const QString memoText = _provider.memo().memoText();

    AgentResult result;
    std::optional<QJsonObject> serverReply;
    std::optional<QString> errorText;
    bool answered = false;
    CloudSyncService &cloud = _provider.sync().cloudSync();
    // The cloud service is tried first. If it is not configured or gives no reply at all, answered
    // stays false and the agent service takes the request.
    if (cloud.isConfigured()) {
        const std::optional<QJsonObject> reply =
            co_await cloud.agentChat(history, memoText, selectedText.value_or(QString()), tasks, text);
        if (!self)
            co_return true;
        if (reply) {
            serverReply = reply;
            const QJsonValue error = reply->value(QStringLiteral("error"));
            // An error that is not a text still counts as one and gets the plain name "error".
            if (!error.isUndefined() && !error.isNull())
                errorText = error.isString() ? error.toString() : QStringLiteral("error");
            const QJsonValue steps = reply->value(QStringLiteral("steps"));
            // If the steps are missing or not an array, toArray() gives an empty one and the loop
            // does nothing.
            for (const QJsonValue &entry : steps.toArray()) {
                if (!entry.isObject())
                    continue;
                const QJsonObject step = entry.toObject();
                // Step "[step:thinking]" with detail "Reading" gives "[step:thinking] Reading". If
                // the detail is missing, trimming removes the blank left at the end; a line with
                // nothing in it is skipped.
                const QString joined = replyText(step.value(QStringLiteral("step")), "step") + QLatin1Char(' ')
                                       + replyText(step.value(QStringLiteral("detail")), "detail");
                const QString line = joined.trimmed();
                if (line.isEmpty())
                    continue;
                _agentProgressLine = line;
                postAssistant(tab, line);
                _provider._throttledNotify();
            }
            result = AgentResult::fromZarvoApiJson(*reply);
            // A reply that carries an error also counts as answered: the failure is shown below
            // rather than sending the request a second time to the agent service.
            answered = true;
        }
    }
    if (!answered) {
        // Holds the QPointer and the tab by value, since the agent may report progress after this
        // controller is gone or the user has opened another tab.
        auto onProgress = [self, tab](const QString &marker, const QString &detail) {
            if (!self)
                return;
            const QString line = marker + QLatin1Char(' ') + detail;
            self->_agentProgressLine = line;
            self->postAssistant(tab, line);
            self->_provider._throttledNotify();
        };
        // Set before each call, as the user may have changed the language since the last request.
        _provider.agent().setLocale(_provider.s().locale);
        result = co_await _provider.agent().processMessage(text, history, memoText, tasks, selectedText, onProgress);
        if (!self)
            co_return true;
    }

    if (result.action() == AgentAction::localAgent) {
        const QJsonValue localTask = result.data().value(QStringLiteral("localTask"));
        // Uses the task text the agent worked out, or the user's own words if it gave none.
        const QString request = localTask.isUndefined() || localTask.isNull() ? text : replyText(localTask, "localTask");
        if (_hooks.executeLocalAgent)
            co_await _hooks.executeLocalAgent(request);
        else
            co_await _executeLocalAgent(request);
        co_return false;
    }

    // The action runs before its answer is shown. The executor gets a copy, so the result can
    // still be read below.
    co_await _executeAgentAction(result);
    if (!self)
        co_return true;

    const QString &response = result.response();
    if (errorText && !_browserAgentErrorShown && result.action() != AgentAction::browserAgent) {
        // The call failed: its words are the server's, in its language and
        // terms. The user reads what failed and what to do, with Retry.
        // The answer's status where the call got one; a call without an
        // answer is the connection (or its time running out).
        const int status = serverReply ? serverReply->value(QStringLiteral("status")).toInt(-1) : -1;
        // Status 503 goes through causeOfStatus(). Without a status, -1 fails the first test:
        // error "network" with a response containing "timed out" gives timeout, "network" alone
        // gives offline, and any other error gives unavailable.
        const UserErrorText::Cause cause =
            status > 0 ? UserErrorText::causeOfStatus(status)
            : *errorText == QLatin1String("network")
                ? (response.contains(QLatin1String("timeout"), Qt::CaseInsensitive)
                           || response.contains(QLatin1String("timed out"), Qt::CaseInsensitive)
                       ? UserErrorText::Cause::timeout
                       : UserErrorText::Cause::offline)
                : UserErrorText::Cause::unavailable;
        zlog(kTag, QStringLiteral("Chat request failed: ") + *errorText);
        postFailure(tab, QStringLiteral("answer"), cause,
                    QStringLiteral("🔧 ") + (response.isEmpty() ? *errorText : response), text);
        if (_provider.developerMode()) {
            if (serverReply)
                postDeveloperText(tab, QStringLiteral("🔧 [DEV] /api/ai/chat JSON:\n")
                                           + indentedJson(TokenRedaction::redact(QJsonDocument(*serverReply))));
            postDeveloperText(tab, QStringLiteral("🔧 [DEV] AgentResult.data:\n")
                                       + indentedJson(TokenRedaction::redact(QJsonDocument(result.data()))));
        }
        _provider.notifyListeners();
    } else if (!response.isEmpty() && !_browserAgentErrorShown && result.action() != AgentAction::browserAgent) {
        const bool isError = ChatTexts::isErrorReply(errorText, result.thinking(), response);
        ChatMessagePtr answer = postTypedAnswer(tab, response);
        _provider.notifyListeners();
        // Awaited, so the notification below appears only when the answer has been typed out in
        // full.
        co_await _streamToMessage(answer, response);
        if (!self)
            co_return true;
        if (!isError) {
            co_await NotificationService::instance().showNotification(ChatTexts::notificationBody(response),
                                                                      _provider.s().tx("ChatController", kAnswerTitle),
                                                                      QStringLiteral("Zarvo"));
            if (!self)
                co_return true;
        }
        if (_provider.developerMode() && isError) {
            if (serverReply)
                postDeveloperText(tab, QStringLiteral("🔧 [DEV] /api/ai/chat JSON:\n")
                                           + indentedJson(TokenRedaction::redact(QJsonDocument(*serverReply))));
            postDeveloperText(tab, QStringLiteral("🔧 [DEV] AgentResult.data:\n")
                                       + indentedJson(TokenRedaction::redact(QJsonDocument(result.data()))));
        }
    }

    // A reply that already saved or cancelled a calendar entry is left out of the deadline sync
    // below, which would otherwise touch the calendar a second time for one request.
    const bool calendarAction =
        result.action() == AgentAction::saveToCalendar || result.action() == AgentAction::cancelCalendar;
    // Looks at the user's own words, not at the answer, so the sync runs whenever the user asked
    // for it in the text and is signed in.
    if (!calendarAction && _hooks.isGoogleCalendarSignedIn && _hooks.isGoogleCalendarSignedIn()
        && ChatTexts::asksToSaveToCalendar(text)) {
        if (_hooks.syncAllTasksToGoogleCalendar)
            co_await _hooks.syncAllTasksToGoogleCalendar();
        else
            _provider.seam("Google Calendar deadline sync");
    }
    co_return true;
}

QCoro::Task<> ChatController::_streamToMessage(ChatMessagePtr message, QString text)
{
    if (text.isEmpty())
        co_return;
    QPointer<ChatController> self(this);
    // The whole answer is what is kept from the first moment; the typing
    // below only changes what the window shows.
    message->wholeText = text;
    setMessageStreaming(message, true);
    // Answers up to the limit skip the typing and appear whole; longer ones are typed.
    if (ChatTexts::codePointCount(text) > ChatTexts::kInstantAnswerCodePoints) {
        qsizetype shown = 0;
        while (shown < text.size()) {
            // Steps by code points and not by UTF-16 units, so an emoji made of two units is never
            // shown cut in half.
            shown = ChatTexts::advanceCodePoints(text, shown, 2);
            setMessageText(message, text.left(shown));
            _provider._throttledNotify();
            // A local copy keeps the function alive while it is suspended, even if the controller
            // is destroyed during the pause.
            const auto pause = _typewriterPause;
            co_await pause(_timings.typewriterStepMs);
            if (!self)
                co_return;
        }
    }
    // The visible text is completed before wholeText is cleared, so the message holds the full
    // answer at each moment. Ending the streaming state last changes the shape, and the next
    // scheduled save is written at once.
    setMessageText(message, text);
    message->wholeText.clear();
    setMessageStreaming(message, false);
    _provider.notifyListeners();
}

QCoro::Task<> ChatController::_handleMultimodalChat(QString text, QList<ChatAttachment> attachments, ChatTabPtr tab)
{
    QPointer<ChatController> self(this);
    postAssistant(tab, _provider.s().tx("ChatController", "Analyzing the files..."));
    _provider.notifyListeners();
    QList<PromptAttachment> files;
    for (const ChatAttachment &a : attachments) {
        _provider.fileStorage().saveFile(a.filePath, _provider.s());
        files.append(PromptAttachment{a.filePath, a.fileName, a.mimeType});
    }
    std::exception_ptr failure;
    try {
        const QString answer = co_await _provider.gemini().multimodalChat(files, _provider.s().isKo(), text);
        if (!self)
            co_return;
        // An empty answer adds nothing, so the chat shows just the note that the files are being
        // analyzed.
        if (!answer.isEmpty())
            postAssistant(tab, QStringLiteral("✅ ") + answer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Handled here and not passed on, so sendChatMessage() posts no second failure. No request is
    // attached, because a retry would go out without the files.
    if (failure) {
        const ChatFailure f = chatFailureOf(failure);
        zlog("Multimodal", QStringLiteral("Error: ") + f.text);
        postFailure(tab, QStringLiteral("file"), UserErrorText::failureOf(failure).cause,
                    _formatDevException(f.text, f.type), std::nullopt);
    }
    _provider.notifyListeners();
}

QCoro::Task<> ChatController::investigateText(QString text)
{
    // A reference into the live task list; it is used only before the first await, after which the
    // list could have changed.
    const QList<TaskItem> &tasks = _provider.memo().rawTasks();
    std::optional<TaskItem> task;
    const auto firstWhere = [&](auto &&pick) -> std::optional<TaskItem> {
        for (const TaskItem &t : tasks) {
            const QString candidate = pick(t);
            // Matches in both directions: "report" finds the task "Write report", and so does the
            // longer selection "Write report today".
            if (candidate.contains(text) || text.contains(candidate))
                return t;
        }
        return std::nullopt;
    };
    task = firstWhere([](const TaskItem &t) { return t.displayText; });
    // The shown text of all tasks is tried before the raw text, and if neither fits, the first
    // task stands in. Without tasks there is no task id, and the chat is left unlinked.
    if (!task)
        task = firstWhere([](const TaskItem &t) { return t.rawText; });
    if (!task && !tasks.isEmpty())
        task = tasks.first();

    const std::optional<QString> taskId =
        task && !task->id.isEmpty() ? std::optional<QString>(task->id) : std::nullopt;
    if (taskId)
        _investigatingTaskId = taskId;

    _ensureDefaultChatTab();
    const ChatTabPtr current = currentChatTab();
    // An empty open chat is renamed and linked instead of leaving it behind unused. Either way the
    // right tab is open before sendChatMessage() picks its target.
    if (!current->messages.isEmpty())
        getOrCreateChatTabForTask(text, taskId);
    else
        retitleTab(current, ChatTexts::shortTitle(text), taskId);
    _provider.notifyListeners();

    // The request goes through the chat as the user's own words, which the
    // chat's router reads in the user's language.
    const QString request = _provider.s().isKo()
                                ? QStringLiteral("\"") + text + QStringLiteral("\" 에 대해 더 자세히 조사해줘")
                                : QStringLiteral("Investigate \"") + text + QStringLiteral("\" in more detail");
    co_await sendChatMessage(request, text);
}

QCoro::Task<> ChatController::_executeAgentAction(AgentResult result)
{
    co_await _executor->execute(std::move(result));
}

// ---------------------------------------------------------------- desktop alarm

void ChatController::setDesktopAlarmEnabled(bool enabled)
{
    _desktopAlarmEnabled = enabled;
    _provider.storage().prefs().setBool(QString::fromLatin1(kDesktopAlarmKey), enabled);
    _provider.notifyListeners();
}

// Does nothing when the setting is off or the text is empty. A QCoro task runs on after its handle
// is dropped, so the notification still appears.
void ChatController::_maybeFireDesktopAlarm(const QString &text)
{
    if (!_desktopAlarmEnabled || text.isEmpty())
        return;
    // Not awaited: the alarm never holds the caller.
    NotificationService::instance().showNotification(text, _provider.s().tx("ChatController", "Zarvo Alarm"));
}
