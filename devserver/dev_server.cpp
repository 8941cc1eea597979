/*
 * Ties the store, the tokens and the HTTP adapter into one server. The constructor only registers
 * routes; handlers such as the cycle routes reach the store through the DevServer when a request
 * comes in. start() then opens and migrates the database before it listens, so the tables exist by
 * the time requests can arrive. When start() returns false, errorString() has the reason.
 */
#include "dev_server.h"

#include "ai_routes.h"
#include "share_image_routes.h"
#include "control_routes.h"
#include "calendar_routes.h"
#include "credentials_routes.h"
#include "cycle_routes.h"
#include "file_routes.h"
#include "google_routes.h"
#include "package_routes.h"
#include "realtime_routes.h"
#include "whisper_routes.h"
#include "tts_routes.h"
#include "mail_routes.h"
#include "notion_routes.h"
#include "exchange_routes.h"
#include "remote_routes.h"
#include "slack_routes.h"
#include "browser_routes.h"
#include "movra_routes.h"
#include "sync_routes.h"
#include "utils/log.h"

#include <QJsonObject>

DevServer::DevServer(const DevServerOptions &options)
    : _options(options)
    , _tokens(_store, [this] { return now(); }, options.googleTokenLifetimeSec)
{
    _http.route("GET", QStringLiteral("/health"), [](const HttpRequest &) {
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
    if (_options.enableControl)
        addControlRoutes(_http);
    addGoogleRoutes(*this);
    addCalendarRoutes(*this);
    addAiRoutes(*this);
    addShareImageRoutes(*this);
    addSyncRoutes(*this);
    addCycleRoutes(*this);
    addFileRoutes(*this);
    addCredentialsRoutes(*this);
    addPackageRoutes(*this);
    addMailRoutes(*this);
    addNotionRoutes(*this);
    addSlackRoutes(*this);
    addRealtimeRoutes(*this);
    addWhisperRoutes(*this);
    addTtsRoutes(*this);
    addRemoteRoutes(*this);
    addExchangeRoutes(*this);
    addBrowserRoutes(*this);
    addMovraRoutes(*this);
}

DevServer::~DevServer() = default;

bool DevServer::start()
{
    // migrate() needs the connection and version table that open() makes. The && skips it when
    // open() fails, so the store's error is still the one from open().
    if (!_store.open(_options.databasePath) || !_store.migrate(DevStore::migrations())) {
        _error = QStringLiteral("cannot open database %1: %2").arg(_options.databasePath, _store.errorString());
        return false;
    }
    if (!_http.listen(_options.port)) {
        _error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(_options.port).arg(_http.errorString());
        return false;
    }
    // baseUrl() takes the port from _http, not from the options, where 0 stands for any free port.
    zlog("DevServer",
           QStringLiteral("listening on %1 (database %2, control %3)")
               .arg(baseUrl().toString(), _options.databasePath,
                    _options.enableControl ? QStringLiteral("on") : QStringLiteral("off")));
    return true;
}

QString DevServer::errorString() const
{
    return _error;
}

quint16 DevServer::port() const
{
    return _http.port();
}

QUrl DevServer::baseUrl() const
{
    if (port() == 0)
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

HttpAdapter &DevServer::http()
{
    return _http;
}

DevStore &DevServer::store()
{
    return _store;
}

BearerTokens &DevServer::tokens()
{
    return _tokens;
}

const DevServerOptions &DevServer::options() const
{
    return _options;
}

QDateTime DevServer::now() const
{
    // Calling an empty std::function throws, so the clock is tested first. toUTC() keeps the
    // result in UTC even when a test's clock returns local time.
    return _options.clock ? _options.clock().toUTC() : QDateTime::currentDateTimeUtc();
}
