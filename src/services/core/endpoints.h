#pragma once

#include <QString>
#include <QUrl>

class PreferenceStore;

// Every outside address the app talks to. Production values stand here;
// ZARVO_DEV_SERVER=http://127.0.0.1:PORT points all of them at the local
// stand-in, keeping each path so that the stand-in serves the same routes.
struct Endpoints
{
    // Google identity and APIs.
    QUrl googleAuthorize; // OAuth 2.0 consent page
    QUrl googleToken;     // code exchange and renewal
    QUrl googleUserInfo;  // OpenID user info (".../oauth2/v3/userinfo")
    QUrl googleCalendar;  // Calendar API v3 base, without a trailing "/"
    QUrl gmail;           // Gmail API v1 base, without a trailing "/"

    // The maker's back-end (scheme and host, no trailing "/"). Its address
    // is a setting of the installation: empty until one is supplied.
    QUrl backend;

    // Other peers.
    QUrl microsoftLogin;  // identity platform
    QUrl microsoftGraph;  // Graph v1.0 base
    QUrl slackApi;        // Web API base
    QUrl notionApi;       // REST API base
    QUrl realtimeSpeech;  // realtime speech socket

    // The private Python runtime's downloads.
    QUrl pythonPackageIndex; // a "simple" package index, without a trailing "/"
    QUrl pipInstaller;       // the pip installer script

    // The endpoints of this process: the stand-in's when ZARVO_DEV_SERVER is
    // set, else production ones; ZARVO_BACKEND_URL supplies the back-end.
    static const Endpoints &current();
    static Endpoints production();
    // Every address on the stand-in at base (paths kept).
    static Endpoints forDevServer(const QUrl &base);

    // Tests only: replaces current(); a default-constructed value restores it.
    static void setForTests(const Endpoints &endpoints);

    // base + path, for bases stored without a trailing "/".
    static QUrl join(const QUrl &base, const QString &path);
};

// The installation's OAuth client for Google (desktop kind). Its values are
// settings: the preference keys below, overridden by the environment
// variables ZARVO_GOOGLE_CLIENT_ID and ZARVO_GOOGLE_CLIENT_SECRET.
struct GoogleOAuthClient
{
    QString clientId;
    QString clientSecret;

    bool isConfigured() const { return !clientId.isEmpty(); }

    static constexpr const char *kIdKey = "zarvo_google_client_id";
    static constexpr const char *kSecretKey = "zarvo_google_client_secret";

    // prefs may be null (then only the environment counts).
    static GoogleOAuthClient fromSettings(const PreferenceStore *prefs);
};
