/*
 * Supplies the addresses of the outside services and the Google client credentials.
 * Endpoints::current() hands out the set installed by setForTests() while there is one; otherwise
 * it uses a set built from the environment on first need and kept until the process ends, so later
 * changes to those variables have no effect. The credentials are read afresh on each
 * fromSettings() call.
 */
#include "services/core/endpoints.h"

#include "services/core/preference_store.h"

#include <optional>

namespace {

std::optional<Endpoints> &testEndpoints()
{
    static std::optional<Endpoints> value;
    return value;
}

// Replaces the whole path, so one already in base is dropped; join() is the one that appends.
QUrl withPath(const QUrl &base, const QString &path)
{
    QUrl url = base;
    url.setPath(path);
    return url;
}

QUrl fromEnv(const char *name)
{
    const QString text = qEnvironmentVariable(name).trimmed();
    if (text.isEmpty())
        return {};
    QString clean = text;
    while (clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return QUrl(clean);
}

Endpoints fromEnvironment()
{
    const QUrl dev = fromEnv("ZARVO_DEV_SERVER");
    Endpoints endpoints = dev.isValid() && !dev.isEmpty() ? Endpoints::forDevServer(dev) : Endpoints::production();
    // Applied last, so it also replaces the back-end address that forDevServer() derived.
    const QUrl backend = fromEnv("ZARVO_BACKEND_URL");
    if (backend.isValid() && !backend.isEmpty())
        endpoints.backend = backend;
    return endpoints;
}

} // namespace

Endpoints Endpoints::production()
{
    Endpoints e;
    e.googleAuthorize = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    e.googleToken = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    e.googleUserInfo = QUrl(QStringLiteral("https://www.googleapis.com/oauth2/v3/userinfo"));
    e.googleCalendar = QUrl(QStringLiteral("https://www.googleapis.com/calendar/v3"));
    e.gmail = QUrl(QStringLiteral("https://gmail.googleapis.com/gmail/v1"));
    e.microsoftLogin = QUrl(QStringLiteral("https://login.microsoftonline.com"));
    e.microsoftGraph = QUrl(QStringLiteral("https://graph.microsoft.com/v1.0"));
    e.slackApi = QUrl(QStringLiteral("https://slack.com/api"));
    e.notionApi = QUrl(QStringLiteral("https://api.notion.com/v1"));
    e.realtimeSpeech = QUrl(QStringLiteral("wss://api.openai.com/v1/realtime"));
    e.pythonPackageIndex = QUrl(QStringLiteral("https://pypi.org/simple"));
    e.pipInstaller = QUrl(QStringLiteral("https://bootstrap.pypa.io/get-pip.py"));
    return e;
}

Endpoints Endpoints::forDevServer(const QUrl &base)
{
    const Endpoints prod = production();
    Endpoints e;
    e.googleAuthorize = withPath(base, prod.googleAuthorize.path());
    e.googleToken = withPath(base, prod.googleToken.path());
    e.googleUserInfo = withPath(base, prod.googleUserInfo.path());
    e.googleCalendar = withPath(base, prod.googleCalendar.path());
    e.gmail = withPath(base, prod.gmail.path());
    e.backend = withPath(base, QString());
    // From here some paths are prefixed instead of copied from production(), which keeps the
    // services apart on one host: Graph's "/v1.0" becomes "/graph/v1.0".
    e.microsoftLogin = withPath(base, QStringLiteral("/microsoft"));
    e.microsoftGraph = withPath(base, QStringLiteral("/graph/v1.0"));
    e.slackApi = withPath(base, QStringLiteral("/slack/api"));
    e.notionApi = withPath(base, QStringLiteral("/notion/v1"));
    QUrl ws = withPath(base, prod.realtimeSpeech.path());
    ws.setScheme(base.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    e.realtimeSpeech = ws;
    e.pythonPackageIndex = withPath(base, QStringLiteral("/pypi/simple"));
    e.pipInstaller = withPath(base, QStringLiteral("/pypi/get-pip.py"));
    return e;
}

const Endpoints &Endpoints::current()
{
    // Looked up on each call, ahead of the cached set. A reference taken from here must not be
    // used after setForTests() clears the value.
    if (testEndpoints())
        return *testEndpoints();
    static const Endpoints fromEnv = fromEnvironment();
    return fromEnv;
}

void Endpoints::setForTests(const Endpoints &endpoints)
{
    // An empty googleToken alone marks the value as default-constructed, so a test's set must fill
    // that field to take effect.
    if (endpoints.googleToken.isEmpty())
        testEndpoints().reset();
    else
        testEndpoints() = endpoints;
}

QUrl Endpoints::join(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString joined = base.path();
    while (joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    // "users/me" and "/users/me" give the same result. setPath() takes decoded text, so a "?" in
    // path is escaped and does not start a query.
    url.setPath(joined + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path));
    return url;
}

GoogleOAuthClient GoogleOAuthClient::fromSettings(const PreferenceStore *prefs)
{
    GoogleOAuthClient client;
    if (prefs) {
        client.clientId = prefs->getString(QString::fromLatin1(kIdKey)).value_or(QString()).trimmed();
        client.clientSecret = prefs->getString(QString::fromLatin1(kSecretKey)).value_or(QString()).trimmed();
    }
    const QString envId = qEnvironmentVariable("ZARVO_GOOGLE_CLIENT_ID").trimmed();
    const QString envSecret = qEnvironmentVariable("ZARVO_GOOGLE_CLIENT_SECRET").trimmed();
    // Each field is overridden by itself: an id from the environment can be paired with a stored
    // secret.
    if (!envId.isEmpty())
        client.clientId = envId;
    if (!envSecret.isEmpty())
        client.clientSecret = envSecret;
    return client;
}
