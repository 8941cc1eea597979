#pragma once

// Plays the user's browser against the stand-in's consent pages: the Google
// page (pick an account, "Allow") or the Microsoft authorize address (an
// immediate redirect), then follows the redirect to the app's loopback
// address. Hand open() to BrowserOpener::setForTests.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotask.h>

class ConsentBrowser
{
public:
    QString account;         // the Google account to pick; empty: the preselected one
    bool respond = true;     // false: open the page, never answer
    QList<QUrl> opened;
    int callbackStatus = -1; // the loopback's answer
    QByteArray callbackBody;
    // Replaces the redirect before it is followed (tests of wrong states).
    std::function<QUrl(QUrl)> rewrite;

    ConsentBrowser() { _nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); }

    bool open(const QUrl &url)
    {
        opened.append(url);
        if (respond)
            run(url);
        return true;
    }

private:
    struct Answer
    {
        int status = 0;
        QByteArray body;
        QByteArray location;
    };

    static QCoro::Task<Answer> fetch(QNetworkReply *reply)
    {
        co_await reply;
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                      reply->rawHeader("Location")};
        reply->deleteLater();
        co_return answer;
    }

    QCoro::Task<> run(QUrl consent)
    {
        Answer page = co_await fetch(_nam.get(QNetworkRequest(consent)));
        if (page.status == 200) {
            static const QRegularExpression consentField(QStringLiteral("name=\"consent\" value=\"([^\"]+)\""));
            const auto match = consentField.match(QString::fromUtf8(page.body));
            if (!match.hasMatch()) {
                callbackStatus = 0;
                co_return;
            }
            QByteArray form = "consent=" + QUrl::toPercentEncoding(match.captured(1)) + "&decision=allow";
            if (!account.isEmpty())
                form += "&account=" + QUrl::toPercentEncoding(account);
            QNetworkRequest post(consent.resolved(QUrl(QStringLiteral("/o/oauth2/v2/auth/consent"))));
            post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
            page = co_await fetch(_nam.post(post, form));
        }
        if (page.status != 302) {
            callbackStatus = 0;
            co_return;
        }
        QUrl target = QUrl::fromEncoded(page.location);
        if (rewrite)
            target = rewrite(target);
        const Answer callback = co_await fetch(_nam.get(QNetworkRequest(target)));
        callbackStatus = callback.status;
        callbackBody = callback.body;
    }

    QNetworkAccessManager _nam;
};
