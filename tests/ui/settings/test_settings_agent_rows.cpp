// The settings rows of the acting agents, the data rows, About and developer
// mode: each flow asks, calls its setter and reports while the panel shows.

#include "dev_server_fixture.h"
#include "workspace_fixture.h"

#include "providers/capture/capture_controller.h"
#include "providers/local_server/local_server_controller.h"
#include "providers/remote/movra_controller.h"
#include "providers/settings/settings_routing.h"
#include "services/browser/chrome_session.h"
#include "services/core/preference_store.h"
#include "utils/clock.h"
#include "widgets/common/transient_notice.h"
#include "widgets/chat/saved_files_panel.h"
#include "widgets/settings/data_about_tiles.h"
#include "widgets/settings/saved_files_dialog.h"
#include "widgets/vault/credentials_vault_panel.h"
#include "widgets/settings/settings_panel.h"
#include "widgets/settings/settings_prompt_dialog.h"
#include "widgets/settings/settings_tiles.h"

#include "theme/app_theme.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QToolButton>
#include <QPushButton>
#include <QTest>

namespace {

const QString kEmail = QStringLiteral("kim@example.com");

// A settings panel in a window, with its own fixture and a clock the test moves by hand. The
// clock's source holds a pointer to this object, so a Panel must stay where it was built, and its
// destructor clears the source.
struct Panel
{
    // Declared before the window: members are destroyed in reverse order, so the window and the
    // panel inside it go while the fixture still lives.
    BoardFixture f;
    QWidget window;
    // Owned by the window as its child. The screenshot tests delete it and put a new one here, and
    // the lookups below then use the new one.
    SettingsPanel *panel;
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

    Panel()
    {
        // Reads now at every call, so changing now moves the app's time at once. Set before the
        // panel is built, so the panel never sees the real time.
        Clock::setSource([this] { return now; });
        window.resize(420, 900);
        panel = new SettingsPanel(f.p(), &window);
        panel->resize(360, 900);
        window.show();
        panel->refresh();
    }
    ~Panel() { Clock::setSource({}); }
    PrefTile *pref(const char *name) { return panel->prefRow(QLatin1String(name)); }
    ActionTile *action(const char *name) { return panel->actionRow(QLatin1String(name)); }
    // Null when no such dialog is in the window, which the tests use both ways: to wait until one
    // opens and until it is gone.
    SettingsPromptDialog *dialog(const char *name)
    {
        return window.findChild<SettingsPromptDialog *>(QLatin1String(name));
    }
    // The clock moves before each tap, so the first tap also lies gapMs after whatever came before
    // it. Ten taps at the default gap take one second of this clock.
    void tapAbout(int times, qint64 gapMs = 100)
    {
        for (int i = 0; i < times; ++i) {
            now = now.addMSecs(gapMs);
            panel->_onAboutTileTap();
        }
    }
    // Presses a dialog's button as the app's event loop sees it: deletions
    // posted on the way run before the calls queued after them.
    static void press(QPushButton *button)
    {
        button->click();
        // Deletions asked for with deleteLater normally wait until control is back in the event
        // loop. Naming the event type carries them out now, so code that goes on after the dialog
        // must do without it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Opens the password dialog and answers it; none: Cancel.
    void enterPassword(const std::optional<QString> &entry)
    {
        // Ten taps open the dialog and move the clock on by one second, which the test of wrong
        // entries counts on.
        tapAbout(10);
        SettingsPromptDialog *d = nullptr;
        // The assignment inside the wait keeps the pointer that was found; the wait ends when it
        // is not null.
        QTRY_VERIFY((d = dialog("developerPasswordDialog")));
        if (entry) {
            d->field()->setText(*entry);
            press(d->confirmButton());
        } else {
            press(d->cancelButton());
        }
        QTRY_VERIFY(!dialog("developerPasswordDialog"));
        // Runs what was queued behind the closing dialog, so the notice and the mode are settled
        // when this returns.
        QCoreApplication::processEvents();
    }
};

} // namespace

// Tests of the rows build a fresh Panel each, so settings and notices do not pass from one to the
// next; the texts made by static functions are checked without one. A tap only starts a flow: the
// dialog comes later and is waited for, and its answer leads to a notice or a changed setting,
// which is waited for in turn.
class TestSettingsAgentRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tenthQuickTapOpensThePasswordDialog()
    {
        Panel t;
        t.tapAbout(9);
        // Gives a dialog opened too early the chance to appear, or the check after this would
        // prove nothing.
        QCoreApplication::processEvents();
        QVERIFY(!t.dialog("developerPasswordDialog"));
        t.tapAbout(1);
        QTRY_VERIFY(t.dialog("developerPasswordDialog"));
        // Opening the dialog sets the count back, so the next series starts from nothing.
        QCOMPARE(t.panel->aboutTapCount(), 0);
        t.dialog("developerPasswordDialog")->cancelButton()->click();
        QTRY_VERIFY(!t.dialog("developerPasswordDialog"));

        // Exactly 2 s keeps the count; more starts it again.
        t.tapAbout(5, 2000);
        // The first of the five taps counts as 1 from the reset count, and the four gaps of
        // exactly 2000 ms each keep it going.
        QCOMPARE(t.panel->aboutTapCount(), 5);
        t.tapAbout(1, 2001);
        // A gap of 2001 ms drops the five; the late tap itself counts as the first of a new
        // series.
        QCOMPARE(t.panel->aboutTapCount(), 1);
    }

    void passwordEntries_data()
    {
        QTest::addColumn<QString>("setting");
        // An entry without a value stands for Cancel, which is not the same as OK on an empty
        // field. Both end without a notice.
        QTest::addColumn<std::optional<QString>>("entry");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("on");
        QTest::newRow("cancel") << "pw" << std::optional<QString>() << QString() << false;
        QTest::newRow("empty OK") << "pw" << std::optional<QString>(QString()) << QString() << false;
        // The entry is compared as typed: this row shows that blanks are not trimmed, the next
        // that case counts.
        QTest::newRow("leading blank") << "pw" << std::optional<QString>(" pw") << "Incorrect password." << false;
        QTest::newRow("other case") << "pw" << std::optional<QString>("PW") << "Incorrect password." << false;
        QTest::newRow("empty setting") << "" << std::optional<QString>("pw") << "Incorrect password." << false;
        QTest::newRow("right") << "pw" << std::optional<QString>("pw") << "Developer mode on. Raw errors will show in chat."
                               << true;
    }
    void passwordEntries()
    {
        QFETCH(QString, setting);
        QFETCH(std::optional<QString>, entry);
        Panel t;
        // Written after the panel is built, so the password has to be looked up when it is needed
        // and not kept from the start.
        t.f.prefs().setString(QStringLiteral("zarvo_developer_password"), setting);
        t.enterPassword(entry);
        QTEST(t.panel->lastNotice(), "notice");
        QTEST(t.f.p().developerMode(), "on");
        // The section follows the mode when the panel is refreshed; section 16 shows only in
        // developer mode.
        t.panel->refresh();
        QCOMPARE(!t.panel->section(16)->isHidden(), t.f.p().developerMode());
    }

    // Wrong entries make the next one wait (each tap series takes a second
    // of the test's clock); the store never holds the password in the clear.
    void wrongEntriesMakeTheUserWait()
    {
        Panel t;
        t.f.prefs().setString(QStringLiteral("zarvo_developer_password"), QStringLiteral("pw-4471"));
        // The clock stands at 1 s after this entry's taps and at 2 s after the next one's. The
        // second wrong entry then asks for two seconds, up to 4 s.
        t.enterPassword(QStringLiteral("x"));
        QCOMPARE(t.panel->lastNotice(), QStringLiteral("Incorrect password."));
        // The test wrote the password as plain text, so after the first entry the store must
        // already hold it in another form. Looking for the digits alone also catches a part of it
        // left readable.
        QVERIFY(!t.f.prefs().getString(QStringLiteral("zarvo_developer_password"))->contains(QStringLiteral("4471")));
        t.enterPassword(QStringLiteral("y"));
        QCOMPARE(t.panel->lastNotice(), QStringLiteral("Incorrect password."));
        // Two wrong: two seconds; one has passed.
        t.enterPassword(QStringLiteral("pw-4471"));
        // The taps bring the clock to 3 s, one short of the end of the wait. Even the right
        // password is refused until then.
        QCOMPARE(t.panel->lastNotice(), QStringLiteral("Too many wrong entries. Try again in 1 s."));
        QVERIFY(!t.f.p().developerMode());
        // Now at 4 s; the taps of the next entry make it 5 s, past the wait.
        t.now = t.now.addSecs(1);
        t.enterPassword(QStringLiteral("pw-4471"));
        QVERIFY(t.f.p().developerMode());
    }

    void enterConfirmsThePassword()
    {
        Panel t;
        t.f.prefs().setString(QStringLiteral("zarvo_developer_password"), QStringLiteral("pw"));
        t.tapAbout(10);
        QTRY_VERIFY(t.dialog("developerPasswordDialog"));
        QLineEdit *field = t.dialog("developerPasswordDialog")->field();
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        field->setText(QStringLiteral("pw"));
        // Return confirms here, unlike in the dialog for the agent's URL, where it must not save.
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(t.f.p().developerMode());
    }

    void barSwitchTurnsDeveloperModeOff()
    {
        Panel t;
        t.f.p().setDeveloperMode(true);
        // The mode was set without the panel, which shows it after a refresh.
        t.panel->refresh();
        QVERIFY(!t.panel->section(16)->isHidden());
        QVERIFY(t.panel->developerModeBar()->toggle()->isChecked());
        // Turning the mode off asks nothing and takes effect at once. The section then has to hide
        // without a refresh, hence the wait.
        t.panel->developerModeBar()->toggle()->click();
        QVERIFY(!t.f.p().developerMode());
        QTRY_VERIFY(t.panel->section(16)->isHidden());
    }

    void aboutShowsTheVersion()
    {
        // Set before the panel is built, because the tile is checked straight afterwards.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
        Panel t;
        QCOMPARE(t.panel->aboutTile()->versionText(), QStringLiteral("v1.2.3"));
        // The version belongs to the application and not to the panel, so this also keeps "1.2.3"
        // from reaching later tests.
        QCoreApplication::setApplicationVersion(QString());
        // Two Panels live side by side here. The later one takes over the clock and, being
        // destroyed first, also clears it.
        Panel none;
        QCOMPARE(none.panel->aboutTile()->versionText(), QString::fromUtf8("v…"));
    }

    void usageRow_data()
    {
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("cap");
        QTest::addColumn<bool>("awake");
        QTest::addColumn<QString>("text");
        QTest::newRow("awake") << 1.25 << 5.0 << true << "$1.25 / $5";
        // The suffix comes from the awake flag being false, not from the amount being zero.
        QTest::newRow("idle") << 0.0 << 5.0 << false << QString::fromUtf8("$0.00 / $5 · idle");
        // The used amount has two decimals and the cap none. Both lie on a half and go up: 0.005
        // to $0.01, and 4.5 to $5, where rounding half to even would give $4.
        QTest::newRow("rounded cap") << 0.005 << 4.5 << true << "$0.01 / $5";
    }
    void usageRow()
    {
        QFETCH(double, used);
        QFETCH(double, cap);
        QFETCH(bool, awake);
        QTEST(SettingsPanel::movraUsage(MovraStatus{awake, used, cap}), "text");
    }

    // Takes the always-on agent through its whole life: no URL, URL entered and agent on, off
    // again, a refused URL, and an empty save. The steps build on each other, as each starts from
    // the URL and state the one before left.
    void alwaysOnFlows()
    {
        // Declared before the Panel, so the server outlives the controller that talks to it and
        // the token source that points to it.
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        Panel t;
        // The same address goes into the issued token, so the user and the token belong together.
        t.f.p().setUserEmail(kEmail);
        MovraController &movra = t.f.p().movra();
        // Ten minutes between polls, so no timed poll falls into the test and the status seen
        // comes from the flow itself.
        movra.movraAgent().timings().pollMs = 600'000;
        DevServer *srv = &server.server();
        // The captured pointer lives in the lambda and not in the coroutine. It is read before
        // anything is awaited, so the coroutine does not need the lambda later on.
        movra.setTokenSource([srv]() -> QCoro::Task<std::optional<QString>> { co_return issueToken(*srv, kEmail); });
        QCOMPARE(t.pref("movra")->value(), QStringLiteral("Setup"));
        QVERIFY(t.pref("movraUsage")->isHidden());
        QCOMPARE(t.action("movraEndpoint")->subtitle(), QStringLiteral("Enter the 24h agent server URL"));

        // No URL: the URL dialog; Cancel ends it with no notice.
        t.pref("movra")->tap();
        QTRY_VERIFY(t.dialog("movraEndpointDialog"));
        t.dialog("movraEndpointDialog")->cancelButton()->click();
        QTRY_VERIFY(!t.dialog("movraEndpointDialog"));
        // Lets the cancelled flow run to its end, so that a notice it might give would be seen
        // below.
        QCoreApplication::processEvents();
        QVERIFY(t.panel->lastNotice().isEmpty());
        QVERIFY(!movra.isMovraConfigured());

        // Save goes straight on to the activation.
        t.pref("movra")->tap();
        QTRY_VERIFY(t.dialog("movraEndpointDialog"));
        // The URL gets a blank on both sides and two slashes at the end; what is stored must end
        // in plain "/movra".
        t.dialog("movraEndpointDialog")->field()->setText(QStringLiteral(" ") + server.baseUrl().toString()
                                                          + QStringLiteral("/movra// "));
        t.dialog("movraEndpointDialog")->confirmButton()->click();
        QTRY_COMPARE(t.panel->lastNotice(), QString::fromUtf8("Always-on enabled — the 24h agent is now active."));
        QCOMPARE(movra.movraEndpoint(), std::optional<QString>(server.baseUrl().toString() + QStringLiteral("/movra")));
        // The status may arrive after the notice. It has to be there before the refresh, which
        // fills the usage row from it.
        QTRY_VERIFY(movra.movraStatus());
        t.panel->refresh();
        QCOMPARE(t.pref("movra")->value(), QStringLiteral("On"));
        QVERIFY(!t.pref("movraUsage")->isHidden());
        // There is no "· idle" at the end, so the status reports the agent as awake.
        QCOMPARE(t.pref("movraUsage")->value(), QStringLiteral("$0.00 / $5"));
        QCOMPARE(t.action("movraEndpoint")->subtitle(), *movra.movraEndpoint());

        // While the agent is on, a tap turns it off without a dialog.
        t.pref("movra")->tap();
        QTRY_COMPARE(t.panel->lastNotice(), QStringLiteral("Always-on disabled."));
        t.panel->refresh();
        // "Off" and not "Setup", because the URL is kept when the agent is turned off.
        QCOMPARE(t.pref("movra")->value(), QStringLiteral("Off"));
        QVERIFY(t.pref("movraUsage")->isHidden());

        // Plain http off this machine is refused when saved, with the reason;
        // the URL before it stays.
        const std::optional<QString> saved = movra.movraEndpoint();
        t.action("movraEndpoint")->tap();
        QTRY_VERIFY(t.dialog("movraEndpointDialog"));
        t.dialog("movraEndpointDialog")->field()->setText(QStringLiteral("http://c.example"));
        t.dialog("movraEndpointDialog")->confirmButton()->click();
        QTRY_COMPARE(t.panel->lastNotice(), QStringLiteral("The coordinator URL must use https://. It was not saved."));
        QCOMPARE(movra.movraEndpoint(), saved);
        // The setter refuses the URL by itself too, so the rule does not hang on the dialog.
        QCOMPARE(QCoro::waitFor(movra.setMovraEndpoint(QStringLiteral("http://c.example"))), false);
        QCOMPARE(movra.movraEndpoint(), saved);

        // An empty Save keeps the URL.
        t.action("movraEndpoint")->tap();
        QTRY_VERIFY(t.dialog("movraEndpointDialog"));
        // The dialog opens with the stored URL, so a small change needs no retyping.
        QCOMPARE(t.dialog("movraEndpointDialog")->field()->text(), *saved);
        // Enter does not save.
        QTest::keyClick(t.dialog("movraEndpointDialog")->field(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(t.dialog("movraEndpointDialog") && t.dialog("movraEndpointDialog")->isVisible());
        // Blanks alone count as an empty entry.
        t.dialog("movraEndpointDialog")->field()->setText(QStringLiteral("   "));
        t.dialog("movraEndpointDialog")->confirmButton()->click();
        QTRY_VERIFY(!t.dialog("movraEndpointDialog"));
        QCOMPARE(movra.movraEndpoint(), saved);
    }

    // Turning the Chrome logins on needs a yes in a dialog, turning them off does not. The test
    // goes through Cancel, consent and off in that order, since the last step needs the setting to
    // be on.
    void chromeLoginsNeedConsent()
    {
        Panel t;
        t.pref("chromeLogins")->tap();
        QTRY_VERIFY(t.dialog("chromeLoginConsent"));
        t.dialog("chromeLoginConsent")->cancelButton()->click();
        QTRY_VERIFY(!t.dialog("chromeLoginConsent"));
        QVERIFY(!SettingsRouting::useChromeLogin(t.f.p()));

        t.pref("chromeLogins")->tap();
        QTRY_VERIFY(t.dialog("chromeLoginConsent"));
        // Pressed through the helper, so the dialog is already deleted when the flow waiting for
        // its answer goes on.
        Panel::press(t.dialog("chromeLoginConsent")->confirmButton());
        QTRY_VERIFY(SettingsRouting::useChromeLogin(t.f.p()));
        t.panel->refresh();
        QCOMPARE(t.pref("chromeLogins")->value(), QStringLiteral("On"));

        // Off at once, no dialog.
        t.pref("chromeLogins")->tap();
        QTRY_VERIFY(!SettingsRouting::useChromeLogin(t.f.p()));
        QVERIFY(!t.dialog("chromeLoginConsent"));
        // None of the three steps gives a notice; the row's value is the only sign.
        QVERIFY(t.panel->lastNotice().isEmpty());
    }

    void openChromeNotices_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("notice");
        QTest::newRow("ok") << "ok" << "Opened Chrome for Zarvo. Computer Use will now use this window.";
        QTest::newRow("none") << "no-chrome" << "Couldn't find Chrome. Make sure Chrome is installed.";
        // What follows "error:" does not reach the user; the notice stays general.
        QTest::newRow("error") << "error:boom" << "Failed to open Chrome.";
    }
    void openChromeNotices()
    {
        QFETCH(QString, result);
        QTEST(SettingsPanel::openChromeNotice(result, false), "notice");
    }

    void noNoticeOnceThePanelHasClosed()
    {
        // No Chrome where the browser agent looks for it: the start fails.
        const QStringList paths = ChromeSession::chromePaths;
        // The list is static and shared by the whole program, so the guard puts it back even when
        // a failed check leaves the test early.
        ChromeSession::chromePaths = {QStringLiteral("/nonexistent/chrome")};
        const auto restore = qScopeGuard([&] { ChromeSession::chromePaths = paths; });
        Panel t;
        t.action("openChrome")->tap();
        QTRY_VERIFY(t.dialog("openChromeConsent"));
        // Hidden while the dialog is still open: the answer is taken, but its result has nowhere
        // to be shown.
        t.panel->hide();
        t.dialog("openChromeConsent")->confirmButton()->click();
        QTRY_VERIFY(!t.dialog("openChromeConsent"));
        QCoreApplication::processEvents();
        QVERIFY(t.panel->lastNotice().isEmpty());

        // The same steps with the panel showing do give the notice. This proves that the silence
        // before came from hiding the panel and not from a start that was never tried.
        t.panel->show();
        t.action("openChrome")->tap();
        QTRY_VERIFY(t.dialog("openChromeConsent"));
        t.dialog("openChromeConsent")->confirmButton()->click();
        QTRY_COMPARE(t.panel->lastNotice(), QStringLiteral("Couldn't find Chrome. Make sure Chrome is installed."));
    }

    void scanNowReportsTheCount()
    {
        Panel t;
        // Called directly; with nothing for the scan to find in a fresh fixture, the result is the
        // notice for no tasks.
        t.panel->_runAutoScanNow();
        QTRY_COMPARE(t.panel->lastNotice(), QStringLiteral("No new tasks found."));
        // The scan's "Scanning Mail/Notion…" gave way to its result: an
        // out-of-date notice never stays up beside the current one.
        QStringList shown;
        for (TransientNotice *n : t.window.findChildren<TransientNotice *>())
            shown << n->text();
        // Compared as a whole list, so a second notice left in the window fails the test whatever
        // it says.
        QCOMPARE(shown, QStringList{QStringLiteral("No new tasks found.")});
    }

    void savedFilesAndVaultOpenInDialogs()
    {
        Panel t;
        t.pref("savedFiles")->tap();
        SavedFilesDialog *files = nullptr;
        // The pointer is kept for the checks below; nothing has been saved in this fresh fixture,
        // so the panel must show its empty state.
        QTRY_VERIFY((files = t.window.findChild<SavedFilesDialog *>()));
        QVERIFY(files->panel()->showsEmptyState());
        files->findChild<QToolButton *>(QStringLiteral("closeButton"))->click();
        // The search finds hidden widgets too, so closing has to delete the dialog and not just
        // hide it.
        QTRY_VERIFY(!t.window.findChild<SavedFilesDialog *>());

        t.pref("vault")->tap();
        QTRY_VERIFY(t.window.findChild<CredentialsVaultDialog *>());
    }

    void screenshotSwitchDrivesTheWatcher()
    {
        Panel t;
        // The pointer is kept across the refresh, so the refresh has to update this tile and not
        // replace it.
        ClipboardWatchTile *tile = t.panel->clipboardWatchTile();
        QVERIFY(!tile->toggle()->isChecked());
        QCOMPARE(tile->subtitle(), QString::fromUtf8("Disabled — use the screenshot button manually"));
        tile->toggle()->click();
        // The switch reaches the controller a little later, hence the wait; the tile's new text is
        // read only after a refresh.
        QTRY_VERIFY(t.f.p().capture().clipboardWatchEnabled());
        t.panel->refresh();
        QVERIFY(tile->toggle()->isChecked());
        QCOMPARE(tile->subtitle(), QStringLiteral("Zarvo auto-creates tasks when you capture screen"));
        tile->toggle()->click();
        QTRY_VERIFY(!t.f.p().capture().clipboardWatchEnabled());
    }

    // The web origins allowed to use the loopback API: none at first; a
    // list with something that is not an origin changes nothing.
    void localApiOriginsRow()
    {
        Panel t;
        QCOMPARE(t.action("localApiOrigins")->subtitle(), QStringLiteral("None — only programs on this computer"));
        t.action("localApiOrigins")->tap();
        QTRY_VERIFY(t.dialog("localApiOriginsDialog"));
        // One good origin and one that is none. The whole list is refused, so the good one is not
        // stored either, and the notice names the entry at fault.
        t.dialog("localApiOriginsDialog")->field()->setText(QStringLiteral("http://localhost:3000, javascript:alert(1)"));
        t.dialog("localApiOriginsDialog")->confirmButton()->click();
        QTRY_COMPARE(t.panel->lastNotice(), QStringLiteral("Not an origin (http(s)://host[:port]): javascript:alert(1)"));
        QVERIFY(t.f.p().localServer().allowedOrigins().isEmpty());

        t.action("localApiOrigins")->tap();
        QTRY_VERIFY(t.dialog("localApiOriginsDialog"));
        // The list is cut at the commas, blanks are trimmed and the empty entry is dropped. Scheme
        // and host become lower case and the slash at the end goes. Port 443 is left out as the
        // default for https, while 3000 stays.
        t.dialog("localApiOriginsDialog")->field()->setText(QStringLiteral(" HTTP://LocalHost:3000/ ,, https://tool.example:443"));
        t.dialog("localApiOriginsDialog")->confirmButton()->click();
        const QStringList expected{QStringLiteral("http://localhost:3000"), QStringLiteral("https://tool.example")};
        QTRY_COMPARE(t.f.p().localServer().allowedOrigins(), expected);
        // The preferences hold the tidied list too, not the text as typed.
        QCOMPARE(t.f.prefs().getStringList(QLatin1String(LocalServerController::kAllowedOriginsKey)), std::optional<QStringList>(expected));
        t.panel->refresh();
        QCOMPARE(t.action("localApiOrigins")->subtitle(), QStringLiteral("http://localhost:3000, https://tool.example"));

        // An empty Save clears the list.
        t.action("localApiOrigins")->tap();
        QTRY_VERIFY(t.dialog("localApiOriginsDialog"));
        // The dialog shows the list joined with ", ", a form it can take back unchanged.
        QCOMPARE(t.dialog("localApiOriginsDialog")->field()->text(), expected.join(QStringLiteral(", ")));
        t.dialog("localApiOriginsDialog")->field()->clear();
        t.dialog("localApiOriginsDialog")->confirmButton()->click();
        QTRY_VERIFY(t.f.p().localServer().allowedOrigins().isEmpty());
    }

    // The origin row and its dialog at two window widths; only with ZARVO_SHOT_DIR set.
    void localApiOriginsScreenshots()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("ZARVO_SHOT_DIR not set");
        // Two widths, two themes and two languages make eight rounds of two pictures each: the
        // row, and the dialog over it.
        for (const int width : {600, 1440})
            for (const bool dark : {false, true})
                for (const AppLocale locale : {AppLocale::en, AppLocale::ko}) {
                    Panel t;
                    t.f.p().setLocale(locale);
                    if (dark != t.f.p().isDarkMode())
                        t.f.p().toggleDarkMode();
                    t.f.p().localServer().setAllowedOrigins({QStringLiteral("http://localhost:3000")});
                    t.window.resize(width, 900);
                    // The panel made by the constructor dates from before the language and theme
                    // were set, so a new one takes its place.
                    delete t.panel;
                    t.panel = new SettingsPanel(t.f.p(), &t.window);
                    // Both widths are above 480, so the panel is 480 wide each time and only the
                    // window around it differs.
                    t.panel->resize(std::min(width, 480), 900);
                    t.panel->show();
                    t.panel->refresh();
                    QTest::qWait(450); // the fade-in
                    QScrollArea *scroll = t.panel->scrollArea();
                    // Scrolls so that the row lies 300 pixels below the panel's top, as far as the
                    // scroll range allows. The row's place is measured while the new panel is
                    // still unscrolled.
                    scroll->verticalScrollBar()->setValue(t.action("localApiOrigins")->mapTo(t.panel, QPoint()).y() - 300);
                    QCoreApplication::processEvents();
                    const QString name = QStringLiteral("%1/origins_row_%2_%3_%4.png")
                                             .arg(dir)
                                             .arg(width)
                                             .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                  locale == AppLocale::ko ? QStringLiteral("ko") : QStringLiteral("en"));
                    QVERIFY(t.window.grab().save(name));
                    t.panel->_editLocalApiOrigins();
                    QTRY_VERIFY(t.dialog("localApiOriginsDialog"));
                    QCoreApplication::processEvents();
                    // replace() changes the string it is called on, so it works on a copy and name
                    // stays whole.
                    QVERIFY(t.window.grab().save(QString(name).replace(QStringLiteral(".png"), QStringLiteral("_dialog.png"))));
                    t.dialog("localApiOriginsDialog")->cancelButton()->click();
                    QTRY_VERIFY(!t.dialog("localApiOriginsDialog"));
                    // The theme flag is static and would carry over into the next round, which
                    // expects to start out light.
                    AppTheme::isDark = false;
                }
    }

    // Pictures of the new rows for a look by eye; only with ZARVO_SHOT_DIR set.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("ZARVO_SHOT_DIR not set");
        // Two themes, two languages and two widths make eight rounds. Each writes seven pictures:
        // the rows, the end of the list, the agent on, three dialogs and the saved files, 56 in
        // all.
        for (const bool dark : {false, true})
            for (const AppLocale locale : {AppLocale::en, AppLocale::ko})
                for (const int width : {360, 600}) {
                    Panel t;
                    t.f.p().setLocale(locale);
                    if (dark != t.f.p().isDarkMode())
                        t.f.p().toggleDarkMode();
                    t.f.p().setDeveloperMode(true);
                    // Waited for, so the URL is in place before the new panel reads the settings.
                    QCoro::waitFor(t.f.p().movra().setMovraEndpoint(QStringLiteral("https://movra-coordinator-abc123.a.run.app")));
                    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
                    t.window.resize(width + 40, 1000);
                    delete t.panel;
                    t.panel = new SettingsPanel(t.f.p(), &t.window);
                    t.panel->resize(width, 1000);
                    t.panel->show();
                    t.panel->refresh();
                    QTest::qWait(450); // the fade-in
                    QScrollArea *scroll = t.panel->scrollArea();
                    QWidget *from = t.panel->section(9);
                    // Leaves ten pixels above section 9, where the rows of interest begin.
                    scroll->verticalScrollBar()->setValue(from->y() - 10);
                    QCoreApplication::processEvents();
                    const QString name = QStringLiteral("%1/settings_rows_%2_%3_%4.png")
                                             .arg(dir, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                  locale == AppLocale::ko ? QStringLiteral("ko") : QStringLiteral("en"))
                                             .arg(width);
                    QVERIFY(t.panel->grab().save(name));
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                    QCoreApplication::processEvents();
                    QVERIFY(t.panel->grab().save(QString(name).replace(QStringLiteral(".png"), QStringLiteral("_end.png"))));
                    // The agent on, with its usage row.
                    SettingsSnapshot on = SettingsPanel::read(t.f.p());
                    // The snapshot is changed by hand and applied to the panel, so this picture
                    // needs no running agent and the stored settings stay as they are.
                    on.movraConfigured = on.movraEnabled = true;
                    // Not awake, with 1.25 of 5 used, so the row reads "$1.25 / $5 · idle".
                    on.movraStatus = MovraStatus{false, 1.25, 5};
                    t.panel->apply(on);
                    scroll->verticalScrollBar()->setValue(t.panel->section(10)->y() - 10);
                    QCoreApplication::processEvents();
                    QVERIFY(t.panel->grab().save(QString(name).replace(QStringLiteral(".png"), QStringLiteral("_on.png"))));
                    // The dialogs over the window.
                    const QList<std::pair<const char *, std::function<void()>>> dialogs = {
                        {"movraEndpointDialog", [&] { t.panel->_editMovraEndpoint(); }},
                        {"chromeLoginConsent", [&] { t.panel->_toggleChromeLogin(); }},
                        {"developerPasswordDialog", [&] { t.panel->_showDeveloperPasswordDialog(); }},
                    };
                    // Each dialog is opened, pictured, cancelled and waited away before the next,
                    // so a picture holds just one.
                    for (const auto &[dialogName, open] : dialogs) {
                        open();
                        QTRY_VERIFY(t.dialog(dialogName));
                        QCoreApplication::processEvents();
                        // The dialog's name goes into the file name, as in
                        // settings_rows_dark_ko_360_movraEndpointDialog.png.
                        QVERIFY(t.window.grab().save(
                            QString(name).replace(QStringLiteral(".png"), QStringLiteral("_%1.png").arg(QLatin1String(dialogName)))));
                        t.dialog(dialogName)->cancelButton()->click();
                        QTRY_VERIFY(!t.dialog(dialogName));
                    }
                    t.panel->_showSavedFiles();
                    QTRY_VERIFY(t.window.findChild<SavedFilesDialog *>());
                    QCoreApplication::processEvents();
                    QVERIFY(t.window.grab().save(QString(name).replace(QStringLiteral(".png"), QStringLiteral("_savedFiles.png"))));
                    // Closed without a wait, as nothing more is pictured in this round and the
                    // window takes down what is left.
                    t.window.findChild<SavedFilesDialog *>()->reject();
                    AppTheme::isDark = false;
                }
    }
};

QTEST_MAIN(TestSettingsAgentRows)
#include "test_settings_agent_rows.moc"
