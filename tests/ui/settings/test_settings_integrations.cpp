#include "notion_fixture.h"

#include "providers/home/home_controller.h"
#include "screens/home_screen.h"
#include "providers/slack/slack_controller.h"
#include "platform/browser_opener.h"
#include "services/notion/oauth_desktop_helper.h"
#include "services/slack/slack_service.h"
#include "slack_routes.h"
#include "widgets/settings/calendar_tz_picker.h"
#include "widgets/settings/notion_manual_token_form.h"
#include "widgets/settings/notion_tile.h"
#include "widgets/settings/settings_tiles.h"
#include "widgets/settings/settings_panel.h"
#include "widgets/settings/slack_tile.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace {

const QString kAppToken = QStringLiteral("xapp-1-A0001-secretvalue");
const QString kBotToken = QStringLiteral("xoxb-0001-botsecretvalue");
const QString kNotionToken = QStringLiteral("ntn_settings_test_token_0001");

// The settings panel over a provider whose Slack and Notion are the stand-in.
struct Panel
{
    NotionFixture f;
    QWidget window;
    SettingsPanel *panel;

    Panel()
    {
        f.p().slack().slack().timings().reconnectMs = 60'000;
        window.resize(420, 900);
        panel = new SettingsPanel(f.p(), &window);
        panel->resize(360, 900);
        window.show();
        panel->refresh();
    }
    ZarvoProvider &p() { return f.p(); }
    SlackTile *slack() { return panel->slackTile(); }
    NotionTile *notion() { return panel->notionTile(); }
    bool stored(const char *key) { return f.prefs().contains(QLatin1String(key)); }
    // The state as the panel sees it after the notifications so far.
    void settle() { panel->refresh(); }

    SlackConnectDialog *openSlack()
    {
        settle();
        slack()->button()->click();
        SlackConnectDialog *d = slack()->dialog();
        return d && d->isVisible() ? d : nullptr;
    }
    void connectNotion()
    {
        addNotionToken(f.dev(), kNotionToken, QStringLiteral("W"));
        QVERIFY(QCoro::waitFor(f.notion().setNotionToken(kNotionToken)));
        settle();
    }
    // The panel is open; the taps that report in the chat close it.
    void openPanel()
    {
        if (!p().home().showSettings())
            p().home().toggleSettings();
    }
};

// A browser that is sent to the consent page and goes there only when told.
struct HeldBrowser
{
    QNetworkAccessManager network;
    QList<QUrl> opened;
    HeldBrowser()
    {
        BrowserOpener::setForTests([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    ~HeldBrowser() { BrowserOpener::setForTests({}); }
    void visit()
    {
        QNetworkRequest request(opened.last());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *r = network.get(request);
        QObject::connect(r, &QNetworkReply::finished, r, &QObject::deleteLater);
    }
};

QCoro::Task<NotionOAuthOutcome> giveOutcome(NotionOAuthOutcome outcome)
{
    co_return outcome;
}

} // namespace

class TestSettingsIntegrations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { OAuthDesktopHelper::waitLimit() = std::chrono::seconds(300); }

    // ---- Slack ----

    void slackBlankAppTokenKeepsTheDialog_data()
    {
        QTest::addColumn<QString>("app");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("  \t ");
    }
    void slackBlankAppTokenKeepsTheDialog()
    {
        QFETCH(QString, app);
        Panel t;
        QCOMPARE(t.slack()->status(), QStringLiteral("Real-time mentions/messages → auto tasks"));
        QCOMPARE(t.slack()->button()->text(), QStringLiteral("Connect"));
        SlackConnectDialog *d = t.openSlack();
        QVERIFY(d);
        QVERIFY(d->helpText().contains(QStringLiteral("(xapp-…, connections:write). Bot token (xoxb-…) is optional.")));
        d->appField()->setText(app);
        d->botField()->setText(kBotToken);
        d->connectButton()->click();
        QVERIFY(d->isVisible());
        QVERIFY(!t.p().slack().isSlackReady());
        QVERIFY(!t.stored("zarvo_slack_app_token"));
        QVERIFY(!t.stored("zarvo_slack_bot_token"));
    }

    void slackConnectsTrimmedThenGoesLive()
    {
        Panel t;
        slackStandIn(t.f.dev()).acceptAppToken(kAppToken);
        SlackConnectDialog *d = t.openSlack();
        QVERIFY(d);
        d->appField()->setText(QStringLiteral("  ") + kAppToken + QStringLiteral(" \n"));
        d->botField()->setText(QStringLiteral("   "));
        d->connectButton()->click();
        QTRY_VERIFY(!t.slack()->dialog());
        QCOMPARE(t.p().storage().loadSealedText(QStringLiteral("zarvo_slack_app_token")), std::optional<QString>(kAppToken));
        QCOMPARE(t.p().slack().slack().botToken(), QString());
        QTRY_VERIFY(t.p().slack().isSlackConnected());
        t.settle();
        QCOMPARE(t.slack()->status(), QStringLiteral("Live · Socket Mode"));
        QVERIFY(t.slack()->dotShown());
        QCOMPARE(t.slack()->button()->text(), QStringLiteral("Disconnect"));

        // Disconnect: not set up again, and the next dialog starts empty.
        t.slack()->button()->click();
        QTRY_VERIFY(!t.p().slack().isSlackReady());
        t.settle();
        QCOMPARE(t.slack()->status(), QStringLiteral("Real-time mentions/messages → auto tasks"));
        QVERIFY(!t.slack()->dotShown());
        QVERIFY(!t.stored("zarvo_slack_app_token"));
        d = t.openSlack();
        QVERIFY(d);
        QCOMPARE(d->appField()->text(), QString());
        QCOMPARE(d->botField()->text(), QString());
    }

    void slackRefusedTokenStaysConnectingWithoutTheDot()
    {
        Panel t;
        t.p().setLocale(AppLocale::ko);
        SlackConnectDialog *d = t.openSlack();
        QVERIFY(d);
        d->appField()->setText(QStringLiteral("xapp-1-refused"));
        d->botField()->setText(kBotToken);
        d->connectButton()->click();
        QTRY_VERIFY(!t.p().slack().slack().connecting());
        t.settle();
        QVERIFY(!t.p().slack().isSlackConnected());
        QCOMPARE(t.slack()->status(), QStringLiteral("토큰 저장됨 · 연결 중…"));
        QVERIFY(!t.slack()->dotShown());
        QCOMPARE(t.slack()->button()->text(), QStringLiteral("해제"));
        QCOMPARE(t.p().storage().loadSealedText(QStringLiteral("zarvo_slack_bot_token")), std::optional<QString>(kBotToken));
    }

    void slackCancelStoresNothing()
    {
        Panel t;
        SlackConnectDialog *d = t.openSlack();
        QVERIFY(d);
        d->appField()->setText(kAppToken);
        d->botField()->setText(kBotToken);
        d->cancelButton()->click();
        QTRY_VERIFY(!t.slack()->dialog());
        QVERIFY(!t.stored("zarvo_slack_app_token"));
        QVERIFY(!t.p().slack().isSlackReady());
        d = t.openSlack();
        QVERIFY(d);
        QCOMPARE(d->appField()->text(), QString());
        QCOMPARE(d->botField()->text(), QString());
    }

    // ---- Notion connect ----

    void notionConnectOutcomes_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<std::optional<QString>>("workspace");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shownError");
        QTest::newRow("empty workspace") << true << std::optional<QString>(QString()) << std::optional<QString>()
                                         << "Connected: Notion" << QString();
        QTest::newRow("no workspace") << true << std::optional<QString>() << std::optional<QString>()
                                      << "Connected: Notion" << QString();
        QTest::newRow("named") << true << std::optional<QString>(QStringLiteral("Team")) << std::optional<QString>()
                               << "Connected: Team" << QString();
        QTest::newRow("failure without text") << false << std::optional<QString>() << std::optional<QString>()
                                              << QString() << "Connection failed.";
        QTest::newRow("failure with text") << false << std::optional<QString>() << std::optional<QString>(QStringLiteral("access_denied"))
                                           << QString() << "access_denied";
    }
    void notionConnectOutcomes()
    {
        QFETCH(bool, ok);
        QFETCH(std::optional<QString>, workspace);
        QFETCH(std::optional<QString>, error);
        QFETCH(QString, status);
        QFETCH(QString, shownError);
        Panel t;
        t.notion()->setConnector([=] { return giveOutcome(NotionOAuthOutcome{ok, workspace, error}); });
        QCOMPARE(t.notion()->buttonTexts(), QStringList{QStringLiteral("Connect")});
        t.notion()->connectButton()->click();
        auto *d = qobject_cast<NotionConnectDialog *>(t.notion()->dialog());
        QVERIFY(d);
        d->consentButton()->click();
        if (ok) {
            QTRY_COMPARE(d->statusText(), std::optional<QString>(status));
            QVERIFY(!d->errorText());
            QVERIFY(d->isVisible());
            QTRY_VERIFY(!t.notion()->dialog());
        } else {
            QTRY_COMPARE(d->errorText(), std::optional<QString>(shownError));
            QVERIFY(!d->statusText());
            QVERIFY(!d->busy());
            QVERIFY(d->consentButton()->isEnabled());
            QVERIFY(d->isVisible());
        }
    }

    void notionConsentTimesOut()
    {
        Panel t;
        HeldBrowser browser;
        OAuthDesktopHelper::waitLimit() = std::chrono::milliseconds(100);
        t.notion()->connectButton()->click();
        auto *d = qobject_cast<NotionConnectDialog *>(t.notion()->dialog());
        QVERIFY(d);
        d->consentButton()->click();
        QVERIFY(d->busy());
        QVERIFY(!d->consentButton()->isEnabled());
        QVERIFY(!d->closeButton()->isEnabled());
        QCOMPARE(d->statusText(), std::optional<QString>(QStringLiteral("Opening Notion consent screen in your browser…")));
        QTRY_COMPARE(d->errorText(),
                     std::optional<QString>(QStringLiteral("Timed out. Please complete the consent and try again.")));
        QVERIFY(!d->busy());
        QVERIFY(d->closeButton()->isEnabled());
    }

    void notionTokenArrivingAfterCloseIsStillStored()
    {
        Panel t;
        HeldBrowser browser;
        NotionConsentReply reply;
        reply.token = kNotionToken;
        setNotionConsentReply(t.f.dev(), reply);
        t.notion()->connectButton()->click();
        auto *d = qobject_cast<NotionConnectDialog *>(t.notion()->dialog());
        QVERIFY(d);
        d->consentButton()->click();
        QTRY_COMPARE(browser.opened.size(), 1);
        d->reject();
        QTRY_VERIFY(!t.notion()->dialog());

        browser.visit();
        QTRY_VERIFY(t.p().notion().isNotionReady());
        QCOMPARE(t.p().storage().loadNotionToken(), std::optional<QString>(kNotionToken));
        QTRY_VERIFY(t.p().notion().notionWatchTimer() && t.p().notion().notionWatchTimer()->isActive());
        t.settle();
        QVERIFY(t.notion()->subtitle().startsWith(QStringLiteral("Connected · ntn_se…")));
    }

    void notionInvalidPastedTokenKeepsTheDialog()
    {
        Panel t;
        t.notion()->connectButton()->click();
        auto *d = qobject_cast<NotionConnectDialog *>(t.notion()->dialog());
        QVERIFY(d);
        d->tokenForm()->expand();
        d->tokenForm()->tokenField()->setText(QStringLiteral("ntn_not_known_here"));
        d->tokenForm()->saveButton()->click();
        QTRY_COMPARE(d->tokenForm()->_errorText(), std::optional<QString>(QStringLiteral("Token is invalid. Please check again.")));
        QTRY_VERIFY(!t.p().notion().isNotionReady());
        QVERIFY(d->isVisible());

        // A good one closes the dialog.
        addNotionToken(t.f.dev(), kNotionToken, QStringLiteral("W"));
        d->tokenForm()->tokenField()->setText(kNotionToken);
        d->tokenForm()->saveButton()->click();
        QTRY_VERIFY(!t.notion()->dialog());
        QVERIFY(t.p().notion().isNotionReady());
    }

    // ---- Notion actions ----

    void notionBlankInputCallsNothing_data()
    {
        QTest::addColumn<bool>("append");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("content");
        QTest::newRow("search blank") << false << QStringLiteral("   ") << QString();
        QTest::newRow("append blank page") << true << QStringLiteral("  ") << QStringLiteral("text");
        QTest::newRow("append blank content") << true << QStringLiteral("Notes") << QStringLiteral(" \n ");
    }
    void notionBlankInputCallsNothing()
    {
        QFETCH(bool, append);
        QFETCH(QString, page);
        QFETCH(QString, content);
        Panel t;
        t.connectNotion();
        t.openPanel();
        const int messages = int(t.f.messages().size());
        QDialog *d = nullptr;
        if (append) {
            t.notion()->appendButton()->click();
            auto *a = qobject_cast<NotionAppendDialog *>(t.notion()->dialog());
            QVERIFY(a);
            a->pageField()->setText(page);
            a->contentField()->setPlainText(content);
            a->appendButton()->click();
            d = a;
        } else {
            t.notion()->searchButton()->click();
            auto *s = qobject_cast<NotionSearchDialog *>(t.notion()->dialog());
            QVERIFY(s);
            s->queryField()->setText(page);
            s->searchButton()->click();
            d = s;
        }
        QVERIFY(d->isVisible());
        QVERIFY(t.p().home().showSettings());
        QCOMPARE(int(t.f.messages().size()), messages);
    }

    void notionSearchAndAppendPassTrimmedTexts()
    {
        Panel t;
        t.connectNotion();
        addNotionItem(t.f.dev(), kNotionToken, notionPage(QStringLiteral("pg1"), QStringLiteral("Notes page"),
                                                           QStringLiteral("2026-03-01T09:00:00.000Z")));
        t.openPanel();
        t.notion()->searchButton()->click();
        auto *s = qobject_cast<NotionSearchDialog *>(t.notion()->dialog());
        QVERIFY(s);
        s->queryField()->setText(QStringLiteral("  weekly review \t"));
        // Enter does not submit.
        QTest::keyClick(s->queryField(), Qt::Key_Return);
        QVERIFY(s->isVisible());
        QVERIFY(t.p().home().showSettings());
        s->searchButton()->click();
        QTRY_VERIFY(!t.notion()->dialog());
        QVERIFY(!t.p().home().showSettings());
        QTRY_VERIFY(t.f.messages().contains(QStringLiteral("Searching Notion for \"weekly review\"…")));

        t.openPanel();
        t.notion()->appendButton()->click();
        auto *a = qobject_cast<NotionAppendDialog *>(t.notion()->dialog());
        QVERIFY(a);
        a->pageField()->setText(QStringLiteral(" Notes "));
        a->contentField()->setPlainText(QStringLiteral("\n  first line\n\nsecond line  \n"));
        a->appendButton()->click();
        QTRY_VERIFY(!t.notion()->dialog());
        QVERIFY(!t.p().home().showSettings());
        QTRY_VERIFY(t.f.messages().last().startsWith(QStringLiteral("Appended content to **Notes page**.")));
        QVERIFY(t.f.messages().contains(QStringLiteral("Finding \"Notes\" in Notion and appending content…")));
        // One paragraph a line: the inner line break reached the page.
        const QJsonArray blocks = notionBlocks(t.f.dev(), QStringLiteral("pg1"));
        const QString all = QString::fromUtf8(QJsonDocument(blocks).toJson(QJsonDocument::Compact));
        QCOMPARE(blocks.size(), 2);
        QVERIFY2(all.contains(QStringLiteral("\"first line\"")) && all.contains(QStringLiteral("\"second line\"")),
                 qPrintable(all));
    }

    void recentClosesThePanelAndDisconnectDoesNot()
    {
        Panel t;
        t.connectNotion();
        QCOMPARE(t.notion()->buttonTexts(),
                 (QStringList{QStringLiteral("Recent"), QStringLiteral("Search"), QStringLiteral("Append"),
                              QStringLiteral("Disconnect")}));
        // Edited before the connection's first check: listed all the same.
        addNotionItem(t.f.dev(), kNotionToken, notionPage(QStringLiteral("old"), QStringLiteral("Old plan"),
                                                           QStringLiteral("2020-01-01T09:00:00.000Z")));
        t.openPanel();
        t.notion()->recentButton()->click();
        QVERIFY(!t.p().home().showSettings());
        QTRY_VERIFY(!t.f.messages().isEmpty() && t.f.messages().last().contains(QStringLiteral("**Old plan**")));

        t.openPanel();
        t.notion()->disconnectButton()->click();
        QTRY_VERIFY(!t.p().notion().isNotionReady());
        QVERIFY(t.p().home().showSettings());
        t.settle();
        QCOMPARE(t.notion()->buttonTexts(), QStringList{QStringLiteral("Connect")});
        QCOMPARE(t.notion()->subtitle(), QStringLiteral("Search pages & databases via Integration Token"));
    }

    void koreanNotionLabels()
    {
        Panel t;
        t.p().setLocale(AppLocale::ko);
        t.settle();
        QCOMPARE(t.notion()->buttonTexts(), QStringList{QStringLiteral("연결")});
        QCOMPARE(t.notion()->subtitle(), QStringLiteral("통합 토큰으로 페이지·DB 검색"));
        t.connectNotion();
        QCOMPARE(t.notion()->buttonTexts(),
                 (QStringList{QStringLiteral("최근"), QStringLiteral("검색"), QStringLiteral("추가"),
                              QStringLiteral("연결 해제")}));
        t.notion()->searchButton()->click();
        auto *s = qobject_cast<NotionSearchDialog *>(t.notion()->dialog());
        QVERIFY(s);
        QCOMPARE(s->searchButton()->text(), QStringLiteral("검색"));
        QCOMPARE(s->windowTitle(), QStringLiteral("Notion 검색"));
    }

    // Not connected, the lone "Connect" leaves the rest of the row to the
    // subtitle, which then fits on one line in a wide panel.
    void notionSubtitleTakesTheRoomConnectLeaves()
    {
        Panel t;
        t.window.resize(560, 900);
        t.panel->resize(520, 900);
        t.settle();
        QLabel *subtitle = nullptr;
        for (QLabel *l : t.notion()->findChildren<QLabel *>())
            if (l->text() == t.notion()->subtitle())
                subtitle = l;
        QVERIFY(subtitle);
        QTRY_VERIFY(subtitle->width() >= subtitle->fontMetrics().horizontalAdvance(subtitle->text()));
    }

    // Not a check: pictures of the tiles and dialogs in both themes and
    // languages, for a person to look at.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZARVO_SCREENSHOT_DIR to save the tiles and dialogs");
        for (const bool dark : {false, true}) {
            for (const bool ko : {false, true}) {
                Panel t;
                const QString tag = QStringLiteral("%1_%2").arg(dark ? "dark" : "light", ko ? "ko" : "en");
                if (dark)
                    t.p().toggleDarkMode();
                if (ko)
                    t.p().setLocale(AppLocale::ko);
                t.settle();
                QWidget *integrations = t.panel->section(3);
                auto save = [&](QWidget *w, const QString &name) {
                    QTest::qWait(50);
                    // Inside the panel, grabbed with what lies under it; dialogs on their own.
                    if (!w->isWindow())
                        t.panel->scrollArea()->ensureWidgetVisible(w, 0, 0);
                    QTest::qWait(50);
                    const QPixmap shot = w->isWindow() ? w->grab()
                                                       : t.panel->grab(QRect(w->mapTo(t.panel, QPoint(0, 0)), w->size()));
                    QVERIFY(shot.save(dir + QLatin1Char('/') + name + QLatin1Char('_') + tag + QStringLiteral(".png")));
                };
                const SlackTileState base = SlackTile::read(t.p());
                const QList<QPair<const char *, SlackTileState>> states{
                    {"slack_notsetup", base},
                    {"slack_connecting", {true, false, ko, dark}},
                    {"slack_live", {true, true, ko, dark}}};
                for (const auto &[name, state] : states) {
                    t.slack()->apply(state);
                    save(t.slack(), QString::fromLatin1(name));
                }
                save(integrations, QStringLiteral("integrations_off"));
                t.connectNotion();
                t.slack()->apply({true, true, ko, dark});
                save(integrations, QStringLiteral("integrations_on"));
                for (const int width : {600, 1000}) {
                    t.window.resize(width, 900);
                    t.panel->resize(width, 900);
                    save(integrations, QStringLiteral("integrations_w%1").arg(width));
                }
                t.window.resize(420, 900);
                t.panel->resize(360, 900);
                save(t.panel->section(5), QStringLiteral("cloud_off"));
                t.panel->cloudSyncTile()->apply({true, false, QStringLiteral("2020-01-01T00:00:00Z"), dark});
                save(t.panel->section(5), QStringLiteral("cloud_on"));
                t.panel->cloudSyncTile()->apply({true, true, QStringLiteral("2020-01-01T00:00:00Z"), dark});
                save(t.panel->section(5), QStringLiteral("cloud_busy"));
                save(t.panel->section(6), QStringLiteral("preferences"));

                t.p().notion().setNotionToken(std::nullopt);
                t.settle();
                t.notion()->setConnector([] { return giveOutcome(NotionOAuthOutcome{false, {}, {}}); });
                t.notion()->connectButton()->click();
                auto *c = qobject_cast<NotionConnectDialog *>(t.notion()->dialog());
                save(c, QStringLiteral("notion_connect"));
                c->consentButton()->click();
                QTRY_VERIFY(c->errorText());
                c->tokenForm()->openButton()->click();
                QTest::qWait(100);
                save(c, QStringLiteral("notion_connect_error"));
                c->reject();
                QTRY_VERIFY(!t.notion()->dialog());
                t.connectNotion();
                t.notion()->searchButton()->click();
                save(t.notion()->dialog(), QStringLiteral("notion_search"));
                t.notion()->dialog()->reject();
                QTRY_VERIFY(!t.notion()->dialog());
                t.notion()->appendButton()->click();
                save(t.notion()->dialog(), QStringLiteral("notion_append"));
                t.notion()->dialog()->reject();
                QTRY_VERIFY(!t.notion()->dialog());

                t.p().slack().disconnectSlack();
                SlackConnectDialog *sd = t.openSlack();
                QVERIFY(sd);
                save(sd, QStringLiteral("slack_connect"));
                sd->reject();

                t.panel->prefRow(QStringLiteral("calendarTz"))->tap();
                QDialog *tz = t.window.findChild<QDialog *>(QStringLiteral("calendarTzPicker"));
                QVERIFY(tz);
                save(tz, QStringLiteral("tz_picker"));
                tz->reject();
                t.panel->actionRow(QStringLiteral("userGuide"))->tap();
                QDialog *guide = t.window.findChild<QDialog *>(QStringLiteral("usageGuideDialog"));
                QVERIFY(guide);
                save(guide, QStringLiteral("usage_guide"));
                guide->reject();
                if (dark)
                    t.p().toggleDarkMode();
            }
        }
    }

    // The whole window with the settings sheet open, wide and at the
    // narrowest wide layout, with the time-zone notice over it.
    void windowScreenshots()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZARVO_SCREENSHOT_DIR to save the window with the settings open");
        for (const bool dark : {false, true}) {
            NotionFixture f;
            // No first-run guide over the picture.
            f.prefs().setBool(QStringLiteral("zarvo_onboarding_done"), true);
            if (dark)
                f.p().toggleDarkMode();
            else
                f.p().setLocale(AppLocale::ko);
            HomeScreen home(f.p());
            for (const int width : {1440, 600}) {
                home.resize(width, 900);
                home.show();
                QVERIFY(QTest::qWaitForWindowExposed(&home));
                if (!f.p().home().showSettings())
                    f.p().home().toggleSettings();
                // The root refreshes the home screen on every notification; here the test does.
                home.refresh();
                QTest::qWait(700);
                auto *panel = home.findChild<SettingsPanel *>();
                QVERIFY(panel);
                panel->scrollArea()->ensureWidgetVisible(panel->cloudSyncTile(), 0, 200);
                panel->prefRow(QStringLiteral("calendarTz"))->tap();
                auto *tz = home.findChild<CalendarTzPickerDialog *>();
                QVERIFY(tz);
                tz->choose(width == 1440 ? QStringLiteral("Asia/Seoul") : QStringLiteral("UTC"));
                QTest::qWait(300);
                // What the display shows: the sheet's effects are drawn by the window, not by grab().
                const QPixmap shot = home.screen()->grabWindow(home.winId());
                QVERIFY(shot.save(dir + QStringLiteral("/window_w%1_%2.png").arg(width).arg(dark ? "dark_en" : "light_ko")));
            }
        }
    }
};

QTEST_MAIN(TestSettingsIntegrations)
#include "test_settings_integrations.moc"
