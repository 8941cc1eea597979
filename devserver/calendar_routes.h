#pragma once

class DevServer;

// Google Calendar v3, the subset the app calls, on the account's primary
// calendar. Events are stored per account (the account behind the bearer
// token; a wrong or expired token gets 401) in the server's store.
//
//   GET    /calendar/v3/calendars/primary/events        timeMin, timeMax, q,
//          maxResults, orderBy=startTime, singleEvents -> {"items": [...]}
//          An event is listed when it overlaps [timeMin, timeMax); q matches
//          summary or description without regard to case. A recurring
//          event is listed once, at its first start (no expansion).
//   POST   /calendar/v3/calendars/primary/events        the event; an empty
//          or reversed time range gets 400 as Google answers it
//   DELETE /calendar/v3/calendars/primary/events/<id>   204, or 404
void addCalendarRoutes(DevServer &server);
