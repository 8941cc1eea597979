// The development run end to end, headless: the stand-in started as
// tools/run starts it (its own process, a Slack app token on its command
// line, a reply script), the app's side pointed at it, and the scripted
// browser tools/consent_browser answering the consent pages. It completes
// the Notion consent, the Outlook sign-in and one pushed Slack message
// that ends as a task on the memo page.

#include "ai_replies.h"
#include "test_paths.h"
#include "sealing_protection.h"
#include "test_helpers.h"

#include "providers/mail/mail_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/notion/notion_controller.h"
#include "providers/slack/slack_controller.h"
#include "providers/zarvo_provider.h"
#include "services/ai/zarvo_api_client.h"
#include "services/core/endpoints.h"
#include "services/mail/outlook_service.h"
#include "services/notion/notion_service.h"
#include "services/slack/slack_service.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotask.h>

namespace {

const QString kSlackToken = QStringLiteral("xapp-1-DEVRUN-0123456789abcdef");
const QString kTask = QStringLiteral("슬라이드 준비 금요일까지");

QString sourceRoot()
{
    return QDir(TestPaths::fakes() + QStringLiteral("/../..")).canonicalPath();
}

QCoro::Task<int> pushSlackMessage(QUrl base, QString token, QString text)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(base.toString() + QStringLiteral("/__control/slack/message")));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QJsonObject body;
    body.insert(QStringLiteral("text"), text);
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = nam.post(request, json);
    co_await reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    co_return status;
}

} // namespace

class TestDevRun : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QProcess _server;
    QUrl _base;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        const QString binary = TestPaths::binaryDir() + QStringLiteral("/devserver/zarvo-devserver");
        QVERIFY2(QFileInfo(binary).isExecutable(), qPrintable(binary));
        const QString opener = sourceRoot() + QStringLiteral("/tools/consent_browser");
        QVERIFY2(QFileInfo(opener).isExecutable(), qPrintable(opener));

        // The AI answers the Slack intake's extraction with one task line.
        QJsonObject script;
        script.insert(QStringLiteral("gemini-service.autoschedule"),
                      QJsonArray{modelReply(QString::fromUtf8(
                          QJsonDocument(QJsonArray{kTask}).toJson(QJsonDocument::Compact)))});
        const QString scriptPath = _dir.filePath(QStringLiteral("replies.json"));
        QFile file(scriptPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(script).toJson());
        file.close();

        const QString portFile = _dir.filePath(QStringLiteral("port"));
        _server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _server.start(binary, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile,
                               QStringLiteral("--slack-app-token"), kSlackToken, QStringLiteral("--reply-script"),
                               scriptPath});
        QVERIFY(_server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(portFile).size() > 0, 30'000);
        QFile port(portFile);
        QVERIFY(port.open(QIODevice::ReadOnly));
        _base = QUrl(QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port.readAll().trimmed()));

        // What tools/run exports for the app.
        Endpoints::setForTests(Endpoints::forDevServer(_base));
        ZarvoApiClient::instance().setBaseUrl(_base);
        qputenv("ZARVO_BROWSER_OPENER", opener.toUtf8());
    }

    void cleanupTestCase()
    {
        Endpoints::setForTests({});
        qunsetenv("ZARVO_BROWSER_OPENER");
        _server.terminate();
        if (!_server.waitForFinished(10'000))
            _server.kill();
    }

    void notionOutlookAndSlackEndToEnd()
    {
        SealingProtection protection;
        std::unique_ptr<ZarvoProvider> p = signedInProvider(_dir.filePath(QStringLiteral("prefs.json")), protection,
                                                            QStringLiteral("dev@zarvo.test"),
                                                            {QStringLiteral("existing line")});
        OutlookService::callbackTimeout() = std::chrono::seconds(60);

        // Notion: the consent page is answered and the token verified.
        const NotionOAuthOutcome notion = QCoro::waitFor(p->notion().connectNotionViaOAuth());
        QVERIFY2(notion.ok, qPrintable(notion.error.value_or(QString())));
        QCOMPARE(p->notion().notion().linkState(), LinkState::connected);

        // Outlook: any client id signs in against the stand-in.
        QCoro::waitFor(p->mail().setOutlookClientId(QStringLiteral("dev-client")));
        const std::optional<QString> mailbox = QCoro::waitFor(p->mail().connectOutlook());
        QVERIFY(mailbox && !mailbox->isEmpty());
        QCOMPARE(p->mail().outlook().linkState(), LinkState::connected);

        // Slack: the token tools/run prints connects; a pushed message
        // becomes a task line on the memo page.
        SlackController &slack = p->slack();
        slack.timings().batchMs = 50;
        QCoro::waitFor(slack.setSlackTokens(kSlackToken, QString()));
        QTRY_VERIFY(slack.isSlackConnected());
        QCOMPARE(QCoro::waitFor(pushSlackMessage(_base, kSlackToken, QStringLiteral("Prepare the slides by Friday"))), 200);
        QTRY_VERIFY_WITH_TIMEOUT(p->memo().memoText().contains(kTask), 30'000);
        QVERIFY(p->memo().memoText().startsWith(QStringLiteral("existing line")));

        // The push route speaks only for the holder of the token.
        QCOMPARE(QCoro::waitFor(pushSlackMessage(_base, QStringLiteral("xapp-wrong"), QStringLiteral("x"))), 401);
        p->dispose();
    }
};

QTEST_GUILESS_MAIN(TestDevRun)
#include "test_dev_run.moc"
