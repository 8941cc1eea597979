/*
 * Scans recent mail and Notion pages for things to do and puts what the AI extracts into the memo.
 * A repeating timer, one early shot after the start and a direct request all lead to
 * _runAutoSchedule(), which gathers unseen items, marks them seen, asks the AI and reports the
 * result. The seen keys live in the provider, and an in-flight flag keeps passes from overlapping.
 * A pass is a coroutine that may outlive the controller, so it checks a guarded pointer after its
 * waits before touching members.
 */
#include "providers/calendar/auto_schedule_controller.h"

#include "providers/chat/chat_controller.h"
#include "providers/chat/chat_failure.h"
#include "providers/mail/mail_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/notion/notion_controller.h"
#include "providers/zarvo_provider.h"
#include "services/ai/gemini_service.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/mail/gmail_service.h"
#include "services/notion/notion_service.h"
#include "utils/log.h"

#include <QTimer>

#include <exception>

namespace {

const char kTag[] = "AutoSched";
// The switch is stored under this key; renaming it would make a saved choice read as off.
const char kEnabledKey[] = "zarvo_autoschedule_enabled";

// Takes an exception_ptr so that the catch-all handlers below can turn whatever was thrown into
// text.
QString errorText(std::exception_ptr error)
{
    return chatFailureOf(std::move(error)).text;
}

} // namespace

AutoScheduleController::AutoScheduleController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
{
    // Resolved at each pass: the clients are built after this controller.
    ZarvoProvider *p = &provider;
    // The lambdas hold the provider's pointer and not this controller, so a pass can keep using
    // its own copy of them.
    _sources.mailReady = [p] { return p->mail().isGmailReady(); };
    _sources.recentMail = [p](int count) { return p->mail().gmail().getRecentEmails(count); };
    _sources.notionReady = [p] { return p->notion().notion().isReady(); };
    _sources.recentNotion = [p](int count) { return p->notion().notion().recentChanges(count); };
    _sources.extract = [p](QStringList lines) { return p->gemini().extractActionItemsOrFailure(std::move(lines)); };
}

AutoScheduleController::~AutoScheduleController() = default;

// The prefix keeps mail and Notion keys apart in the one shared set.
QString AutoScheduleController::keyOfMail(const MailMap &mail)
{
    return QStringLiteral("gmail:") + mail.value(QStringLiteral("id"));
}

// Page "ab" edited at 1700000000000 ms gives "notion:ab:1700000000000"; without an edit time the
// last part is 0, so such a page counts as new only while that key is not in the set.
QString AutoScheduleController::keyOfNotion(const NotionItem &item)
{
    // The edit time is part of the key: an edited page counts as new again.
    const qint64 edited = item.lastEditedTime ? item.lastEditedTime->toMSecsSinceEpoch() : 0;
    return QStringLiteral("notion:") + item.id + QLatin1Char(':') + QString::number(edited);
}

void AutoScheduleController::_initAutoScheduler()
{
    _autoScheduleEnabled = _provider.storage().prefs().getBool(QString::fromLatin1(kEnabledKey)).value_or(false);
    if (_autoScheduleEnabled)
        _startAutoScheduler();
}

void AutoScheduleController::_startAutoScheduler()
{
    // Drops the earlier timer first, so switching on twice still leaves one repeating timer.
    _stopTimer();
    _autoScheduleTimer = new QTimer(this);
    // The interval is read here, so a change to the timings counts from the next start.
    _autoScheduleTimer->setInterval(_timings.periodMs);
    connect(_autoScheduleTimer, &QTimer::timeout, this, [this] { _startPass(false); });
    _autoScheduleTimer->start();
    // The early pass is not cancelled with the switch; it looks at the switch when it fires.
    QTimer::singleShot(_timings.firstPassMs, this, [this] {
        if (_autoScheduleEnabled)
            _startPass(false);
    });
}

void AutoScheduleController::_stopTimer()
{
    if (_autoScheduleTimer) {
        _autoScheduleTimer->stop();
        _autoScheduleTimer->deleteLater();
    }
    // Cleared by hand because deleteLater() keeps the timer alive until the event loop runs, and
    // the guarded pointer would go on naming it until then.
    _autoScheduleTimer = nullptr;
}

void AutoScheduleController::_startPass(bool announce)
{
    // Not awaited: the timer only starts the pass.
    _runAutoSchedule(announce);
}

void AutoScheduleController::setAutoScheduleEnabled(bool enabled)
{
    // Set before the timer starts, since both the early shot and the pass read it. A pass already
    // under way is not stopped by switching off; it looked at the switch only when it began.
    _autoScheduleEnabled = enabled;
    _provider.storage().prefs().setBool(QString::fromLatin1(kEnabledKey), enabled);
    if (enabled)
        _startAutoScheduler();
    else
        _stopTimer();
    _provider.notifyListeners();
}

// Returns 0 without any chat message when the switch is off or another pass is running.
QCoro::Task<int> AutoScheduleController::runAutoScheduleNow()
{
    co_return co_await _runAutoSchedule(true);
}

// The stored switch is left as it is, so the next start resumes with the user's choice.
void AutoScheduleController::dispose()
{
    _stopTimer();
}

QCoro::Task<int> AutoScheduleController::_runAutoSchedule(bool announce)
{
    // No wait lies between this test and setting the flag, so two callers cannot both get through.
    if (_autoScheduleInFlight || !_autoScheduleEnabled)
        co_return 0;
    QPointer<AutoScheduleController> self(this);
    _autoScheduleInFlight = true;
    // A copy in the coroutine's frame: the functions stay valid during the waits even if the
    // controller goes or its sources are replaced.
    const AutoScheduleSources sources = _sources;
    int added = 0;
    try {
        QStringList lines;
        QStringList newKeys;

        if (sources.mailReady && sources.mailReady()) {
            // Each source has its own handler, so a Gmail failure still leaves Notion to be
            // scanned.
            try {
                const QList<MailMap> mails = co_await sources.recentMail(kSourceCount);
                if (!self)
                    co_return 0;
                for (const MailMap &mail : mails) {
                    // Without an id, such mails would all share the key "gmail:" and pass for one
                    // another.
                    if (mail.value(QStringLiteral("id")).isEmpty())
                        continue;
                    const QString key = keyOfMail(mail);
                    if (_provider.autoScheduledKeys().contains(key))
                        continue;
                    // Noted before the text is looked at: a mail with neither subject nor snippet
                    // is marked seen, though the AI never gets it.
                    newKeys.append(key);
                    const QString subject = mail.value(QStringLiteral("subject")).trimmed();
                    const QString snippet = mail.value(QStringLiteral("snippet")).trimmed();
                    if (!subject.isEmpty() || !snippet.isEmpty())
                        lines.append(QStringLiteral("Gmail | ") + subject + QStringLiteral(" — ") + snippet);
                }
            } catch (...) {
                zlog(kTag, QStringLiteral("gmail scan error: ") + errorText(std::current_exception()));
            }
            // Checked again because the wait may have ended in an exception, which skips the check
            // inside the try.
            if (!self)
                co_return 0;
        }

        if (sources.notionReady && sources.notionReady()) {
            try {
                const QList<NotionItem> pages = co_await sources.recentNotion(kSourceCount);
                if (!self)
                    co_return 0;
                for (const NotionItem &page : pages) {
                    const QString key = keyOfNotion(page);
                    if (_provider.autoScheduledKeys().contains(key))
                        continue;
                    newKeys.append(key);
                    // A page without a real title gives the AI nothing to read, but its key is
                    // still kept.
                    if (!page.title.trimmed().isEmpty() && page.title != QLatin1String("(Untitled)"))
                        lines.append(QStringLiteral("Notion | ") + page.title);
                }
            } catch (...) {
                zlog(kTag, QStringLiteral("notion scan error: ") + errorText(std::current_exception()));
            }
            if (!self)
                co_return 0;
        }

        // Seen before the AI answers, so that a tick during the call does
        // not hand the same items over twice.
        SeenKeys &seen = _provider.autoScheduledKeys();
        for (const QString &key : std::as_const(newKeys))
            seen.add(key);
        // The cap must stay well above what one pass asks for, 15 mails and 15 pages, or items
        // still in the listings would count as new again.
        seen.trimTo(kMaxSeenKeys);

        if (lines.isEmpty()) {
            if (announce)
                _announceAutoSchedule(0);
        } else {
            // Three results are told apart: no value when the call threw or gave no readable
            // answer, an empty list when nothing was found, and a list of tasks.
            std::optional<QStringList> items;
            bool failed = false;
            try {
                items = co_await sources.extract(lines);
            } catch (...) {
                zlog(kTag, QStringLiteral("error: ") + errorText(std::current_exception()));
                failed = true;
            }
            if (!self)
                co_return 0;
            if (!items) {
                // The AI never judged these items: the next pass offers them
                // again instead of losing a mail's to-do for the whole run.
                if (!failed)
                    zlog(kTag, QStringLiteral("error: no readable answer from the AI"));
                // The set is fetched anew and only this pass's keys are taken out; older ones stay
                // seen.
                for (const QString &key : std::as_const(newKeys))
                    _provider.autoScheduledKeys().remove(key);
                if (announce && !failed)
                    _announceAutoSchedule(0);
            } else if (items->isEmpty()) {
                if (announce)
                    _announceAutoSchedule(0);
            } else {
                _provider.memo().addExtractedTasksToMemo(*items);
                const QString notice = _provider.s()
                                           .tx("AutoScheduleController", "Auto-added %1 task(s) from Mail/Notion — %2")
                                           .arg(QString::number(items->size()), items->first());
                _provider._notifyIncoming(notice, lines.join(QLatin1Char('\n')));
                // Posted whatever `announce` says: that argument only decides whether a pass that
                // adds nothing speaks up.
                _announceAutoSchedule(int(items->size()), *items);
                added = int(items->size());
            }
        }
    } catch (...) {
        if (!self)
            co_return 0;
        zlog(kTag, QStringLiteral("error: ") + errorText(std::current_exception()));
        added = 0;
    }
    // Reached after a caught error too; a flag left set would make every later pass return 0 at
    // once.
    if (self)
        _autoScheduleInFlight = false;
    co_return added;
}

void AutoScheduleController::_announceAutoSchedule(int count, const QStringList &sample)
{
    // U+1F5D3 with the emoji variation selector.
    const QString head = QStringLiteral("\U0001F5D3\uFE0F ");
    QString text;
    if (count >= 1) {
        QStringList list;
        // At most five tasks are listed, while the headline gives the full count: 7 added tasks
        // show "7" above five bullets.
        for (const QString &item : sample.mid(0, 5))
            list.append(QStringLiteral("• ") + item);
        text = head
               + _provider.s()
                     .tx("AutoScheduleController", "Auto-scheduler: added %1 task(s) detected from your mail/Notion.")
                     .arg(count)
               + QLatin1Char('\n')
               + list.join(QLatin1Char('\n'));
    } else {
        text = head
               + _provider.s().tx("AutoScheduleController", "Auto-scheduler: no new tasks found in your mail/Notion.");
    }
    _provider.chat().postToCurrentTab(text);
    _provider.notifyListeners();
}
