#pragma once

#include "models/google_event.h"
#include "services/calendar/calendar_time_zone.h"
#include "services/core/endpoints.h"
#include "services/google/google_auth_client.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QUrlQuery>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class OAuthLoopbackReceiver;

// What a calendar holds of the tasks: the markers of task events, and the
// all-day events by date and title (events made before markers existed, or
// by hand). Built from one listing and asked once per task.
class TaskEventIndex
{
public:
    void add(const QJsonObject &event);
    void addMarker(const QString &marker) { _markers.insert(marker); }
    bool holds(const QString &marker, const QString &displayText, const QDate &date) const;
    // The ids of the listed events that carry this marker themselves (an
    // event that only shares a task's title and day is the user's own).
    QStringList idsOf(const QString &marker) const { return _idsByMarker.value(marker); }
    qsizetype size() const { return _markers.size() + _allDayTitles.size(); }
    // Freed on a spare thread when it is large: the tables of a listing of
    // thousands of events took milliseconds of the UI turn that dropped them.
    static void release(TaskEventIndex index);

private:
    QSet<QString> _markers;
    QSet<QString> _allDayTitles; // "YYYY-MM-DD|summary"
    QHash<QString, QStringList> _idsByMarker;
};

// The Calendar API (v3) bound to an account's authenticated client.
class GoogleCalendarApi
{
public:
    explicit GoogleCalendarApi(GoogleAuthClient *client);

    // calendars.get of one calendar ("primary" for the account's own).
    QCoro::Task<HttpResult> calendarsGet(const QString &calendarId);
    // events.list, events.insert and events.delete on the primary calendar.
    QCoro::Task<HttpResult> eventsList(QUrlQuery query);
    QCoro::Task<HttpResult> eventsInsert(QJsonObject event);
    QCoro::Task<HttpResult> eventsDelete(QString eventId);
    GoogleAuthClient *client() const { return _client; }

private:
    QPointer<GoogleAuthClient> _client;
};

// The Google account: interactive consent sign-in through the browser, the
// silent sign-in from the sealed token file, the access token with its
// renewal, and sign-out. The calendar work on top of it lives here as well.
class GoogleCalendarService : public QObject
{
    Q_OBJECT
public:
    explicit GoogleCalendarService(QObject *parent = nullptr);
    ~GoogleCalendarService() override;

    // Where the OAuth client's id and secret come from (the settings); read
    // at every sign-in and silent sign-in.
    void setOAuthClientSource(std::function<GoogleOAuthClient()> source);

    // Silent sign-in from the token file; never shows anything. The two
    // halves below in a row.
    QCoro::Task<bool> tryAutoSignIn();
    // The local half: reads the token file and takes its credentials and
    // identity, without a single request. True when a client is in place;
    // it is unverified until probeStoredToken() says so.
    QCoro::Task<bool> adoptStoredToken();
    enum class ProbeOutcome {
        valid,     // the token works; the account is signed in
        rejected,  // the token does not work; the client is dropped
        superseded // a sign-out or another sign-in came first; nothing touched
    };
    // The network half: asks the calendar and user info with the adopted
    // token (the same two calls that always decided a silent sign-in).
    QCoro::Task<ProbeOutcome> probeStoredToken();
    // Consent in the browser; true when an authenticated client was obtained.
    QCoro::Task<bool> signIn();
    // The current access token, renewed first when expired; absent when
    // signed out or when the renewal or the probe failed.
    QCoro::Task<std::optional<QString>> getAccessToken();
    // A new access token by the refresh grant, also when the current one has
    // not expired (a server no longer accepts it); absent when that failed.
    QCoro::Task<std::optional<QString>> renewAccessToken();
    QCoro::Task<> signOut();
    // Ends a consent wait at once (as a cancelled sign-in).
    void cancelSignIn();

    // Tests only: signed in as `email` with an access token the peer issued.
    void signInWithTokenForTests(const QString &accessToken, const QString &email);
    void signOutForTests() { dropClient(); }

    // Writes the sealed token file from the current credentials; never fails.
    void _saveToken();
    static QString _tokenFile();

    // Present exactly while signed in.
    GoogleAuthClient *authClient() const { return _client; }
    GoogleCalendarApi *calendar() const { return _calendar.get(); }
    std::optional<QString> email() const { return _email; }
    std::optional<QString> name() const { return _name; }
    QNetworkAccessManager *network() const { return _network; }

    // The consent wait is bounded so that a sign-in never stays busy forever.
    static std::chrono::milliseconds &consentTimeout();

    static const QStringList &scopes();

    // One consent of an installed application for these scopes with the
    // installation's OAuth client: loopback listener, PKCE, the consent page
    // through the browser opener, the code exchange. The session itself is
    // not touched (extra Gmail accounts use it too). cancelSignIn() ends it.
    // True with *out filled, or false with the reason in *error; both
    // pointers must outlive the await (the caller's locals).
    QCoro::Task<bool> runConsent(QStringList scopes, GoogleCredentials *out, QString *error);
    GoogleOAuthClient oauthClient() const;

    // ---- events (the calendar half). Every operation turns a failure into
    // its neutral value and logs it; none throws.
    // One all-day event for the task on the deadline's date unless the
    // calendar holds it already; true when it is there afterwards.
    QCoro::Task<bool> addTaskToCalendar(QString rawText, QString displayText, QDateTime deadline);
    // The task events of the days from `first` to `last` (local dates), read
    // from every page of one listing; absent when signed out or when a page
    // failed (nothing may then be taken as missing).
    QCoro::Task<std::optional<TaskEventIndex>> taskEventsBetween(QDate first, QDate last);
    // One all-day event for the task on `date`, carrying its marker, without
    // looking first; true when the calendar took it.
    QCoro::Task<bool> insertTaskEvent(QString rawText, QString displayText, QDate date);
    // Listing pages are this long; a listing stops after kMaxListPages.
    static constexpr int kListPageSize = 500;
    static constexpr int kMaxListPages = 40;
    QCoro::Task<bool> addEventWithDescription(QString title, QDateTime start, QString description,
                                              std::optional<QString> recurrenceRule = std::nullopt);
    // The number deleted; -1 when signed out or when the listing failed.
    QCoro::Task<int> deleteEventsByTitle(QString title, std::optional<QDateTime> date);
    // The events of the coming 30 days; empty when signed out, absent when
    // the listing failed.
    QCoro::Task<std::optional<QList<QJsonObject>>> getUpcomingEvents();
    QList<GoogleEvent> convertEvents(const QList<QJsonObject> &events);
    // Every event between two instants (all pages); absent with the error
    // when the listing failed, empty when signed out.
    QCoro::Task<std::optional<QList<QJsonObject>>> eventsBetween(QDateTime timeMin, QDateTime timeMax, QString *error);
    void setManualTimeZone(const std::optional<QString> &zoneId) { _timeZone.setManualTimeZone(zoneId); }
    CalendarTimeZone &timeZone() { return _timeZone; }

private:
    // One listing; absent on any failure (logged by the caller).
    QCoro::Task<std::optional<QList<QJsonObject>>> listEvents(QDateTime timeMin, QDateTime timeMax, int maxResults,
                                                              std::optional<QString> q, QString *error,
                                                              QString pageToken = {}, QString *nextPageToken = nullptr);
    // Every page of a listing, kListPageSize events a page.
    QCoro::Task<std::optional<QList<QJsonObject>>> listAllEvents(QDateTime timeMin, QDateTime timeMax, QString *error);

    QCoro::Task<bool> _signInDesktop();
    QCoro::Task<> lookUpAccount();
    void adopt(GoogleCredentials credentials, const GoogleOAuthClient &oauthClient);
    void dropClient();

    QNetworkAccessManager *_network;
    std::function<GoogleOAuthClient()> _oauthSource;
    QPointer<GoogleAuthClient> _client;
    std::unique_ptr<GoogleCalendarApi> _calendar;
    std::optional<QString> _email;
    std::optional<QString> _name;
    QPointer<OAuthLoopbackReceiver> _receiver;
    CalendarTimeZone _timeZone;
    // Counts every change of client, so that a probe answered late can tell
    // whether the client it asked about is still the session's.
    quint64 _clientGeneration = 0;
    // The adopted token came from a file written in the clear.
    bool _adoptedFromPlainFile = false;
};
