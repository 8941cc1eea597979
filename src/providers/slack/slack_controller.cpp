/*
 * Turns lines pushed by the Slack client into memo tasks and one notice per batch. A line waits in
 * the pending list until the batch timer fires, then passes a check against the seen keys kept on
 * the provider, goes to the AI for action items, and reaches the memo as those items or, if the AI
 * call throws, as marked raw lines. A batch the memo refuses goes back to the pending list with
 * its keys forgotten. Waiting coroutines check that the controller still exists before they touch
 * it again.
 */
#include "providers/slack/slack_controller.h"

#include <QRegularExpression>

#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/ai/gemini_service.h"
#include "services/core/storage_service.h"
#include "services/notion/notion_service.h"
#include "services/slack/slack_service.h"
#include "utils/log.h"
#include "utils/seen_keys.h"

#include <QPointer>
#include <QTimer>

#include <exception>

namespace {

// The names the tokens are stored under; changing one would leave an already saved token unread.
constexpr const char *kAppTokenKey = "zarvo_slack_app_token";
constexpr const char *kBotTokenKey = "zarvo_slack_bot_token";

} // namespace

SlackController::SlackController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _slack(new SlackService(this))
    , _batchTimer(new QTimer(this))
{
    // One shot per batch: the timer runs again only when a new line arrives or a refused batch is
    // put back.
    _batchTimer->setSingleShot(true);
    _slack->onMessage = [this](const QString &line) { _onSlackMessage(line); };
    _slack->onStateChanged = [this] { _provider.notifyListeners(); };
    _slack->korean = [this] { return _provider.s().isKo(); };
    connect(_batchTimer, &QTimer::timeout, this, [this] {
        // The list is copied and emptied before the intake starts, because the intake may put
        // refused lines back into it; clearing afterwards would drop them.
        const QStringList batch = _pending;
        _pending.clear();
        ingestPushedLines(batch);
    });
}

SlackController::~SlackController() = default;

QString SlackController::keyOf(const QString &line)
{
    // FNV-1a over the UTF-8 bytes: stable across runs, unlike qHash.
    quint64 hash = 14695981039346656037ull;
    for (const char byte : line.toUtf8()) {
        // The cast keeps bytes from 0x80 up, as in Korean text, from being sign-extended where
        // char is signed, which would flip the upper bits and change the key. With no bytes at all
        // the loop is skipped and the key is "push:14695981039346656037".
        hash ^= quint8(byte);
        hash *= 1099511628211ull;
    }
    return QStringLiteral("push:") + QString::number(hash);
}

void SlackController::_initSlack()
{
    StorageService &storage = _provider.storage();
    // A token that cannot be loaded becomes an empty string, and the connection is tried only if
    // the service then reports itself ready.
    _slack->setTokens(storage.loadSealedText(QString::fromLatin1(kAppTokenKey)).value_or(QString()),
                      storage.loadSealedText(QString::fromLatin1(kBotTokenKey)).value_or(QString()));
    _slack->onMessage = [this](const QString &line) { _onSlackMessage(line); };
    _slack->onStateChanged = [this] { _provider.notifyListeners(); };
    if (_slack->isReady())
        _slack->connect();
}

SlackController::UnsortedLine SlackController::unsortedLineOf(const QString &pushed)
{
    static const QString kMark = QStringLiteral("Slack | ");
    QString text = pushed;
    QString details;
    // "Slack | <where> / <who>: <text>": the ids go to the details.
    if (text.startsWith(kMark)) {
        // The search starts after the mark and takes the first ": ", so later colons stay in the
        // message. "Slack | channel C12 / U34: note: call" gives the details "Slack channel C12 /
        // U34" and the line "Slack | note: call". Without a ": " only the mark is dropped and the
        // details stay empty.
        const qsizetype colon = text.indexOf(QStringLiteral(": "), kMark.size());
        if (colon > 0) {
            details = QStringLiteral("Slack ") + text.mid(kMark.size(), colon - kMark.size()).trimmed();
            text = text.mid(colon + 2);
        } else {
            text = text.mid(kMark.size());
        }
    }
    // Line breaks of every kind fold into one line.
    static const QRegularExpression breaks(QStringLiteral("\\s*(?:\\r\\n|[\\n\\r\\x{2028}\\x{2029}\\x{85}])+\\s*"));
    text = text.replace(breaks, QStringLiteral(" / ")).simplified();
    // A text of 250 characters is cut at 199 and gets the ellipsis, 200 in all; the mark added
    // below is not counted. If position 199 holds the second half of a surrogate pair, the cut
    // moves to 198 so that no half character is left.
    if (text.size() > kUnsortedLineChars) {
        qsizetype cut = kUnsortedLineChars - 1;
        if (text.at(cut).isLowSurrogate())
            --cut;
        text = text.left(cut) + QChar(0x2026);
    }
    return UnsortedLine{kMark + text, details};
}

void SlackController::_onSlackMessage(const QString &line)
{
    _pending.append(line);
    // Starting a running timer restarts it, so each line pushes the end of the batch back. With
    // the default 4 seconds, lines at 0, 3 and 6 seconds are taken together at 10.
    _batchTimer->start(_timings.batchMs);
}

QCoro::Task<> SlackController::ingestPushedLines(QStringList lines)
{
    if (lines.isEmpty())
        co_return;
    SeenKeys &seen = _provider.autoScheduledKeys();
    QStringList fresh;
    QStringList freshKeys;
    for (const QString &line : std::as_const(lines)) {
        const QString key = keyOf(line);
        // The key is claimed before the AI call, so the same line arriving during the wait is not
        // handled twice; repeats inside one batch fall out here too.
        if (seen.add(key)) {
            fresh.append(line);
            freshKeys.append(key);
        }
    }
    seen.trimTo(kMaxSeenKeys);
    if (fresh.isEmpty())
        co_return;

    // The controller may be destroyed during a wait, so this guard is checked after each one
    // before any member is used.
    QPointer<SlackController> self(this);
    QStringList tasks;
    bool extracted = false;
    try {
        tasks = co_await _provider.gemini().extractActionItems(fresh);
        extracted = true;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        zlog("Push", QStringLiteral("ingest error: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // The AI answered and found nothing to do. The keys stay claimed, so these lines are not sent
    // to it again.
    if (extracted && tasks.isEmpty())
        co_return;
    // The messages were accepted: when the AI could not read them they go to
    // the memo, one marked line each, and the user is told, rather than
    // vanishing. A message's inner lines never become tasks of their own,
    // and who sent it where stays in the task's details.
    QStringList added = tasks;
    QList<UnsortedLine> unsorted;
    if (!extracted) {
        added.clear();
        for (const QString &line : std::as_const(fresh)) {
            unsorted.append(unsortedLineOf(line));
            added.append(unsorted.last().line);
        }
    }
    if (!_provider.memo().addExtractedTasksToMemo(added)) {
        zlog("Push", QStringLiteral("ingest error: no memo page took the lines"));
        // Nothing of this batch reached the memo: its lines are offered again
        // with the next batch instead of being lost as "seen".
        for (const QString &key : std::as_const(freshKeys))
            _provider.autoScheduledKeys().remove(key);
        // The refused lines go ahead of those that arrived during the wait, which keeps the order
        // of arrival. A countdown already running is left alone and will take both.
        _pending = fresh + _pending;
        if (!_batchTimer->isActive())
            _batchTimer->start(_timings.batchMs);
        co_return;
    }
    for (const UnsortedLine &line : std::as_const(unsorted)) {
        if (line.details.isEmpty())
            continue;
        TaskEdit choices;
        choices.details = line.details;
        // The task is named by the same text that was just given to the memo, so the two strings
        // must stay identical.
        _provider.memo().keepTaskChoices(line.line, choices);
    }
    // The notice names the channel and the person, not Slack's ids.
    QStringList named;
    for (const QString &pushed : std::as_const(fresh)) {
        const QString shown = co_await namedLine(pushed);
        if (!self)
            co_return;
        named.append(shown);
    }
    // Both calls to first() rely on the returns above: an extracted batch has at least one task
    // here, and there is one named line for each fresh one.
    const QString notice =
        extracted ? _provider.s()
                        .tx("SlackController", "Auto-added %1 task(s) from new messages — %2")
                        .arg(QString::number(tasks.size()), tasks.first())
                  : _provider.s()
                        .tx("SlackController", "Couldn't pick out tasks from %1 new message(s); added them to the memo as they came — %2")
                        .arg(QString::number(fresh.size()), named.first());
    _provider._notifyIncoming(notice, named.join(QLatin1Char('\n')));
}

QCoro::Task<QString> SlackController::namedLine(QString line)
{
    // "Slack | <label> <channel id> / <user id>: <text>", the label being
    // "channel" or "@mention channel" in either language.
    static const QRegularExpression ids(QStringLiteral("\\A(Slack \\| [^/:]*?)([A-Z0-9]{2,}) / ([A-Z0-9]{2,}): "));
    const QRegularExpressionMatch m = ids.match(line);
    if (!m.hasMatch())
        co_return line;
    QPointer<SlackController> self(this);
    const QString channelId = m.captured(2);
    const QString userId = m.captured(3);
    const std::optional<QString> channel = co_await _slack->nameOf(SlackService::NameKind::channel, channelId);
    if (!self)
        co_return line;
    const std::optional<QString> user = co_await _slack->nameOf(SlackService::NameKind::user, userId);
    if (!self)
        co_return line;
    // Each name falls back to its id separately: with only the channel known, the example becomes
    // "Slack | channel #general / U456: hi".
    const QString where = channel ? QStringLiteral("#") + *channel : channelId;
    const QString who = user ? *user : userId;
    co_return m.captured(1) + where + QStringLiteral(" / ") + who + QStringLiteral(": ") + line.mid(m.capturedEnd());
}

QCoro::Task<> SlackController::setSlackTokens(QString appToken, QString botToken)
{
    QPointer<SlackController> self(this);
    StorageService &storage = _provider.storage();
    storage.saveSealedText(QString::fromLatin1(kAppTokenKey), appToken.trimmed());
    storage.saveSealedText(QString::fromLatin1(kBotTokenKey), botToken.trimmed());
    _slack->setTokens(appToken, botToken);
    // The old connection is closed before a new one is opened with the new tokens. A blank app
    // token ends here, disconnected, even if a bot token was given.
    co_await _slack->disconnect();
    if (!self)
        co_return;
    if (!appToken.trimmed().isEmpty()) {
        co_await _slack->connect();
        if (!self)
            co_return;
    }
    _provider.notifyListeners();
}

QCoro::Task<> SlackController::disconnectSlack()
{
    QPointer<SlackController> self(this);
    // Saving nothing removes the key.
    _provider.storage().saveSealedText(QString::fromLatin1(kAppTokenKey), QString());
    _provider.storage().saveSealedText(QString::fromLatin1(kBotTokenKey), QString());
    _slack->setTokens(QString(), QString());
    co_await _slack->disconnect();
    if (!self)
        co_return;
    _provider.notifyListeners();
}

bool SlackController::isSlackReady() const
{
    return _slack->isReady();
}

bool SlackController::isSlackConnected() const
{
    return _slack->connected();
}

QString SlackController::slackAppToken() const
{
    return NotionService::maskToken(_slack->appToken()).value_or(QString());
}

QString SlackController::slackBotToken() const
{
    return NotionService::maskToken(_slack->botToken()).value_or(QString());
}

void SlackController::dispose()
{
    // Lines still waiting for their batch are dropped, not ingested.
    _batchTimer->stop();
    _pending.clear();
    // The state object is going: no notification from the closing socket.
    _slack->onStateChanged = nullptr;
    _slack->onMessage = nullptr;
    // The task is not awaited, so closing may finish after this returns; the handlers are cleared
    // first for that reason.
    _slack->disconnect();
}
