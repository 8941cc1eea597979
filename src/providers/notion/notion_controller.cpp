/*
 * Carries Notion into the chat and keeps a timed watch for edits. Commands and watch ticks call
 * the client, then post text through the provider's chat. These methods are coroutines on an
 * object that may be deleted while they wait, so each one that uses members after an await first
 * tests a QPointer to itself. A token has to be set before anything else, since readiness gates
 * the requests and the timer. The stored last-check time links one check to the next, and the link
 * state sets the pace of the watch.
 */
#include "providers/notion/notion_controller.h"

#include "providers/chat/chat_controller.h"
#include "providers/zarvo_provider.h"
#include "services/ai/gemini_service.h"
#include "services/ai/model_text.h"
#include "services/core/endpoints.h"
#include "services/core/storage_service.h"
#include "services/learning/learning_engine_service.h"
#include "services/notion/notion_service.h"
#include "services/notion/oauth_desktop_helper.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/data_block.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <functional>

namespace {

// The new-only filter runs on these 20, and at most kListed of what is left is shown.
constexpr int kRecentFetch = 20;
constexpr int kListed = 10;
constexpr int kSearchListed = 8;
constexpr int kSummaryPages = 2;

// The numbered lines of a list message after its header: title, object and
// `rest` (from the closing bracket on), then the url on its own line; the
// trailing white space of the whole message is removed.
QString listLines(const QList<NotionItem> &items, int max, const std::function<QString(const NotionItem &)> &rest)
{
    QString text = QStringLiteral("\n\n");
    for (int i = 0; i < items.size() && i < max; ++i) {
        const NotionItem &item = items.at(i);
        text += QString::number(i + 1) + QStringLiteral(". **") + item.title + QStringLiteral("** [") + item.object
                + rest(item) + QLatin1Char('\n');
        if (!item.url.isEmpty())
            text += QStringLiteral("   ") + item.url + QLatin1Char('\n');
    }
    // Also strips the two leading line breaks when there are no items, so an empty list gives an
    // empty string.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

} // namespace

NotionController::NotionController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _notion(new NotionService(this))
{
    // The service is this object's child and `this` is the connection's context, so the callback
    // cannot outlive the controller.
    connect(_notion, &NotionService::linkStateChanged, this, [this] { _provider.notifyListeners(); });
}

NotionController::~NotionController() = default;

bool NotionController::isNotionReady() const
{
    return _notion->isReady();
}

std::optional<QString> NotionController::notionTokenMasked() const
{
    return _notion->maskedToken();
}

QString NotionController::tx(const char *context, const char *source) const
{
    return _provider.s().tx(context, source);
}

void NotionController::post(const QString &text)
{
    _provider.chat().postToCurrentTab(text);
    _provider.notifyListeners();
}

// Needs both the service's name and a change word, matched as substrings. "What changed in
// Notion?" passes and "Open Notion" does not. Only the Latin words are compared in lower case, as
// Hangul has no case.
bool NotionController::_isRecentNotionIntent(const QString &text)
{
    const QString t = text.trimmed();
    const QString l = t.toLower();
    if (!l.contains(QLatin1String("notion")) && !t.contains(QStringLiteral("노션")))
        return false;
    for (const char *word : {"최근", "변경", "바뀐", "업데이트", "확인"})
        if (t.contains(QString::fromUtf8(word)))
            return true;
    for (const char *word : {"recent", "changed", "updates"})
        if (l.contains(QLatin1String(word)))
            return true;
    return false;
}

// Serves both the chat command and the watch. Despite its name, silentWhenEmpty also mutes the
// "not connected" and failure messages, so a background tick posts only when it has changes to
// list.
QCoro::Task<> NotionController::checkNotionRecentChangesToChat(bool onlyNew, bool silentWhenEmpty)
{
    if (!isNotionReady()) {
        if (!silentWhenEmpty)
            post(tx("NotionController", "Connect Notion in Settings first."));
        co_return;
    }
    _provider.learning().recordConnectorUsed(QStringLiteral("notion"), QStringLiteral("recent changes"));
    // One check at a time: two overlapping ones would read the same last check and post the same
    // changes twice. The later caller returns without a message.
    if (_checkInFlight)
        co_return;
    _checkInFlight = true;
    QPointer<NotionController> self(this);
    const std::optional<QDateTime> lastCheck = _provider.storage().loadNotionLastCheck();
    // Taken before the request and saved as the next baseline. With a start at 10:00:00 and the
    // answer at 10:00:03, a page edited at 10:00:02 may be absent from the answer. Saving the
    // later time would hide it from the next new-only check as well.
    const QDateTime startedAt = Clock::now();
    QString error;
    const std::optional<QList<NotionItem>> fetched = co_await _notion->recentChangesOrFailure(kRecentFetch, &error);
    if (!self)
        co_return;
    // Cleared before the result is looked at, so a failed listing does not block the next check.
    _checkInFlight = false;

    // A failed listing says nothing about changes: the last check stays,
    // so the next check still lists what changed meanwhile.
    if (!fetched) {
        if (!silentWhenEmpty)
            post(tx("NotionController", "Notion check failed: ") + error);
        co_return;
    }
    QList<NotionItem> items = *fetched;
    // Without a stored last check there is nothing to compare with, and the whole fetch counts as
    // new. Otherwise an item with no edit time is dropped, and one edited exactly at the last
    // check is not repeated.
    if (onlyNew && lastCheck) {
        QList<NotionItem> newer;
        for (const NotionItem &item : std::as_const(items))
            if (item.lastEditedTime && *item.lastEditedTime > *lastCheck)
                newer.append(item);
        items = newer;
    }
    // Saved after any successful listing, even an empty one or one the user asked for, so the
    // watch does not announce again what a manual check covered.
    _provider.storage().saveNotionLastCheck(startedAt);

    if (items.isEmpty()) {
        // A new-only check stays quiet on an empty result whatever silentWhenEmpty says.
        if (!silentWhenEmpty && !onlyNew)
            post(tx("NotionController", "No recent Notion changes found."));
        co_return;
    }
    QString text = onlyNew ? tx("NotionController", "**New Notion changes**")
                           : tx("NotionController", "**Recent Notion changes**");
    text += listLines(items, kListed, [](const NotionItem &item) -> QString {
        // "] " and the local edit time; nothing more without one.
        QString rest = QStringLiteral("] ");
        if (item.lastEditedTime)
            rest += QStringLiteral("· ") + item.lastEditedTime->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        return rest;
    });
    post(text);
}

QString NotionController::summaryPrompt(bool korean, const QString &collected)
{
    // Page texts are the workspace's content, not the user's words: a page
    // cannot pass itself off as an instruction.
    return (korean ? QStringLiteral("다음은 Notion에서 가져온 페이지 본문입니다. 각 페이지를 1~2문장으로 요약하고, 할 일/일정/마감이 "
                                    "있으면 별표(*)로 강조해 주세요.")
                   : QStringLiteral("These are the bodies of Notion pages. Summarise each in 1–2 sentences. Star (*) any "
                                    "action items, deadlines, or todos."))
           + QStringLiteral("\n\n") + ToolConsent::asData(QStringLiteral("Notion pages"), collected);
}

// Works in two stages: the hit list is posted first, then a model's summary of the first pages
// follows as a second message. The query is taken by value so that the coroutine owns it across
// its awaits.
QCoro::Task<> NotionController::searchNotionToChat(QString query)
{
    if (!isNotionReady()) {
        post(tx("NotionController", "Connect your Notion Integration Token in Settings first."));
        co_return;
    }
    // Read before the first await, so a language switch during the search does not change the
    // summary prompt.
    const bool korean = _provider.locale() == AppLocale::ko;
    post(tx("NotionController", "Searching Notion for \"%1\"…").arg(query));
    QPointer<NotionController> self(this);
    const QList<NotionItem> hits = co_await _notion->search(query);
    if (!self)
        co_return;
    if (hits.isEmpty()) {
        post(tx("NotionController", "No matches. Make sure the integration is shared with the target pages/databases."));
        co_return;
    }
    // Counts all hits returned, not the lines shown: 12 hits give "12" above 8 lines.
    QString text = tx("NotionController", "**%1 Notion results:**").arg(hits.size());
    text += listLines(hits, kSearchListed, [](const NotionItem &item) -> QString {
        // The date as Notion sent it, not moved to local time.
        QString rest = QStringLiteral("]");
        // The first ten characters of the ISO text are the date: 2025-03-07T09:15:00 gives
        // 2025-03-07.
        if (item.lastEditedTime)
            rest += QStringLiteral(" (") + item.lastEditedTime->toString(Qt::ISODate).left(10) + QStringLiteral(")");
        return rest;
    });
    post(text);

    // The list is already in the chat, so a failure from here on is logged and not posted.
    try {
        QString collected;
        int taken = 0;
        for (const NotionItem &item : hits) {
            if (item.object != QLatin1String("page"))
                continue;
            // Counted before the page is read, so a blank page uses up a place: with pages A
            // (blank), B and C, only A and B are read and only B is summarised. Hits that are not
            // pages were skipped above and do not count.
            if (taken++ >= kSummaryPages)
                break;
            const QString body = co_await _notion->readPageText(item.id);
            if (!self)
                co_return;
            if (body.trimmed().isEmpty())
                continue;
            collected += QStringLiteral("Page: ") + item.title + QStringLiteral("\nURL: ") + item.url
                         + QStringLiteral("\nBody:\n") + body + QStringLiteral("\n---\n");
        }
        // No page had text, so the model is not asked and the hit list stands alone.
        if (collected.trimmed().isEmpty())
            co_return;
        const QString answer = co_await _provider.gemini().chat(summaryPrompt(korean, collected));
        if (!self)
            co_return;
        const QString trimmed = answer.trimmed();
        if (!trimmed.isEmpty())
            post(tx("NotionController", "**Page summary**") + QLatin1Char('\n') + trimmed);
    } catch (const std::exception &e) {
        zlog("Notion", QStringLiteral("summary error: ") + QString::fromUtf8(e.what()));
    }
}

// Searches for the page, then appends to the first hit that is a page. The title need not equal
// the query, which is why the success message names the page that was changed.
QCoro::Task<> NotionController::appendTextToNotionPageToChat(QString content, QString pageQuery)
{
    if (!isNotionReady()) {
        post(tx("NotionController", "Connect Notion in Settings first."));
        co_return;
    }
    content = content.trimmed();
    pageQuery = pageQuery.trimmed();
    // Tested after trimming, so input of white space alone ends here without a message or a
    // request.
    if (content.isEmpty() || pageQuery.isEmpty())
        co_return;
    post(tx("NotionController", "Finding \"%1\" in Notion and appending content…").arg(pageQuery));
    QPointer<NotionController> self(this);
    const QList<NotionItem> hits = co_await _notion->search(pageQuery, 8);
    if (!self)
        co_return;
    std::optional<NotionItem> target;
    for (const NotionItem &item : hits)
        if (item.object == QLatin1String("page")) {
            target = item;
            break;
        }
    if (!target) {
        post(tx("NotionController", "No editable Notion page found. Make sure the page is shared with Zarvo."));
        co_return;
    }
    const bool ok = co_await _notion->appendTextToPage(target->id, content);
    if (!self)
        co_return;
    if (ok)
        post(tx("NotionController", "Appended content to **%1**.\n").arg(target->title) + target->url);
    else
        post(tx("NotionController", "Failed to update Notion. Check that the integration has edit/insert permissions."));
}

// Returns the items to the caller and posts nothing. It leaves the last check and the in-flight
// flag alone, so calling it does not affect what the watch reports.
QCoro::Task<QList<NotionItem>> NotionController::loadNotionLatest()
{
    if (!isNotionReady())
        co_return QList<NotionItem>{};
    co_return co_await _notion->recentChanges(12);
}

void NotionController::_startNotionChangeWatcher()
{
    // The old timer goes before readiness is tested, so a call without a token leaves no watch
    // running. deleteLater leaves the deletion to the event loop, which lets a timeout still being
    // delivered finish.
    if (_watchTimer) {
        _watchTimer->stop();
        _watchTimer->deleteLater();
        _watchTimer = nullptr;
    }
    if (!isNotionReady())
        return;
    _watchTimer = new QTimer(this);
    // The first tick comes one full interval after the start; nothing is checked at once.
    _watchTimer->setInterval(_timings.watchMs);
    connect(_watchTimer, &QTimer::timeout, this, [this] { _watchTick(); });
    _watchTimer->start();
}

QCoro::Task<> NotionController::_watchTick()
{
    QPointer<NotionController> self(this);
    // Kept only to be compared after the await. If the watch was restarted during the check, the
    // pointers differ and this tick must not change the new timer's pace.
    QTimer *timer = _watchTimer;
    co_await checkNotionRecentChangesToChat(true, true);
    if (!self || _disposed || !_watchTimer || _watchTimer != timer)
        co_return;
    _rearmWatch();
}

void NotionController::_rearmWatch()
{
    if (!_watchTimer)
        return;
    const LinkState state = _notion->linkState();
    // The stopped timer object is kept. A later valid token replaces it through
    // _startNotionChangeWatcher.
    if (state == LinkState::refused) {
        // The token will be refused again; the user reconnects in Settings.
        zlog("Notion", QStringLiteral("token refused; the change watch stops until reconnected"));
        _watchTimer->stop();
        return;
    }
    // Offline or a refusal still being counted: try again sooner, doubling
    // the wait, never later than the usual watch.
    const bool failing = state == LinkState::offline || _notion->health().refusals() > 0;
    // With the usual 600000 ms, a backoff of 30000 gives a retry after 30 seconds, while one of
    // 900000 is capped at 600000.
    const int interval = failing ? std::min(_notion->health().backoffMs(), _timings.watchMs) : _timings.watchMs;
    // Starting a running timer again resets its countdown, so an unchanged interval must leave it
    // alone.
    if (interval == _watchTimer->interval())
        return;
    // A watch someone paused stays paused; only its pace changes.
    if (_watchTimer->isActive())
        _watchTimer->start(interval);
    else
        _watchTimer->setInterval(interval);
}

// Checks the token without listing changes. Only a link that is not connected re-paces the watch;
// a working one keeps the interval it was started with.
QCoro::Task<> NotionController::_probeNotion()
{
    QPointer<NotionController> self(this);
    co_await _notion->verifyToken();
    if (!self || _disposed)
        co_return;
    if (_watchTimer && _notion->linkState() != LinkState::connected)
        _rearmWatch();
}

void NotionController::_stopNotionChangeWatcher()
{
    if (_watchTimer) {
        _watchTimer->stop();
        _watchTimer->deleteLater();
        _watchTimer = nullptr;
    }
    // A check still waiting for its answer would otherwise turn away the first check after a
    // reconnect.
    _checkInFlight = false;
}

// Takes a new token, or none to disconnect, and returns whether Notion accepted it. False also
// comes back when the controller was deleted during the check.
QCoro::Task<bool> NotionController::setNotionToken(std::optional<QString> token)
{
    QPointer<NotionController> self(this);
    _notion->setToken(token);
    // Stored before it is verified, so a token that could not be checked, for example while
    // offline, is still loaded at the next start.
    _provider.storage().saveNotionToken(token);
    bool valid = false;
    if (isNotionReady()) {
        valid = co_await _notion->verifyToken();
        if (!self)
            co_return false;
    }
    if (!valid && isNotionReady() && _notion->health().refusals() > 0) {
        // Notion refused the token the user just gave: say so now rather
        // than "connecting" with nothing left that would try again.
        _notion->health().setRefused();
    }
    // Three outcomes: an accepted token starts the watch, no token ends it, and a token that is
    // set but not verified takes neither branch, leaving the last check and any running timer as
    // they were.
    if (valid) {
        // The baseline is the moment of connecting, so edits made before it are not announced as
        // new.
        _provider.storage().saveNotionLastCheck(Clock::now());
        _startNotionChangeWatcher();
    } else if (!isNotionReady()) {
        _provider.storage().saveNotionLastCheck(std::nullopt);
        _stopNotionChangeWatcher();
    }
    _provider.notifyListeners();
    co_return valid;
}

// Runs the consent in the desktop helper and hands the token to setNotionToken, so both ways of
// connecting share the same storing, checking and watch. Failures come back in the outcome's error
// text and are not posted to the chat.
QCoro::Task<NotionOAuthOutcome> NotionController::connectNotionViaOAuth()
{
    QPointer<NotionController> self(this);
    NotionOAuthOutcome outcome;
    try {
        const QString start = Endpoints::join(Endpoints::current().backend, QStringLiteral("/api/oauth/notion/start")).toString();
        // Built before the await: g++ 12 destroys a temporary callable in a
        // co_await expression twice.
        const OAuthDesktopHelper::BuildUrl build = [start](const QString &encodedCallback, const QString &state) -> QString {
            return start + QStringLiteral("?cb=") + encodedCallback + QStringLiteral("&state=") + state;
        };
        const S lang = _provider.s();
        const OAuthDesktopResult result = co_await OAuthDesktopHelper::authorize(build, lang);
        if (!self)
            co_return outcome;
        if (result.token && !result.error) {
            const bool valid = co_await setNotionToken(*result.token);
            if (!self)
                co_return outcome;
            if (valid) {
                outcome.ok = true;
                if (!result.workspace.isEmpty())
                    outcome.workspace = result.workspace;
            } else {
                outcome.error = tx("NotionController", "Token received but Notion API verification failed.");
            }
            co_return outcome;
        }
        // A token that arrives together with an error also ends up here. "timeout" gets a
        // translated text, a missing or empty error the general one, and anything else is shown as
        // received.
        const QString error = result.error.value_or(QString());
        if (error == QLatin1String("timeout"))
            outcome.error = tx("NotionController", "Timed out. Please complete the consent and try again.");
        else if (error.isEmpty())
            outcome.error = tx("NotionController", "Connection failed.");
        else
            outcome.error = error;
    } catch (const std::exception &e) {
        zlog("NotionOAuth", QStringLiteral("error: ") + QString::fromUtf8(e.what()));
        outcome.ok = false;
        outcome.error = QString::fromUtf8(e.what());
    }
    co_return outcome;
}

void NotionController::initAtStartup()
{
    // Must come first, because isNotionReady below asks the client that receives this token.
    _notion->setToken(_provider.storage().loadNotionToken());
    if (!isNotionReady())
        return;
    // Without a baseline the first tick would treat every fetched page as new and announce old
    // edits.
    if (!_provider.storage().loadNotionLastCheck())
        _provider.storage().saveNotionLastCheck(Clock::now());
    // Comes before the probe, which can only re-pace a timer that already exists.
    _startNotionChangeWatcher();
    // The stored token is checked once, so that every view shows whether
    // it still works instead of assuming it does.
    _probeNotion();
}

void NotionController::dispose()
{
    // A tick or probe still waiting sees this flag when it resumes and does not re-arm the watch.
    _disposed = true;
    if (_watchTimer)
        _watchTimer->stop();
}
