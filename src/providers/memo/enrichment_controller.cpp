#include "providers/memo/enrichment_controller.h"

#include "models/model_json.h"
#include "providers/chat/chat_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "services/ai/gemini_service.h"
#include "services/sync/cloud_sync_service.h"
#include "platform/memory_release.h"
#include "utils/clock.h"
#include "utils/idle_slices.h"
#include "models/text_space.h"
#include "utils/log.h"
#include "utils/text_cut.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <variant>

namespace {

const char kTag[] = "Enrich";
constexpr qsizetype kFingerprintMax = 160;

const char *const kEnrichWords[] = {"신청", "마감", "공모", "지원", "등록", "투자", "모집", "크롤링", "접수", "대회",
                                    "경진", "해커톤", "펀딩", "프로그램", "인턴", "apply", "deadline", "register",
                                    "submit", "competition"};

const char *const kAgentWords[] = {"로그인", "회원가입", "제출", "업로드", "결제", "예약", "신청서", "폼", "자동화", "크롤링",
                                   "스크래핑", "브라우저", "mcp", "agent", "browser", "crawl", "scrape", "fill",
                                   "submit", "booking"};

QStringList textsOf(const auto &words)
{
    QStringList out;
    for (const char *w : words)
        out << QString::fromUtf8(w);
    return out;
}

// The word lists as texts, built once: the enrichment check runs for every
// task after every analysis.
const QStringList &enrichWords()
{
    static const QStringList words = textsOf(kEnrichWords);
    return words;
}

const QStringList &agentWords()
{
    static const QStringList words = textsOf(kAgentWords);
    return words;
}

bool containsAny(const QString &text, const QStringList &words)
{
    return std::any_of(words.cbegin(), words.cend(), [&](const QString &w) { return text.contains(w); });
}

// ECMAScript's \s is Unicode white space; so is ours.
const QRegularExpression &leadingBullets()
{
    static const QRegularExpression re(QStringLiteral("^[\\s\\x{FEFF}]*[•·\\-\\*]+[\\s\\x{FEFF}]*"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return QString();
    return value.toVariant().toString();
}

// One answer item as read; an error names what is wrong with it.
struct AnswerItem
{
    QString id;
    std::optional<QList<SubTask>> subtasks; // absent when the item has no list
    QString info;
    QString source;
};

std::variant<AnswerItem, QString> readAnswerItem(const QJsonObject &item)
{
    AnswerItem out;
    const QJsonValue id = item.value(QStringLiteral("id"));
    if (!id.isUndefined() && !id.isNull() && !id.isString())
        return QStringLiteral("an answer's \"id\" is not a text");
    out.id = id.toString();
    const QJsonValue subtasks = item.value(QStringLiteral("subtasks"));
    if (!subtasks.isUndefined() && !subtasks.isNull()) {
        if (!subtasks.isArray())
            return QStringLiteral("an answer's \"subtasks\" is not a list");
        QList<SubTask> list;
        for (const QJsonValue &v : subtasks.toArray()) {
            if (!v.isObject())
                return QStringLiteral("an answer's subtask is not an object");
            const QJsonObject o = v.toObject();
            SubTask sub;
            const QJsonValue subId = o.value(QStringLiteral("id"));
            sub.id = subId.isUndefined() || subId.isNull() ? QStringLiteral("sub_") + QString::number(Clock::nowMs())
                                                           : textOf(subId);
            sub.title = textOf(o.value(QStringLiteral("title")));
            // Ids made here share one millisecond: ticking one subtask must
            // never tick its siblings, so a taken id gets a running suffix.
            const QString base = sub.id;
            for (int n = 2; std::any_of(list.cbegin(), list.cend(), [&](const SubTask &s) { return s.id == sub.id; }); ++n)
                sub.id = base + QLatin1Char('_') + QString::number(n);
            if (!sub.title.isEmpty())
                list.append(sub);
        }
        out.subtasks = list;
    }
    out.info = textOf(item.value(QStringLiteral("enrichedInfo")));
    out.source = textOf(item.value(QStringLiteral("sourceUrl")));
    return out;
}

} // namespace

EnrichmentController::EnrichmentController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
{
}

EnrichmentController::~EnrichmentController() = default;

namespace {

// Whether the two patterns would leave the text as it is: no blank but
// single spaces, and no space or bullet at its start. Most tasks' texts and
// links are so, and the patterns were most of a search's time (4 us a task,
// 80 ms for a page of 20,000 that holds links). Anything between U+007F and
// U+3000 is left to the patterns, which know every blank of every script.
bool patternsKeep(const QString &text)
{
    if (text.isEmpty())
        return true;
    const char16_t first = text.front().unicode();
    if (first == u' ' || first == u'-' || first == u'*')
        return false;
    char16_t previous = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u' ') {
            if (previous == u' ')
                return false;
        } else if (c < 0x21 || (c >= 0x7F && c <= 0x3000) || c == 0xFEFF) {
            return false;
        }
        previous = c;
    }
    return true;
}

} // namespace

QString EnrichmentController::_enrichFingerprint(const TaskItem &task)
{
    const QString url = task.url.value_or(QString());
    QString fp = (url.trimmed().isEmpty() ? task.displayText : url).toLower();
    if (!patternsKeep(fp)) {
        fp.replace(TextSpace::whiteSpaceRun(), QStringLiteral(" "));
        fp.replace(leadingBullets(), QString());
    }
    fp = fp.trimmed();
    fp = leftWhole(fp, kFingerprintMax);
    return fp;
}

bool EnrichmentController::_isRecentEnrichAttempt(const QString &fingerprint) const
{
    return recentAttemptAt(fingerprint, Clock::now().toMSecsSinceEpoch());
}

namespace {

// What QDateTime::msecsTo answers, from "now" read once by the caller:
// reading the clock made a local time each time, and a search asks about
// every task of the page.
qint64 msecsSince(const QDateTime &then, qint64 nowMs)
{
    return then.isValid() ? nowMs - then.toMSecsSinceEpoch() : 0;
}

} // namespace

bool EnrichmentController::recentAttemptAt(const QString &fingerprint, qint64 nowMs) const
{
    const auto it = _enrichAttempts.constFind(fingerprint);
    return it != _enrichAttempts.cend() && msecsSince(*it, nowMs) < _timings.attemptWindowMs;
}

bool EnrichmentController::retryPending(const QString &fingerprint, qint64 nowMs) const
{
    const auto it = _retryAfter.constFind(fingerprint);
    return it != _retryAfter.cend() && it->isValid() && nowMs < it->toMSecsSinceEpoch();
}

void EnrichmentController::recordAttempt(const QString &fingerprint, const QDateTime &when)
{
    if (!fingerprint.isEmpty())
        _enrichAttempts.insert(fingerprint, when);
}

bool EnrichmentController::_needsEnrichment(const TaskItem &task)
{
    return needsEnrichmentAt(task, Clock::now().toMSecsSinceEpoch());
}

bool EnrichmentController::needsEnrichmentAt(const TaskItem &task, qint64 nowMs)
{
    if (task.isCompleted || task.hasEnrichment() || task.isEnriching || isEnriching(task.id)
        || _enrichingIds.contains(task.id))
        return false;
    const QString fp = _enrichFingerprint(task);
    if (!fp.isEmpty() && (recentAttemptAt(fp, nowMs) || retryPending(fp, nowMs)))
        return false;
    if (task.enrichedAt && msecsSince(*task.enrichedAt, nowMs) < _timings.attemptWindowMs) {
        recordAttempt(fp, *task.enrichedAt);
        return false;
    }
    return containsAny(task.displayText.toLower(), enrichWords()) || !task.url.value_or(QString()).isEmpty()
           || task.deadline.has_value();
}

QJsonObject EnrichmentController::requestItem(const TaskItem &task)
{
    QJsonObject item;
    item.insert(QStringLiteral("id"), task.id);
    item.insert(QStringLiteral("displayText"), task.displayText);
    item.insert(QStringLiteral("category"), taskCategoryName(task.category));
    item.insert(QStringLiteral("deadline"),
                task.deadline ? QJsonValue(ModelJson::writeDateTime(*task.deadline)) : QJsonValue());
    item.insert(QStringLiteral("url"), task.url ? QJsonValue(*task.url) : QJsonValue());
    return item;
}

bool EnrichmentController::hasToken() const
{
    return _provider.sync().isCloudSyncConfigured();
}

QCoro::Task<EnrichmentController::Reply> EnrichmentController::send(QJsonArray items)
{
    // Only an answered request blocks a task for a day; a network hiccup or
    // a busy server leaves it for the short retry window.
    const CloudSyncService::EnrichOutcome outcome =
        co_await _provider.sync().cloudSync().enrichTasksWithOutcome(std::move(items));
    Reply reply;
    reply.items = outcome.items;
    reply.transient = outcome.transient;
    co_return reply;
}

std::optional<TaskItem> EnrichmentController::findTask(const QString &id) const
{
    const QList<TaskItem> &tasks = _provider.memo().rawTasks();
    const auto it = std::find_if(tasks.cbegin(), tasks.cend(), [&](const TaskItem &t) { return t.id == id; });
    if (it == tasks.cend())
        return std::nullopt;
    return *it;
}

void EnrichmentController::setEnriching(const QSet<QString> &ids, bool on)
{
    for (const QString &id : ids) {
        if (on)
            _enrichingNow.insert(id);
        else
            _enrichingNow.remove(id);
    }
}

bool EnrichmentController::updateTask(const QString &id, const TaskItem::Changes &changes)
{
    return !updateTasks({{id, changes}}).isEmpty();
}

QSet<QString> EnrichmentController::updateTasks(const QSet<QString> &ids, const TaskItem::Changes &changes)
{
    QList<std::pair<QString, TaskItem::Changes>> each;
    each.reserve(ids.size());
    for (const QString &id : ids)
        each.append({id, changes});
    return updateTasks(each);
}

QSet<QString> EnrichmentController::updateTasks(const QList<std::pair<QString, TaskItem::Changes>> &changes)
{
    QSet<QString> found;
    if (changes.isEmpty())
        return found;
    QHash<QString, QList<qsizetype>> byId; // the changes of each task, in order
    for (qsizetype i = 0; i < changes.size(); ++i)
        byId[changes[i].first].append(i);
    // Where the tasks stand is found first: the page's list (thousands of
    // tasks, shared with the board and the analysis) is copied only when a
    // task of it changes, and then once for all of them.
    const QList<TaskItem> &current = _provider.memo().rawTasks();
    QList<qsizetype> at;
    for (qsizetype i = 0; i < current.size(); ++i) {
        if (byId.contains(current[i].id))
            at.append(i);
    }
    if (at.isEmpty())
        return found;
    QList<TaskItem> tasks = current;
    for (const qsizetype i : std::as_const(at)) {
        TaskItem &t = tasks[i];
        for (const qsizetype c : byId.value(t.id))
            t = t.copyWith(changes[c].second);
        found.insert(t.id);
    }
    _provider.memo().applySyncedTasks(std::move(tasks));
    return found;
}

QCoro::Task<> EnrichmentController::_enrichTasksIfNeeded()
{
    // A search under way reads whatever list the page holds by its next slice.
    if (_enrichRunning || _searching || !hasToken())
        co_return;
    QPointer<EnrichmentController> self(this);
    // The list as the search started on it: held, so that any change to the
    // page's list (a new analysis, a task completed or edited) gives it
    // another buffer, and the search sees it in its next slice.
    QList<TaskItem> tasks = _provider.memo().rawTasks();
    QList<qsizetype> picked;
    qsizetype at = 0;
    int inSlice = 0;
    QElapsedTimer slice;
    slice.start();
    const auto sliceDue = [this, &inSlice, &slice] {
        if (_timings.searchSliceTasks > 0)
            return inSlice >= _timings.searchSliceTasks;
        // The clock is read now and then: a fingerprint costs less than reading it.
        return (inSlice & 63) == 0 && inSlice > 0 && slice.nsecsElapsed() >= qint64(_timings.searchSliceUs) * 1000;
    };
    qint64 nowMs = Clock::now().toMSecsSinceEpoch();
    _searching = true;
    while (at < tasks.size() && picked.size() < _timings.batchSize) {
        if (sliceDue()) {
            // One slice a turn, also beside the other follow-up work's.
            do {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (!self)
                    co_return;
            } while (!IdleSlices::claim());
            if (betweenSearchSlices)
                betweenSearchSlices();
            if (!self)
                co_return;
            if (!hasToken()) {
                _searching = false;
                releaseOffThread(std::move(tasks));
                co_return;
            }
            nowMs = Clock::now().toMSecsSinceEpoch();
            const QList<TaskItem> &now = _provider.memo().rawTasks();
            if (!now.isSharedWith(tasks)) {
                // Another list: the tasks passed may have moved, gone or come
                // new, and a pick may no longer stand. The search starts over.
                releaseOffThread(std::exchange(tasks, now));
                picked.clear();
                at = 0;
            } else {
                // A task taken on request meanwhile, or marked otherwise, is
                // not sent again.
                picked.removeIf([&](qsizetype i) { return !needsEnrichmentAt(tasks.at(i), nowMs); });
            }
            slice.restart();
            inSlice = 0;
            nowMs = Clock::now().toMSecsSinceEpoch();
            continue;
        }
        if (needsEnrichmentAt(tasks.at(at), nowMs))
            picked.append(at);
        ++at;
        ++inSlice;
    }
    _searching = false;
    QList<TaskItem> batch;
    batch.reserve(picked.size());
    for (const qsizetype i : std::as_const(picked))
        batch.append(tasks.at(i));
    tasks = {};
    if (batch.isEmpty())
        co_return;

    _enrichRunning = true;
    const QDateTime started = Clock::now();
    QHash<QString, std::optional<QDateTime>> earlierAttempts;
    QSet<QString> batchIds;
    QJsonArray request;
    for (const TaskItem &task : std::as_const(batch)) {
        _enrichingIds.insert(task.id);
        batchIds.insert(task.id);
        const QString fp = _enrichFingerprint(task);
        if (!fp.isEmpty()) {
            earlierAttempts.insert(fp, _enrichAttempts.contains(fp) ? std::optional(_enrichAttempts.value(fp))
                                                                    : std::nullopt);
            recordAttempt(fp, started);
        }
        request.append(requestItem(task));
    }
    setEnriching(batchIds, true);
    _provider.notifyListeners();

    zlog(kTag, QStringLiteral("Sending ") + QString::number(batch.size()) + QStringLiteral(" tasks for enrichment"));
    const Reply reply = co_await send(request);
    if (!self)
        co_return;

    const QDateTime now = Clock::now();
    setEnriching(batchIds, false);
    if (reply.transient) {
        // Nothing counts as tried: the same tasks go again once the short
        // retry window has passed, not a day later.
        for (const TaskItem &task : std::as_const(batch)) {
            _enrichingIds.remove(task.id);
            const QString fp = _enrichFingerprint(task);
            if (!fp.isEmpty()) {
                const auto earlier = earlierAttempts.value(fp);
                if (earlier)
                    _enrichAttempts.insert(fp, *earlier);
                else
                    _enrichAttempts.remove(fp);
                _retryAfter.insert(fp, now.addMSecs(_timings.transientRetryMs));
            }
        }
    } else if (!reply.items || reply.items->isEmpty()) {
        const QSet<QString> found = updateTasks(batchIds, {.enrichedAt = now});
        for (const TaskItem &task : std::as_const(batch)) {
            if (found.contains(task.id))
                recordAttempt(_enrichFingerprint(task), now);
        }
    } else {
        // Read every item before changing any task, so that a malformed
        // answer leaves the batch as it was (apart from the attempt times).
        QList<AnswerItem> answers;
        QString error;
        for (const QJsonObject &item : *reply.items) {
            auto read = readAnswerItem(item);
            if (const QString *e = std::get_if<QString>(&read)) {
                error = *e;
                break;
            }
            answers.append(std::get<AnswerItem>(read));
        }
        if (!error.isEmpty()) {
            zlog(kTag, QStringLiteral("Error: ") + error);
        } else {
            // Every answer and the tasks left unanswered go into the list
            // in one replacement.
            int enriched = 0;
            QList<std::pair<QString, TaskItem::Changes>> changes;
            QSet<QString> answered;
            for (const AnswerItem &a : std::as_const(answers)) {
                const std::optional<TaskItem> task = findTask(a.id);
                if (!task)
                    continue;
                const bool usable = !a.info.isEmpty() || (a.subtasks && !a.subtasks->isEmpty());
                if (usable) {
                    changes.append({a.id, {.subtasks = a.subtasks,
                                           .enrichedInfo = a.info,
                                           .sourceUrl = a.source,
                                           .enrichedAt = now}});
                    ++enriched;
                } else {
                    changes.append({a.id, {.enrichedAt = now}});
                }
                answered.insert(a.id);
                recordAttempt(_enrichFingerprint(*task), now);
            }
            for (const TaskItem &task : std::as_const(batch)) {
                if (answered.contains(task.id))
                    continue;
                const std::optional<TaskItem> current = findTask(task.id);
                if (current) {
                    changes.append({task.id, {.enrichedAt = now}});
                    recordAttempt(_enrichFingerprint(*current), now);
                }
            }
            updateTasks(changes);
            if (enriched > 0) {
                zlog(kTag, QString::number(enriched) + QStringLiteral(" tasks enriched (no chat toast — see task cards)"));
                _provider._pushToCloud();
            }
        }
    }
    _enrichRunning = false;
    _provider.notifyListeners();
}

QList<TaskItem> EnrichmentController::_carryOverRecentEnrichment(QList<TaskItem> next,
                                                                 const QList<TaskItem> &previous)
{
    const QDateTime now = Clock::now();
    QHash<QString, TaskItem> remembered;
    for (const TaskItem &p : previous) {
        // Most tasks have nothing to carry: their fingerprint (two pattern
        // replacements) is not worth making, and a page has thousands.
        const bool recent = p.enrichedAt && p.enrichedAt->msecsTo(now) < _timings.attemptWindowMs;
        if (p.enrichedInfo.value_or(QString()).isEmpty() && (!p.subtasks || p.subtasks->isEmpty()) && !recent)
            continue;
        const QString fp = _enrichFingerprint(p);
        if (fp.isEmpty())
            continue;
        remembered.insert(fp, p);
        if (p.enrichedAt)
            _enrichAttempts.insert(fp, *p.enrichedAt);
    }
    if (remembered.isEmpty())
        return next;
    // The tasks are changed where they stand: a list the caller handed over
    // is not copied task by task (a pasted page has thousands).
    for (qsizetype i = 0; i < next.size(); ++i) {
        const auto it = remembered.constFind(_enrichFingerprint(std::as_const(next)[i]));
        if (it == remembered.cend())
            continue;
        TaskItem &carried = next[i];
        if (it->subtasks)
            carried.subtasks = it->subtasks;
        if (it->enrichedInfo)
            carried.enrichedInfo = it->enrichedInfo;
        if (it->sourceUrl)
            carried.sourceUrl = it->sourceUrl;
        if (it->enrichedAt)
            carried.enrichedAt = it->enrichedAt;
    }
    return next;
}

bool EnrichmentController::_shouldUseAgentForTask(const TaskItem &task)
{
    if (task.hasEnrichment())
        return true;
    if (containsAny(task.displayText.toLower(), agentWords()))
        return true;
    return !task.url.value_or(QString()).trimmed().isEmpty() && task.displayText.size() >= 40;
}

QCoro::Task<bool> EnrichmentController::enrichSingleTask(QString id)
{
    const std::optional<TaskItem> task = findTask(id);
    if (!task || isEnriching(id))
        co_return false;
    if (!hasToken()) {
        zlog(kTag, QStringLiteral("Manual enrichment skipped: cloud sync not configured"));
        co_return false;
    }
    QPointer<EnrichmentController> self(this);
    setEnriching({id}, true);
    _provider.notifyListeners();

    const QJsonArray request{requestItem(*task)};
    const Reply reply = co_await send(request);
    if (!self)
        co_return false;
    setEnriching({id}, false);
    const std::optional<TaskItem> current = findTask(id);
    if (!current)
        co_return false;
    const auto clearMark = [&] { _provider.notifyListeners(); };
    if (!reply.items || reply.items->isEmpty()) {
        clearMark();
        co_return false;
    }
    auto read = readAnswerItem(reply.items->first());
    if (const QString *error = std::get_if<QString>(&read)) {
        zlog(kTag, QStringLiteral("Single task error: ") + *error);
        clearMark();
        co_return false;
    }
    const AnswerItem &answer = std::get<AnswerItem>(read);
    if (answer.info.trimmed().isEmpty() && answer.source.trimmed().isEmpty()
        && (!answer.subtasks || answer.subtasks->isEmpty())) {
        clearMark();
        co_return false;
    }
    const QDateTime now = Clock::now();
    updateTask(id, {.subtasks = answer.subtasks,
                    .enrichedInfo = answer.info,
                    .sourceUrl = answer.source,
                    .enrichedAt = now});
    _enrichingIds.insert(id);
    recordAttempt(_enrichFingerprint(*current), now);
    _provider._pushToCloud();
    _provider.notifyListeners();
    co_return true;
}

QCoro::Task<> EnrichmentController::runSmartTaskEnrichment(QString id)
{
    const std::optional<TaskItem> task = findTask(id);
    if (!task || isEnriching(id))
        co_return;
    QPointer<EnrichmentController> self(this);
    if (!_shouldUseAgentForTask(*task)) {
        const bool enriched = co_await enrichSingleTask(id);
        if (!self || enriched)
            co_return;
        zlog(kTag, QStringLiteral("Manual enrichment returned no usable result; falling back to agent investigation"));
    }
    // The chat agent looks into the task in the task's own chat tab.
    co_await _provider.chat().investigateText(task->displayText);
}

QCoro::Task<QMap<QString, QString>> EnrichmentController::analyzeTaskUrl(QString id, QString url)
{
    QPointer<EnrichmentController> self(this);
    _analyzingUrl = true;
    _provider.notifyListeners();
    const std::optional<TaskItem> task = findTask(id);
    const QString taskText = task ? task->displayText : QString();
    QMap<QString, QString> answer;
    try {
        answer = co_await _provider.gemini().analyzeUrl(url, taskText);
        if (!self)
            co_return answer;
        if (task) {
            const auto value = [&](const char *key) { return answer.value(QString::fromLatin1(key)); };
            MemoController::TaskEdit edit;
            const QString deadline = value("deadline").trimmed();
            if (!deadline.isEmpty() && deadline != QStringLiteral("null")) {
                const QDate date = QDate::fromString(deadline.left(10), Qt::ISODate);
                if (date.isValid())
                    edit.deadline = date.startOfDay();
            }
            // The answer never makes a task unclear.
            for (int p = 0; p < kTaskPriorityCount; ++p) {
                if (TaskPriority(p) != TaskPriority::unclear && value("priority") == taskPriorityName(TaskPriority(p)))
                    edit.priority = TaskPriority(p);
            }
            for (int c = 0; c < kTaskCategoryCount; ++c) {
                if (value("category") == taskCategoryName(TaskCategory(c)))
                    edit.category = TaskCategory(c);
            }
            QStringList info;
            for (const char *key : {"summary", "additionalInfo"}) {
                if (!value(key).isEmpty())
                    info << value(key);
            }
            if (!info.isEmpty())
                edit.urlInfo = info.join(QLatin1Char('\n'));
            if (!value("correctedText").isEmpty())
                edit.text = value("correctedText");
            edit.url = url;
            _provider.memo().updateTask(id, edit);
        }
    } catch (const std::exception &e) {
        answer = {{QStringLiteral("summary"), _provider.s().tx("EnrichmentController", "URL analysis failed")},
                  {QStringLiteral("additionalInfo"), QString::fromUtf8(e.what())}};
        if (!self)
            co_return answer;
    }
    _analyzingUrl = false;
    _provider.notifyListeners();
    co_return answer;
}

void EnrichmentController::toggleSubtask(const QString &taskId, const QString &subtaskId)
{
    const std::optional<TaskItem> task = findTask(taskId);
    if (!task || !task->subtasks)
        return;
    QList<SubTask> flipped;
    flipped.reserve(task->subtasks->size());
    for (const SubTask &sub : *task->subtasks)
        flipped.append(sub.id == subtaskId ? sub.copyWith(!sub.isCompleted) : sub);
    updateTask(taskId, {.subtasks = flipped});
    _provider.notifyListeners();
    _provider._pushToCloud();
}
