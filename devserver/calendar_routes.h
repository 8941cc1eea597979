#pragma once

#include <QObject>

class DevServer;

// How many calendar requests the stand-in received, by kind (every request
// counts, also one refused for its token), so that tests and benchmarks can
// bound what a sync sends.
class CalendarStandIn : public QObject
{
public:
    using QObject::QObject;
    int lists = 0;
    int inserts = 0;
    int deletes = 0;
    void resetCounts() { lists = inserts = deletes = 0; }
};
CalendarStandIn &calendarStandIn(DevServer &server);

// Google Calendar v3, the subset the app calls, on the account's primary
// calendar. Events are stored per account (the account behind the bearer
// token; a wrong or expired token gets 401) in the server's store.
//
//   GET    /calendar/v3/calendars/primary/events        timeMin, timeMax, q,
//          maxResults (250 by default, at most 2500), pageToken,
//          orderBy=startTime, singleEvents -> {"items": [...]} and, when
//          more events match, "nextPageToken" for the next page
//          An event is listed when it overlaps [timeMin, timeMax); q matches
//          summary or description without regard to case. A recurring
//          event is listed once, at its first start (no expansion).
//   POST   /calendar/v3/calendars/primary/events        the event; an empty
//          or reversed time range gets 400 as Google answers it
//   DELETE /calendar/v3/calendars/primary/events/<id>   204, or 404
void addCalendarRoutes(DevServer &server);
