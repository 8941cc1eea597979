#pragma once

#include "models/google_event.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class GoogleCalendarService;

// Google Calendar in the state: the events of the coming 30 days, dated
// tasks sent after each analysis or on a chat request, the selected text
// saved through the chat, and the zone events are made and shown in.
class CalendarController : public QObject
{
    Q_OBJECT
public:
    explicit CalendarController(ZarvoProvider &provider);
    ~CalendarController() override;

    const QList<GoogleEvent> &googleEvents() const { return _googleEvents; }
    const QSet<QString> &googleSyncedTaskKeys() const { return _googleSyncedTaskKeys; }
    void markTaskSynced(const QString &displayText) { _googleSyncedTaskKeys.insert(displayText); }
    QString calendarTimeZone() const { return _calendarTimeZone; }

    QCoro::Task<> fetchGoogleEvents();
    QCoro::Task<> _autoSyncToGoogle();
    QCoro::Task<> _syncAllTasksToGoogleCalendar();
    QCoro::Task<> saveTextToCalendar(QString text);
    QCoro::Task<> setCalendarTimeZone(QString zoneId);

    // Start-up: the stored zone setting ("auto" when absent). Does not notify.
    void loadTimeZoneSetting();
    void clearAccountData();

private:
    GoogleCalendarService &calendar() const;
    bool signedIn() const;
    QCoro::Task<> runAutoSyncPass();

    ZarvoProvider &_provider;
    QList<GoogleEvent> _googleEvents;
    QSet<QString> _googleSyncedTaskKeys;
    QString _calendarTimeZone = QStringLiteral("auto");
    bool _autoSyncRunning = false;
    bool _autoSyncAgain = false;
};
