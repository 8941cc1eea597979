// The calendar half of GoogleCalendarService: task events, agent events,
// deleting by title, the coming events and the zone they are shown in.

#include "services/calendar/calendar_event_rules.h"
#include "services/google/google_calendar_service.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "platform/memory_release.h"
#include "utils/thread_pool_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QThreadPool>

namespace {

const char kTag[] = "GoogleCal";
constexpr qint64 kDaySecs = 86'400;

// suffix is joined as given, so whoever builds it must percent-encode its variable parts first.
QUrl eventsUrl(const QString &suffix = {})
{
    return Endpoints::join(Endpoints::current().googleCalendar, QStringLiteral("/calendars/primary/events") + suffix);
}

// Listing answers longer than this are parsed on a worker (a page of 500
// events is about 200 KB).
constexpr qsizetype kParseOffThreadBytes = 64 * 1024;
// A listing of this many events leaves megabytes freed behind once read.
constexpr qsizetype kLongListingEvents = 1000;

// An empty nextPageToken marks the last page.
struct ListingPage
{
    QList<QJsonObject> items;
    QString nextPageToken;
};

// Safe on any thread: reads only the bytes given.
std::optional<ListingPage> readListingPage(const QByteArray &body)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    ListingPage page;
    const QJsonObject root = doc.object();
    // A missing "items" reads as an empty array, so an object without it is a valid page with no
    // events. Entries that are not objects are skipped.
    for (const QJsonValue &item : root.value(QStringLiteral("items")).toArray()) {
        if (item.isObject())
            page.items.append(item.toObject());
    }
    page.nextPageToken = root.value(QStringLiteral("nextPageToken")).toString();
    return page;
}

} // namespace

// Being signed out comes back with status 0 and an error, the same shape as a transport failure,
// so callers need only test ok().
QCoro::Task<HttpResult> GoogleCalendarApi::eventsList(QUrlQuery query)
{
    if (!_client)
        co_return HttpResult{0, {}, QStringLiteral("signed out")};
    QUrl url = eventsUrl();
    url.setQuery(query);
    HttpResult result = co_await _client->get(url);
    co_return result;
}

QCoro::Task<HttpResult> GoogleCalendarApi::eventsInsert(QJsonObject event)
{
    if (!_client)
        co_return HttpResult{0, {}, QStringLiteral("signed out")};
    QNetworkRequest request(eventsUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Kept in a local because send() takes the body by reference and reads it after its own wait.
    const QByteArray body = QJsonDocument(event).toJson(QJsonDocument::Compact);
    HttpResult result = co_await _client->send(QByteArrayLiteral("POST"), request, body);
    co_return result;
}

QCoro::Task<HttpResult> GoogleCalendarApi::eventsDelete(QString eventId)
{
    if (!_client)
        co_return HttpResult{0, {}, QStringLiteral("signed out")};
    // The id is one path segment, whatever it holds.
    const QUrl url = eventsUrl(QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(eventId)));
    // For an id "a/b" the path ends in "/a%2Fb", so the slash does not start another segment.
    HttpResult result = co_await _client->send(QByteArrayLiteral("DELETE"), QNetworkRequest(url));
    co_return result;
}

// Fetches one page. error must point to a string and is written on failure; nextPageToken may be
// null and is written on success. The callers test _calendar first, because it is used here
// without a test.
QCoro::Task<std::optional<QList<QJsonObject>>> GoogleCalendarService::listEvents(QDateTime timeMin, QDateTime timeMax,
                                                                                  int maxResults, std::optional<QString> q,
                                                                                  QString *error, QString pageToken,
                                                                                  QString *nextPageToken)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("maxResults"), QString::number(maxResults));
    query.addQueryItem(QStringLiteral("orderBy"), QStringLiteral("startTime"));
    // Recurring events are returned as their single occurrences, which Google requires for
    // ordering by start time.
    query.addQueryItem(QStringLiteral("singleEvents"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("timeMin"), CalendarEventRules::utcText(timeMin));
    query.addQueryItem(QStringLiteral("timeMax"), CalendarEventRules::utcText(timeMax));
    // QUrlQuery leaves "+" as it is, and a server would read that as a space, so the text is
    // encoded beforehand: "a&b+c" goes out as "a%26b%2Bc".
    if (q)
        query.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(*q)));
    if (!pageToken.isEmpty())
        query.addQueryItem(QStringLiteral("pageToken"), QString::fromLatin1(QUrl::toPercentEncoding(pageToken)));
    const HttpResult reply = co_await _calendar->eventsList(query);
    if (!reply.ok()) {
        *error = reply.describe();
        co_return std::nullopt;
    }
    // A full page of events took 5 to 6 ms to parse: a long listing reads
    // its pages on a worker, a short answer here.
    std::optional<ListingPage> page;
    // The limit is 65,536 bytes: an answer of 200 KB goes to the worker, one of 10 KB is parsed at
    // once without the cost of a thread change.
    if (reply.body.size() < kParseOffThreadBytes) {
        page = readListingPage(reply.body);
    } else {
        // The lambda holds its own reference to the bytes, so the worker does not depend on this
        // coroutine's frame.
        std::function<std::optional<ListingPage>()> read = [body = reply.body] { return readListingPage(body); };
        page = co_await onThreadPool<std::optional<ListingPage>>(std::move(read));
    }
    if (!page) {
        *error = QStringLiteral("the events listing is not a JSON object");
        co_return std::nullopt;
    }
    if (nextPageToken)
        *nextPageToken = page->nextPageToken;
    co_return std::move(page->items);
}

// Follows the page tokens until one comes back empty. The result is the whole window or nothing: a
// failure on a later page also discards the pages already read.
QCoro::Task<std::optional<QList<QJsonObject>>> GoogleCalendarService::listAllEvents(QDateTime timeMin, QDateTime timeMax,
                                                                                     QString *error)
{
    QPointer<GoogleCalendarService> self(this);
    QList<QJsonObject> all;
    QString token;
    for (int page = 0; page < kMaxListPages; ++page) {
        // Tested in every round, since a sign-out during the previous page's wait resets
        // _calendar.
        if (!_calendar) {
            *error = QStringLiteral("signed out");
            co_return std::nullopt;
        }
        QString next;
        const auto listed = co_await listEvents(timeMin, timeMax, kListPageSize, std::nullopt, error, token, &next);
        if (!self)
            co_return std::nullopt;
        // listEvents() has already written the reason to *error.
        if (!listed)
            co_return std::nullopt;
        all.append(*listed);
        if (next.isEmpty())
            co_return all;
        token = next;
    }
    // A window this full cannot be read whole: a check against part of it
    // would insert what the unread pages hold.
    *error = QStringLiteral("the listing has more than %1 pages").arg(kMaxListPages);
    co_return std::nullopt;
}

// Files an event under up to two keys: its marker, and for an all-day event its date and title. An
// event with a marker but no id still counts in _markers, but gives no entry in _idsByMarker.
void TaskEventIndex::add(const QJsonObject &event)
{
    const QString marker = CalendarEventRules::markerIn(event);
    if (!marker.isEmpty()) {
        _markers.insert(marker);
        const QString id = event.value(QStringLiteral("id")).toString();
        // A list, because several events may carry the same marker and their ids are all kept.
        if (!id.isEmpty())
            _idsByMarker[marker].append(id);
    }
    const QJsonObject start = event.value(QStringLiteral("start")).toObject();
    const QString date = start.value(QStringLiteral("date")).toString();
    // An all-day event on "2025-03-04" titled "Buy milk" becomes "2025-03-04|Buy milk". Timed
    // events are left out, so a meeting with the same title does not count as the task.
    if (!start.contains(QStringLiteral("dateTime")) && !date.isEmpty())
        _allDayTitles.insert(date + QLatin1Char('|') + event.value(QStringLiteral("summary")).toString());
}

// Takes the index by value, so the caller gives it up by moving it in. A small one is destroyed on
// the calling thread; a large one is moved to a pool thread and freed there.
void TaskEventIndex::release(TaskEventIndex index)
{
    if (index.size() < 1000)
        return;
    QThreadPool::globalInstance()->start([index = std::move(index)]() mutable {
        // Emptied before the call below, so that its memory is already freed when the release is
        // asked for.
        index = {};
        releaseFreedMemorySoon();
    });
}

// Either key is enough. The title key also finds an all-day event that has no marker, provided the
// text matches exactly. dateText() must give the same form as the event's own date field, or that
// key cannot match.
bool TaskEventIndex::holds(const QString &marker, const QString &displayText, const QDate &date) const
{
    return _markers.contains(marker)
           || _allDayTitles.contains(CalendarEventRules::dateText(date) + QLatin1Char('|') + displayText);
}

// Returns no index when signed out or when the listing fails, so that a caller does not mistake an
// unread calendar for an empty one.
QCoro::Task<std::optional<TaskEventIndex>> GoogleCalendarService::taskEventsBetween(QDate first, QDate last)
{
    if (!_calendar)
        co_return std::nullopt;
    QPointer<GoogleCalendarService> self(this);
    // A day of slack on each side: an all-day event is stored at the date's
    // start in the calendar's zone, which may differ from this machine's.
    const QDateTime from(first.addDays(-1), QTime(0, 0));
    // Two days on, because timeMax is the end of the window: for 10 March alone it runs from 9
    // March 00:00 to 12 March 00:00, local time.
    const QDateTime to(last.addDays(2), QTime(0, 0));
    QString error;
    // Not const, so that the listing can be moved into the worker's lambda below instead of shared
    // with it.
    auto listed = co_await listAllEvents(from, to, &error);
    if (!self)
        co_return std::nullopt;
    if (!listed) {
        zlog(kTag, QStringLiteral("Task events listing error: ") + error);
        co_return std::nullopt;
    }
    // Thousands of listed events took tens of milliseconds to read into the
    // index on the UI thread. The worker holds the only copy of the listing;
    // the index is built and, with the listing, freed there.
    std::function<TaskEventIndex()> build = [events = std::move(*listed)]() mutable {
        TaskEventIndex index;
        for (const QJsonObject &event : std::as_const(events))
            index.add(event);
        // Taken before the list is emptied, after which its size would be 0.
        const bool longListing = events.size() >= kLongListingEvents;
        events = {};
        // The listing's reading stays resident in the workers' heaps for as
        // long as the deletes or inserts that follow take: seconds for
        // thousands of events.
        if (longListing)
            releaseFreedMemoryNow();
        return index;
    };
    TaskEventIndex index = co_await onThreadPool<TaskEventIndex>(std::move(build));
    if (!self)
        co_return std::nullopt;
    co_return index;
}

// Inserts without looking for a duplicate; addTaskToCalendar() does that check first. The marker
// comes from the raw text and the date, so rewording the display text does not change it.
QCoro::Task<bool> GoogleCalendarService::insertTaskEvent(QString rawText, QString displayText, QDate date)
{
    if (!_calendar)
        co_return false;
    QPointer<GoogleCalendarService> self(this);
    const QString marker = CalendarEventRules::taskKeyMarker(rawText, date);
    const QJsonObject body = CalendarEventRules::taskEventBody(marker, rawText, displayText, date);
    const HttpResult inserted = co_await _calendar->eventsInsert(body);
    if (!self)
        co_return false;
    if (!inserted.ok()) {
        zlog(kTag, QStringLiteral("Add task event error: ") + inserted.describe());
        co_return false;
    }
    co_return true;
}

// True means that the task's event is in the calendar, whether inserted now or found there. When
// the listing fails nothing is inserted, since a duplicate could not be ruled out.
QCoro::Task<bool> GoogleCalendarService::addTaskToCalendar(QString rawText, QString displayText, QDateTime deadline)
{
    if (!_calendar)
        co_return false;
    QPointer<GoogleCalendarService> self(this);
    // The local day counts: a deadline of 23:30 UTC on 4 March falls on 5 March in a zone one hour
    // ahead.
    const QDate date = deadline.toLocalTime().date();
    // Every page of the window is read: a check of the first page alone
    // misses the task's event on a crowded day and inserts it again.
    const std::optional<TaskEventIndex> index = co_await taskEventsBetween(date, date);
    if (!self || !index)
        co_return false;
    if (index->holds(CalendarEventRules::taskKeyMarker(rawText, date), displayText, date)) {
        zlog(kTag, QStringLiteral("Duplicate detected. Skip insert: ") + displayText + QStringLiteral(" (")
                       + CalendarEventRules::dateText(date) + QLatin1Char(')'));
        co_return true;
    }
    const bool inserted = co_await insertTaskEvent(rawText, displayText, date);
    co_return inserted;
}

// Writes a timed event of two hours, a recurring one of a full day from midnight, or a plain
// all-day event. There is no duplicate check, so a second call inserts a second event.
QCoro::Task<bool> GoogleCalendarService::addEventWithDescription(QString title, QDateTime start, QString description,
                                                                 std::optional<QString> recurrenceRule)
{
    if (!_calendar)
        co_return false;
    QPointer<GoogleCalendarService> self(this);
    // Midnight stands for "no time given". Seconds are not looked at, so 00:00:30 counts as
    // midnight too.
    const bool timed = start.time().hour() != 0 || start.time().minute() != 0;
    const bool recurring = recurrenceRule && !recurrenceRule->isEmpty();
    QJsonObject body;
    if (timed || recurring) {
        const QString zone = _timeZone._resolveUserIanaTimeZone();
        // Takes the date, hour and minute as they read in start, without converting them from its
        // zone, and drops the seconds: 14:30:45 becomes 14:30:00 and is then placed in the user's
        // zone.
        const QDateTime wall(start.date(), timed ? QTime(start.time().hour(), start.time().minute()) : QTime(0, 0));
        const QDateTime s = _timeZone._wallClockInTz(wall, zone);
        // 7200 s is two hours, so 14:30 ends at 16:30; an untimed recurring event gets 86,400 s.
        const QDateTime e = s.addSecs(timed ? 7200 : kDaySecs);
        body.insert(QStringLiteral("start"), QJsonObject{{QStringLiteral("dateTime"), CalendarEventRules::utcText(s)},
                                                         {QStringLiteral("timeZone"), zone}});
        body.insert(QStringLiteral("end"), QJsonObject{{QStringLiteral("dateTime"), CalendarEventRules::utcText(e)},
                                                       {QStringLiteral("timeZone"), zone}});
    } else {
        body.insert(QStringLiteral("start"),
                    QJsonObject{{QStringLiteral("date"), CalendarEventRules::dateText(start.date())}});
        // Google treats the end date as exclusive, so an event for 4 March ends on 5 March.
        body.insert(QStringLiteral("end"),
                    QJsonObject{{QStringLiteral("date"), CalendarEventRules::dateText(start.date().addDays(1))}});
    }
    body.insert(QStringLiteral("summary"), title);
    body.insert(QStringLiteral("description"), QString(QStringLiteral("Zarvo AI Agent:\n") + description));
    if (recurring) {
        QString rule = *recurrenceRule;
        // The rule may come with or without its prefix: "FREQ=DAILY" and "RRULE:FREQ=DAILY" are
        // sent alike.
        if (!rule.startsWith(QLatin1String("RRULE:")))
            rule.prepend(QLatin1String("RRULE:"));
        body.insert(QStringLiteral("recurrence"), QJsonArray{rule});
        zlog(kTag, QStringLiteral("Recurring event: ") + rule);
    }
    const HttpResult inserted = co_await _calendar->eventsInsert(body);
    if (!self)
        co_return false;
    if (!inserted.ok()) {
        zlog(kTag, QStringLiteral("Add event error: ") + inserted.describe());
        co_return false;
    }
    co_return true;
}

// Returns how many events were deleted, or -1 when signed out, when the listing failed or when the
// service went during it. A failed delete is logged and the loop goes on, so the count can be
// lower than the number of matches.
QCoro::Task<int> GoogleCalendarService::deleteEventsByTitle(QString title, std::optional<QDateTime> date)
{
    if (!_calendar)
        co_return -1;
    const QString needle = title.trimmed().toLower();
    // A blank title would match every event in the window.
    if (needle.isEmpty()) {
        zlog(kTag, QStringLiteral("deleteEventsByTitle refused a blank title"));
        co_return 0;
    }
    QPointer<GoogleCalendarService> self(this);
    QDateTime from;
    QDateTime to;
    if (date) {
        const QDateTime day(date->toLocalTime().date(), QTime(0, 0));
        // For 4 March this runs from 3 March to 6 March at midnight, wide enough for events stored
        // in another zone; startsOn() narrows it to the day again below.
        from = day.addSecs(-kDaySecs);
        to = day.addSecs(2 * kDaySecs);
    } else {
        const QDateTime now = Clock::now();
        from = now.addSecs(-kDaySecs);
        // Without a date the search covers yesterday to 400 days ahead.
        to = now.addSecs(400 * kDaySecs);
    }
    QString error;
    // Asks for one page of at most 250 events. Google's q also searches fields such as the
    // description, so the titles are compared again in the loop.
    const auto listed = co_await listEvents(from, to, 250, title.trimmed(), &error);
    if (!self)
        co_return -1;
    if (!listed) {
        zlog(kTag, QStringLiteral("deleteEventsByTitle error: ") + error);
        co_return -1;
    }
    int deleted = 0;
    for (const QJsonObject &event : *listed) {
        const QString id = event.value(QStringLiteral("id")).toString();
        if (id.isEmpty())
            continue;
        if (!CalendarEventRules::titleMatches(event.value(QStringLiteral("summary")).toString(), needle))
            continue;
        if (date && !CalendarEventRules::startsOn(event, date->toLocalTime().date()))
            continue;
        // A sign-out during the previous delete resets _calendar; the loop stops and the deletes
        // made so far are still reported.
        if (!_calendar)
            break;
        const HttpResult removed = co_await _calendar->eventsDelete(id);
        // deleted lives in the coroutine frame and can be returned after the service has gone; the
        // delete just awaited is not counted.
        if (!self)
            co_return deleted;
        if (removed.ok())
            ++deleted;
        else
            zlog(kTag, QStringLiteral("Calendar delete event error: ") + removed.describe());
    }
    co_return deleted;
}

// Being signed out gives an empty list and a failed fetch gives none, so a caller can keep what it
// shows when a fetch fails. At most 50 events of the next 30 days are read.
QCoro::Task<std::optional<QList<QJsonObject>>> GoogleCalendarService::getUpcomingEvents()
{
    if (!_calendar)
        co_return QList<QJsonObject>{};
    QPointer<GoogleCalendarService> self(this);
    const QDateTime now = Clock::now();
    QString error;
    const auto listed = co_await listEvents(now, now.addSecs(30 * kDaySecs), 50, std::nullopt, &error);
    if (!self)
        co_return std::nullopt;
    if (!listed)
        zlog(kTag, QStringLiteral("Fetch events error: ") + error);
    co_return listed;
}

// When signed out the list is empty and *error is left untouched; when a page fails there is no
// list and *error says why.
QCoro::Task<std::optional<QList<QJsonObject>>> GoogleCalendarService::eventsBetween(QDateTime timeMin, QDateTime timeMax,
                                                                                    QString *error)
{
    if (!_calendar)
        co_return QList<QJsonObject>{};
    co_return co_await listAllEvents(timeMin, timeMax, error);
}

// Gives one entry per event, in the same order. The lambda holds this, which is valid because it
// is used only within the loop.
QList<GoogleEvent> GoogleCalendarService::convertEvents(const QList<QJsonObject> &events)
{
    QList<GoogleEvent> maps;
    maps.reserve(events.size());
    const auto display = [this](const QDateTime &instant) { return _timeZone._toDisplayTime(instant); };
    for (const QJsonObject &event : events)
        maps.append(CalendarEventRules::toEventMap(event, display));
    return maps;
}
