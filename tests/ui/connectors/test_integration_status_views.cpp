// One status per integration, read from its connection, the same in the
// connectors sheet, the quick-button chip and the Settings tile, and
// following the connection when it changes.

#include "notion_fixture.h"

#include "providers/slack/slack_controller.h"
#include "services/notion/notion_service.h"
#include "services/slack/slack_service.h"
#include "slack_routes.h"
#include "widgets/connectors/connector_picker_sheet.h"
#include "widgets/connectors/platform_quick_buttons.h"
#include "widgets/settings/notion_tile.h"
#include "widgets/settings/slack_tile.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kAppToken = QStringLiteral("xapp-1-A0001-viewsvalue");
// The Notion tile shows the first six characters of this token, so the expected subtitles below
// contain "ntn_vi" and change with it.
const QString kNotionToken = QStringLiteral("ntn_views_0123456789abcdef");

// What the server is made to do with the token. The tests have no branch for refused: a token that
// was not registered with the server is turned down without further setup.
enum class Drive { connected, refused, offline };

// Everything a user can see of one platform at once.
struct Views
{
    // Owns the sheet and the chips, which are its children, so the two raw pointers below stay
    // valid as long as this struct does.
    QWidget window;
    ConnectorPickerSheet *sheet = nullptr;
    PlatformQuickButtons *chips = nullptr;

    explicit Views(ZarvoProvider &p)
    {
        window.resize(800, 700);
        chips = new PlatformQuickButtons(p, &window);
        window.show();
        sheet = new ConnectorPickerSheet(p, &window);
        sheet->open();
    }
    // The tile is used without a null check, so the id has to be one that the sheet lists.
    QString sheetText(const QString &id) const { return sheet->tile(id)->statusText(); }
    // No value means that the row has no dot for this platform, which is not the same as a dot in
    // the notConnected state.
    std::optional<LinkState> chip(const QString &id) const
    {
        for (PlatformDot *dot : chips->row()->dots())
            if (dot->platform().id == id)
                return dot->linkState();
        return std::nullopt;
    }
    // An unknown id gives an empty text, so a check that the tip contains a label fails instead of
    // crashing.
    QString chipTip(const QString &id) const
    {
        for (PlatformDot *dot : chips->row()->dots())
            if (dot->platform().id == id)
                return dot->tip();
        return {};
    }
};

// Lets the throttled notification reach the widgets.
void settle(ZarvoProvider &p)
{
    // The spy is set up before the pending check, so a notification cannot slip by between the
    // two. With nothing pending there would be no signal to wait for, and the wait would run into
    // its timeout.
    QSignalSpy changed(&p, &ZarvoProvider::changed);
    if (p.notifyPending())
        QVERIFY(changed.wait());
}

} // namespace

// Lets the enum travel through QVariant for addColumn and QFETCH. The macro specializes a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Drive)

class TestIntegrationStatusViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void slackInEveryView_data()
    {
        QTest::addColumn<Drive>("drive");
        QTest::addColumn<LinkState>("state");
        QTest::addColumn<QString>("tileStatus");
        QTest::addColumn<QString>("tileButton");
        QTest::newRow("connected") << Drive::connected << LinkState::connected << QStringLiteral("Live · Socket Mode")
                                   << QStringLiteral("Disconnect");
        QTest::newRow("refused") << Drive::refused << LinkState::refused
                                 << QStringLiteral("refused — reconnect · paste a new token") << QStringLiteral("Reconnect");
        QTest::newRow("offline") << Drive::offline << LinkState::offline << QStringLiteral("offline · retrying…")
                                 << QStringLiteral("Disconnect");
    }
    void slackInEveryView()
    {
        QFETCH(Drive, drive);
        QFETCH(LinkState, state);
        QFETCH(QString, tileStatus);
        QFETCH(QString, tileButton);

        NotionFixture f;
        SlackController &slack = f.p().slack();
        SlackService &service = slack.slack();
        Views v(f.p());
        SlackTile tile(f.p());
        // The tile is brought up to date by this connection, made before any token is stored. With
        // the tile as context object, the connection ends when the tile is destroyed.
        QObject::connect(&f.p(), &ZarvoProvider::changed, &tile, [&] { tile.apply(SlackTile::read(f.p())); });

        // Before anything is stored, all three say so.
        QCOMPARE(v.sheetText(QStringLiteral("slack")), QStringLiteral("Not connected"));
        // The expected value is wrapped in an optional because QCOMPARE wants the same type on
        // both sides.
        QCOMPARE(v.chip(QStringLiteral("slack")), std::optional<LinkState>(LinkState::notConnected));

        // Both timings are set before the tokens are stored, since storing them starts the
        // connection. One refusal is then enough for the refused state, and the next attempt is
        // ten minutes away, far beyond the length of the test.
        service.timings().maxRefusals = 1;
        service.timings().reconnectMs = 600'000; // one attempt: the state stays put
        if (drive == Drive::connected)
            slackStandIn(f.dev()).acceptAppToken(kAppToken);
        // The fault is in place before the tokens are stored, so the very first request already
        // meets it.
        if (drive == Drive::offline)
            f.server.injectFault(QStringLiteral("/slack/api/apps.connections.open"), 4, 0, 0, true);
        QCoro::waitFor(slack.setSlackTokens(kAppToken, QString()));
        // The link state can still move after the tokens are stored, so it is polled instead of
        // read once.
        QTRY_COMPARE(service.linkState(), state);
        settle(f.p());

        // The sheet shows this label as it is and the chip has it within its tip. The tile has its
        // own wording, "Live · Socket Mode" when connected, so its text comes from the table.
        const QString label = linkStateLabel(state, false);
        QCOMPARE(v.sheetText(QStringLiteral("slack")), label);
        QCOMPARE(v.chip(QStringLiteral("slack")), std::optional<LinkState>(state));
        QVERIFY2(v.chipTip(QStringLiteral("slack")).contains(label), qPrintable(v.chipTip(QStringLiteral("slack"))));
        QTRY_COMPARE(tile.status(), tileStatus);
        QCOMPARE(tile.button()->text(), tileButton);
        QCOMPARE(tile.dotShown(), state == LinkState::connected);
        // Pictures are saved only when the variable names a directory. The blanks of the row's tag
        // become underscores in the file name.
        if (const QString dir = qEnvironmentVariable("ZARVO_SHOT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            tile.resize(440, tile.sizeHint().height());
            tile.show();
            // Handles the show and resize events, so that the grabs below have a laid-out tile.
            QCoreApplication::processEvents();
            const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
            v.window.grab().save(QStringLiteral("%1/slack_sheet_%2.png").arg(dir, tag));
            tile.grab().save(QStringLiteral("%1/slack_tile_%2.png").arg(dir, tag));
        }

        // The way back from a refusal is the tile's button: it opens the dialog.
        if (drive == Drive::refused) {
            tile.button()->click();
            QVERIFY(tile.dialog());
            // The dialog is turned down without a new token, so the disconnect below starts from
            // the refused state.
            tile.dialog()->reject();
        }

        // Disconnecting is seen by all three.
        QCoro::waitFor(slack.disconnectSlack());
        settle(f.p());
        QCOMPARE(v.sheetText(QStringLiteral("slack")), QStringLiteral("Not connected"));
        QCOMPARE(v.chip(QStringLiteral("slack")), std::optional<LinkState>(LinkState::notConnected));
        QTRY_COMPARE(tile.button()->text(), QStringLiteral("Connect"));
    }

    void notionInEveryView_data()
    {
        QTest::addColumn<Drive>("drive");
        QTest::addColumn<LinkState>("state");
        QTest::addColumn<QString>("subtitleStart");
        // The subtitle is the state's wording, a separator and the start of the token. Only its
        // beginning is compared, so text that follows does not matter here.
        QTest::newRow("connected") << Drive::connected << LinkState::connected << QStringLiteral("Connected · ntn_vi");
        QTest::newRow("refused") << Drive::refused << LinkState::refused << QStringLiteral("refused — reconnect · ntn_vi");
        QTest::newRow("offline") << Drive::offline << LinkState::offline << QStringLiteral("offline · ntn_vi");
    }
    void notionInEveryView()
    {
        QFETCH(Drive, drive);
        QFETCH(LinkState, state);
        QFETCH(QString, subtitleStart);

        NotionFixture f;
        Views v(f.p());
        NotionTile tile(f.p());
        QObject::connect(&f.p(), &ZarvoProvider::changed, &tile, [&] { tile.apply(NotionTile::read(f.p())); });
        // The connection above acts on later changes only, so the first reading is applied by
        // hand.
        tile.apply(NotionTile::read(f.p()));
        QCOMPARE(v.sheetText(QStringLiteral("notion")), QStringLiteral("Not connected"));

        // Set before the token is stored, so that a single refusal already counts as refused.
        f.notion().notion().health().policy().maxRefusals = 1;
        if (drive == Drive::connected)
            addNotionToken(f.dev(), kNotionToken, QStringLiteral("W"));
        if (drive == Drive::offline)
            f.server.injectFault(QStringLiteral("/notion/v1/users/me"), 4, 0, 0, true);
        QCoro::waitFor(f.notion().setNotionToken(kNotionToken));
        // Unlike in the Slack test, the state is final once the awaited call returns, so a single
        // comparison is enough. The widgets still lag behind until settle().
        QCOMPARE(f.notion().notion().linkState(), state);
        settle(f.p());

        QCOMPARE(v.sheetText(QStringLiteral("notion")), linkStateLabel(state, false));
        QCOMPARE(v.chip(QStringLiteral("notion")), std::optional<LinkState>(state));
        QVERIFY2(tile.subtitle().startsWith(subtitleStart), qPrintable(tile.subtitle()));
        const QStringList buttons = tile.buttonTexts();
        // A refused token offers reconnecting, not the actions that need it.
        QCOMPARE(buttons.contains(QStringLiteral("Reconnect")), state == LinkState::refused);
        // Being offline does not take the actions away: that row expects Search and no Reconnect.
        QCOMPARE(buttons.contains(QStringLiteral("Search")), state != LinkState::refused);
    }

    // Platforms Zarvo does not connect to keep their catalog label.
    void linksAndComingSoonKeepTheirLabels()
    {
        NotionFixture f;
        Views v(f.p());
        QCOMPARE(v.sheetText(QStringLiteral("claude")), QStringLiteral("Open"));
        QCOMPARE(v.sheetText(QStringLiteral("teams")), QStringLiteral("Soon"));
        // A coming-soon platform has a tile in the sheet but no chip at all, hence no value
        // instead of notConnected.
        QCOMPARE(v.chip(QStringLiteral("teams")), std::nullopt);
        // The contrast to the two above: Gmail can be connected, so its tile shows a connection
        // state and not a fixed label.
        QCOMPARE(v.sheetText(QStringLiteral("gmail")), QStringLiteral("Not connected"));
    }
};

QTEST_MAIN(TestIntegrationStatusViews)
#include "test_integration_status_views.moc"
