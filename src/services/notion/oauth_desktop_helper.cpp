/*
 * Runs one browser consent as a coroutine. authorize starts a local receiver, makes a random
 * state, lets the caller build the address to open, opens the browser and waits for the callback,
 * whose query it turns into a result. The steps depend on each other: the receiver must listen
 * before its port can go into the callback address, and the state must reach both the receiver and
 * the address before the browser opens. A std::exception thrown on the way comes back as an error
 * result, not to the caller.
 */
#include "services/notion/oauth_desktop_helper.h"

#include "platform/browser_opener.h"
#include "services/google/oauth_loopback_receiver.h"
#include "utils/log.h"

#include <QUrl>
#include <QUrlQuery>

#include <sodium.h>

#include <exception>
#include <stdexcept>
#include <memory>

namespace {

void log(const QString &message)
{
    zlog("OAuth][Notion", message);
}

// The wait resumes from inside the receiver's own signal: it is deleted later.
struct LaterDeleter
{
    void operator()(OAuthLoopbackReceiver *receiver) const { receiver->deleteLater(); }
};

// The 32 random bytes become 43 characters: Base64 gives 44, the last one "=" padding, which is
// dropped. The URL alphabet (letters, digits, "-" and "_") goes through a query without escaping,
// so the state comes back unchanged.
QString randomState()
{
    // Repeated calls are fine: libsodium returns 1 when it is already set up, so only a negative
    // value is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium is not available");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// The reference leads to one value for the whole process, five minutes at first. Assigning through
// it changes the limit for later flows too.
std::chrono::milliseconds &OAuthDesktopHelper::waitLimit()
{
    static std::chrono::milliseconds value = std::chrono::seconds(300);
    return value;
}

QByteArray OAuthDesktopHelper::_successHtml(const QString &workspace, const S &s)
{
    QString label;
    // Without a name the label stays empty and the page shows no badge. The name comes from the
    // query, so it is escaped before it enters the HTML.
    if (!workspace.isEmpty())
        label = QStringLiteral("<div class=\"ws\">📚 ") + workspace.toHtmlEscaped() + QStringLiteral("</div>");
    // The label is joined on after arg() has filled the placeholders, so a workspace named "50%1"
    // keeps its text and is not taken for a placeholder.
    const QString page = QStringLiteral(
                             "<!DOCTYPE html><html lang=\"%1\"><head><meta charset=\"utf-8\">"
                             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                             "<title>Zarvo · %2</title><style>"
                             "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
                             "background:#0f1115;color:#e8e8ea;font-family:Inter,system-ui,sans-serif}"
                             ".card{background:#1a1d24;border-radius:16px;padding:32px 40px;text-align:center;max-width:420px}"
                             ".cap{font-size:11px;letter-spacing:4px;color:#8a8f98}"
                             "h1{font-size:22px;margin:12px 0 16px}p{margin:4px 0;color:#b8bcc4}"
                             ".ws{display:inline-block;margin-top:18px;padding:6px 14px;border-radius:999px;"
                             "background:#2a2f3a;color:#e8e8ea}</style></head><body><div class=\"card\">"
                             "<div class=\"cap\">ZARVO</div><h1>%3</h1>"
                             "<p>%4</p><p>%5</p>")
                             .arg(appLocaleName(s.locale), s.tx("OAuthDesktopHelper", "Notion connected"),
                                  s.tx("OAuthDesktopHelper", "Notion is connected"),
                                  s.tx("OAuthDesktopHelper", "You can close this window."),
                                  s.tx("OAuthDesktopHelper", "Back in the Zarvo app, your token is saved."))
                         + label + QStringLiteral("</div></body></html>");
    return page.toUtf8();
}

// Both parameters are taken by value so that they live in the coroutine's own frame: s is still
// needed after the wait, when the caller's arguments may be gone.
QCoro::Task<OAuthDesktopResult> OAuthDesktopHelper::authorize(BuildUrl buildUrl, S s)
{
    // Declared outside the try block so that the handler below can still answer through it.
    const std::unique_ptr<OAuthLoopbackReceiver, LaterDeleter> receiver(new OAuthLoopbackReceiver);
    try {
        if (!receiver->listen())
            throw std::runtime_error(receiver->errorString().toStdString());
        receiver->setCallbackPath(QStringLiteral("/cb"));
        const QString state = randomState();
        receiver->setExpectedState(state.toLatin1());
        const QString callback = QStringLiteral("http://127.0.0.1:") + QString::number(receiver->port())
                                 + QStringLiteral("/cb");
        log(QStringLiteral("Local callback server: ") + callback);

        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(callback));
        const QString target = buildUrl(encoded, state);
        log(QStringLiteral("Opening browser: ") + target);
        const QUrl url(target);
        if (!BrowserOpener::open(url)) {
            log(QStringLiteral("Failed to open browser"));
            receiver->cancel();
            co_return OAuthDesktopResult::_error(QStringLiteral("Could not launch browser"));
        }

        const OAuthLoopbackReceiver::Result request = co_await receiver->waitForRequest(waitLimit());
        // Whatever ended the wait without a request is reported under the one name "timeout".
        if (request.outcome != OAuthLoopbackReceiver::Outcome::request) {
            receiver->respond(false);
            co_return OAuthDesktopResult::_error(QStringLiteral("timeout"));
        }
        const QUrlQuery &query = request.query;
        const QString workspace = query.queryItemValue(QStringLiteral("workspace"), QUrl::FullyDecoded);
        receiver->respondWithPage(_successHtml(workspace, s));

        const QByteArray returned = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8();
        // The state is compared before the error and the token are read, so a foreign request can
        // supply neither.
        if (!OAuthLoopbackReceiver::sameState(returned, state.toLatin1()))
            co_return OAuthDesktopResult::_error(QStringLiteral("state mismatch"));
        const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
        if (!error.isEmpty())
            co_return OAuthDesktopResult::_error(error);
        const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        // An absent token and an empty one look the same here, as queryItemValue gives an empty
        // text for both.
        if (token.isEmpty())
            co_return OAuthDesktopResult::_error(QStringLiteral("missing token"));
        co_return OAuthDesktopResult::_ok(token, workspace);
    } catch (const std::exception &e) {
        log(QStringLiteral("error: ") + QString::fromUtf8(e.what()) + QStringLiteral("\n(no stack trace)"));
        receiver->respond(false);
        co_return OAuthDesktopResult::_error(QString::fromUtf8(e.what()));
    }
}
