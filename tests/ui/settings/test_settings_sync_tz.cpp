/*
 * Drives the settings panel's cloud sync tile, set-aside page list, calendar time zone picker and
 * usage guide as real widgets and compares the text they show. Tests that need a panel build their
 * own window and provider, so nothing carries over between them but the process-wide Clock source,
 * which the one test that replaces it puts back. A click goes through a tile or dialog into a
 * controller; the result is read from the controller at once, and from widgets that redraw later
 * through the QTRY macros. A setting changed directly on a controller reaches the rows after
 * refresh(). Slots ending in _data supply the rows for the test of the same name.
 */
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "workspace_fixture.h"

#include "providers/calendar/calendar_controller.h"
#include "providers/google/session_controller.h"
#include "providers/home/home_controller.h"
#include "providers/onboarding/onboarding_controller.h"
#include "services/google/google_calendar_service.h"
#include "providers/sync/page_set_aside.h"
#include "providers/sync/sync_controller.h"
#include "services/sync/cloud_sync_service.h"
#include "app/zarvo_home.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/transient_notice.h"
#include "widgets/settings/calendar_tz_picker.h"
#include "widgets/settings/cloud_sync_tile.h"
#include "widgets/settings/settings_panel.h"
#include "widgets/settings/settings_tiles.h"
#include "widgets/settings/usage_guide_dialog.h"
#include "utils/clock.h"

#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QTest>

namespace {

// Finishes without suspending, so whoever awaits it has the answer at once. The token is taken by
// value because the coroutine frame must own its copy: a reference could outlive the temporary it
// was bound to. std::nullopt means that there is no token to give.
QCoro::Task<std::optional<QString>> giveToken(std::optional<QString> token)
{
    co_return token;
}

// Member order matters here. Members are destroyed in reverse, so the window and the panel inside
// it go first, while the provider in the board fixture that the panel refers to still exists.
struct Panel
{
    BoardFixture f;
    QWidget window;
    // Owned by the window as its child; the fixture never deletes it.
    SettingsPanel *panel;

    Panel()
    {
        window.resize(420, 900);
        panel = new SettingsPanel(f.p(), &window);
        panel->resize(360, 900);
        window.show();
        // Fills the panel once at the start. Tests that later change a preference straight on a
        // controller call refresh() again before they read a row.
        panel->refresh();
    }
    ZarvoProvider &p() { return f.p(); }
    CloudSyncTile *cloud() { return panel->cloudSyncTile(); }
    // Collects the notices below the window whether or not they are visible, so an empty list says
    // more than that nothing can be seen: no notice object exists there at that moment.
    QStringList notices()
    {
        QStringList out;
        for (TransientNotice *n : window.findChildren<TransientNotice *>())
            out << n->text();
        return out;
    }
    // Looks for the dialog straight after the tap, with no waiting, so tap() has to create it
    // before returning and place it somewhere below the window. findChild() gives the first picker
    // it meets, or null when there is none.
    CalendarTzPickerDialog *openPicker()
    {
        panel->prefRow(QStringLiteral("calendarTz"))->tap();
        return window.findChild<CalendarTzPickerDialog *>();
    }
};

} // namespace

class TestSettingsSyncTz : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each unit is rounded down, and the rows stand on both sides of its limits of 60, 3600 and
    // 86400 seconds. 5 * 60 + 30 is 330 s, five and a half minutes, and reads "5m ago"; 23 * 3600
    // + 59 * 60 is 86340 s, one minute short of a day, and still reads "23h ago".
    void formatSyncTime_data()
    {
        QTest::addColumn<qint64>("ageSecs");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << qint64(59) << "just now";
        QTest::newRow("60 s") << qint64(60) << "1m ago";
        QTest::newRow("5 min") << qint64(5 * 60 + 30) << "5m ago";
        QTest::newRow("59 min 59 s") << qint64(59 * 60 + 59) << "59m ago";
        QTest::newRow("60 min") << qint64(3600) << "1h ago";
        QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << "23h ago";
        QTest::newRow("24 h") << qint64(24 * 3600) << "1d ago";
        // A negative age puts the stamp three hours after now, as happens when two devices' clocks
        // disagree. It must not turn into a negative count.
        QTest::newRow("future") << qint64(-3 * 3600) << "just now";
    }
    void formatSyncTime()
    {
        QFETCH(qint64, ageSecs);
        QFETCH(QString, text);
        // The reference time is passed in, so the result does not depend on when or in which time
        // zone the test runs.
        const QDateTime now(QDate(2026, 3, 8), QTime(12, 0), Qt::UTC);
        // For the 3600 s row this gives 2026-03-08T11:00:00.000Z, one hour before the fixed noon.
        const QString at = now.addSecs(-ageSecs).toString(Qt::ISODateWithMs);
        QCOMPARE(CloudSyncTile::_formatSyncTime(at, now), text);
        // The zone of the text counts, not the reader's.
        QCOMPARE(CloudSyncTile::_formatSyncTime(now.addSecs(-ageSecs).toOffsetFromUtc(9 * 3600).toString(Qt::ISODate), now),
                 text);
    }

    // Three ways for a stamp to fail: no text, text that is no date, and text shaped like a stamp
    // whose month 13 and day 40 do not exist. They must read "unknown" and not pass for a recent
    // sync.
    void formatSyncTimeUnreadable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("words") << QStringLiteral("yesterday");
        QTest::newRow("no day") << QStringLiteral("2026-13-40T00:00:00Z");
    }
    void formatSyncTimeUnreadable()
    {
        QFETCH(QString, text);
        QCOMPARE(CloudSyncTile::_formatSyncTime(text, QDateTime(QDate(2026, 3, 8), QTime(12, 0), Qt::UTC)),
                 QStringLiteral("unknown"));
    }

    // Nobody signs in on the fresh fixture, so this is how the tile looks before any sync: the
    // button offers to connect and the badge is hidden.
    void cloudTileSignedOut()
    {
        Panel t;
        QCOMPARE(t.cloud()->title(), QStringLiteral("Cloud Sync"));
        QCOMPARE(t.cloud()->subtitle(), QStringLiteral("Sign in with Google to enable"));
        QCOMPARE(t.cloud()->button()->text(), QStringLiteral("Connect"));
        QVERIFY(!t.cloud()->badgeShown());
    }

    // Mixes two sources on purpose. States handed to apply() show looks that a real sync passes
    // through too quickly to catch, and a real sync against the server shows that the tile follows
    // the controller by itself.
    void cloudTileFollowsTheSync()
    {
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        Panel t;
        SyncController &sync = t.p().sync();
        // The address and both token callbacks have to be in place before _initCloudSync(), which
        // starts talking to the server.
        sync.cloudSync().setBaseUrl(server.baseUrl());
        const QString token = issueToken(server.server(), QStringLiteral("kim@example.com"));
        sync.setAccessTokenProvider([token] { return giveToken(token); });
        // The renewer has nothing to give, so the sync must get through on the issued token alone.
        sync.setAccessTokenRenewer([] { return giveToken(std::nullopt); });

        // Started, before the first version report.
        CloudSyncTileState s{true, false, std::nullopt, false};
        // The state has no sync time at all, which the tile words as "Syncing...". A time that is
        // present but empty is a different case, see cloudTileShowsUnknownForAnEmptyTime().
        t.cloud()->apply(s);
        QCOMPARE(t.cloud()->title(), QStringLiteral("Cloud Sync Active"));
        QCOMPARE(t.cloud()->subtitle(), QStringLiteral("Syncing..."));
        QVERIFY(t.cloud()->badgeShown());

        // Waits for the start-up coroutine only. The time of the first sync may be recorded after
        // it has returned, so the next line keeps polling.
        QCoro::waitFor(sync._initCloudSync());
        QTRY_VERIFY(sync.lastCloudSyncAt().has_value());
        // The window hears of the sync through the throttled notification,
        // once the pull's ring has ended as well.
        QTRY_COMPARE(t.cloud()->subtitle(), QStringLiteral("Last sync: just now"));
        QTRY_COMPARE(t.cloud()->button()->text(), QStringLiteral("Sync"));
        QTRY_VERIFY(!t.cloud()->spinnerShown());

        // A sync runs: the ring, and a tap starts no second one.
        QTRY_VERIFY(sync.isIdle());
        // Takes the provider's real state and changes one field, so the tile differs from the idle
        // look in nothing but the running refresh.
        s = CloudSyncTile::read(t.p());
        s.refreshing = true;
        t.cloud()->apply(s);
        QVERIFY(t.cloud()->spinnerShown());
        // The refresh exists only in the state given to the tile; the controller is idle.
        // isRefreshingCloud() staying false therefore shows that the tile itself dropped the
        // click.
        t.cloud()->button()->click();
        QVERIFY(!sync.isRefreshingCloud());

        s.refreshing = false;
        t.cloud()->apply(s);
        t.cloud()->button()->click();
        // Checked without waiting: the click must have started the refresh by the time it returns.
        // The wait after it lets the sync end before the server and the panel are destroyed.
        QVERIFY(sync.isRefreshingCloud());
        QTRY_VERIFY(!sync.isRefreshingCloud());
    }

    // Pages a pull set aside are listed under the sync tile, newest first,
    // each with the day it is kept until and Restore, which puts it back on
    // the page list; the list goes with the last one.
    void setAsidePagesAreRestoredFromTheSyncTile_data()
    {
        // The test reads the list by position, texts[0] to texts[3], so both rows must keep the
        // order given beside the column.
        QTest::addColumn<AppLocale>("locale");
        QTest::addColumn<QStringList>("texts"); // heading, untitled, kept until, the notice
        QTest::newRow("english") << AppLocale::en
                                 << QStringList{QStringLiteral("Pages set aside (2)"), QStringLiteral("Untitled page"),
                                                QStringLiteral("Kept until Jan 2"),
                                                QStringLiteral("\"Trip plans\" is back on the page list.")};
        QTest::newRow("korean") << AppLocale::ko
                                << QStringList{QStringLiteral("보관된 페이지 (2)"), QStringLiteral("제목 없는 페이지"),
                                               QStringLiteral("1월 2일까지 보관"),
                                               QStringLiteral("\"Trip plans\" 페이지를 목록에 되돌렸습니다.")};
    }

    void setAsidePagesAreRestoredFromTheSyncTile()
    {
        QFETCH(AppLocale, locale);
        QFETCH(QStringList, texts);
        // 30 days after 3 December is 2 January, the day named in the expected texts. The span
        // crosses the end of a year, so a slip in the month or year would show.
        const QDateTime at(QDate(2026, 12, 3), QTime(9, 0));
        Clock::setSource([at] { return at; });
        // A failing QVERIFY or QCOMPARE returns from the function at once. The guard still puts
        // the clock back, so the tests that follow do not run in December 2026.
        auto resetClock = qScopeGuard([] { Clock::setSource({}); });
        WorkspaceFixture f({QStringLiteral("keep")});
        f.p().setLocale(locale);
        {
            // Writes the pages through a second PageSetAside on the same preferences, as an
            // earlier run would have left them. It is gone before the controller reads the store,
            // and load() names the account before anything is added.
            PageSetAside aside([&]() -> PreferenceStore & { return f.prefs(); });
            aside.load(WorkspaceFixture::kEmail);
            MemoPage trip;
            trip.id = QStringLiteral("7");
            trip.title = QStringLiteral("Trip plans");
            trip.text = QStringLiteral("passport");
            MemoPage untitled;
            untitled.id = QStringLiteral("8");
            untitled.title = QString();
            untitled.text = QStringLiteral("scribbles");
            // Both pages go in with one call and at the same clock time, and the one later in the
            // list counts as the newer. The untitled page thus gets the first Restore button and
            // the trip the second.
            aside.add({trip, untitled});
        }
        // The controller has not seen the pages written behind its back; this makes it read them
        // from the preferences.
        f.p().sync()._loadSyncBookkeeping();
        QCOMPARE(f.p().sync().setAsidePages().size(), 2);

        QWidget window;
        window.resize(420, 900);
        auto *panel = new SettingsPanel(f.p(), &window);
        panel->resize(360, 900);
        window.show();
        panel->refresh();
        CloudSyncTile *tile = panel->cloudSyncTile();
        QVERIFY(tile->setAsideShown());
        QCOMPARE(tile->restoreButtons().size(), 2);
        // Gathers the text of the labels that would be visible if the tile were. The two passes
        // mix up the screen order, so the checks ask only whether a text is present.
        QStringList shown;
        for (const QLabel *label : tile->findChildren<QLabel *>())
            if (label->isVisibleTo(tile))
                shown << label->text();
        // ElidedLabel has no meta-object of its own to find it by.
        for (const QWidget *widget : tile->findChildren<QWidget *>())
            if (const auto *label = dynamic_cast<const ElidedLabel *>(widget); label && label->isVisibleTo(tile))
                shown << label->text();
        QVERIFY2(shown.contains(texts[0]), qPrintable(shown.join(QLatin1Char('|'))));
        QVERIFY2(shown.contains(texts[1]), qPrintable(shown.join(QLatin1Char('|'))));
        QVERIFY2(shown.contains(texts[2]), qPrintable(shown.join(QLatin1Char('|'))));

        // Newest first: the untitled page, then the trip.
        tile->restoreButtons().at(1)->click();
        // The page is back in the memo list as soon as the click returns, with its old id and its
        // text, not as a new page with the same title.
        QVERIFY(std::any_of(f.memo().pages().cbegin(), f.memo().pages().cend(), [](const MemoPage &p) {
            return p.id == QLatin1String("7") && p.text == QLatin1String("passport");
        }));
        QCOMPARE(f.p().sync().setAsidePages().size(), 1);
        // The controller's list shrinks at once but the tile redraws later, hence the wait. The
        // buttons are asked for again after each restore because the earlier ones may be gone.
        QTRY_COMPARE(tile->restoreButtons().size(), 1);
        const auto notices = [&window] {
            QStringList out;
            for (TransientNotice *n : window.findChildren<TransientNotice *>())
                out << n->text();
            return out;
        };
        QVERIFY2(notices().contains(texts[3]), qPrintable(notices().join(QLatin1Char('|'))));

        tile->restoreButtons().at(0)->click();
        QTRY_VERIFY(!tile->setAsideShown());
        // One page from the fixture plus the two restored ones.
        QCOMPARE(f.memo().pages().size(), 3);
        QVERIFY(f.p().sync().setAsidePages().isEmpty());
    }

    // The home's notice about pages set aside names the place they are
    // restored from as Settings names it; a notice about pages sent up again
    // has nothing to restore.
    void setAsideNoticeSaysWhereToRestore_data()
    {
        QTest::addColumn<AppLocale>("locale");
        QTest::newRow("english") << AppLocale::en;
        QTest::newRow("korean") << AppLocale::ko;
    }

    // The section name comes from the same translation entry as the panel's heading, so renaming
    // the heading in one place makes this fail. Case is ignored because the heading is in capitals
    // and a sentence need not be.
    void setAsideNoticeSaysWhereToRestore()
    {
        QFETCH(AppLocale, locale);
        const S s{locale};
        const QString section = s.tx("SettingsPanel", "CLOUD SYNC");
        const QString setAside = ZarvoHome::setAsideNoticeText(true, 3, s);
        QVERIFY2(setAside.contains(section, Qt::CaseInsensitive), qPrintable(setAside));
        QVERIFY2(setAside.contains(QString::number(PageSetAside::kKeepDays)), qPrintable(setAside));
        // The first argument picks the wording: true for pages set aside, false for pages sent up
        // again. The count stays at 3, so the wording is all that differs.
        const QString sentUp = ZarvoHome::setAsideNoticeText(false, 3, s);
        QVERIFY2(!sentUp.contains(section, Qt::CaseInsensitive), qPrintable(sentUp));
    }

    // The optional holds a string, but an empty one. That is a sync whose time cannot be read, not
    // a sync that has not happened yet.
    void cloudTileShowsUnknownForAnEmptyTime()
    {
        Panel t;
        t.cloud()->apply({true, false, QString(), false});
        QCOMPARE(t.cloud()->subtitle(), QStringLiteral("Last sync: unknown"));
    }

    // Samples the ends and a few rows between instead of listing all of them. Index 13 is the last
    // of the 14 rows, and positions are the same in both languages.
    void timeZoneRowsInOrder_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::newRow("en first") << false << 0 << QStringLiteral("Auto — system time zone");
        QTest::newRow("en seoul") << false << 1 << QStringLiteral("🇰🇷 South Korea (UTC+9)");
        QTest::newRow("en paris") << false << 8 << QStringLiteral("🇫🇷 France/Germany (UTC+1/+2)");
        QTest::newRow("en last") << false << 13 << QStringLiteral("UTC (UTC+0)");
        QTest::newRow("ko first") << true << 0 << QStringLiteral("자동 — 시스템 시간대");
        QTest::newRow("ko sydney") << true << 12 << QStringLiteral("🇦🇺 호주 시드니 (UTC+10/+11)");
    }
    void timeZoneRowsInOrder()
    {
        QFETCH(bool, korean);
        QFETCH(int, index);
        QFETCH(QString, label);
        Panel t;
        // The language is set before the picker opens, since its title and rows are compared in
        // that language.
        if (korean)
            t.p().setLocale(AppLocale::ko);
        CalendarTzPickerDialog *d = t.openPicker();
        QVERIFY(d);
        QCOMPARE(d->rows().size(), 14);
        QCOMPARE(d->rows()[index]->text(), label);
        QCOMPARE(d->windowTitle(), korean ? QStringLiteral("캘린더 시간대") : QStringLiteral("Calendar time zone"));
        // "auto" is the default, and the only row selected.
        int checked = 0;
        // Counting the checked rows rules out a second selection, which looking at row 0 alone
        // would miss.
        for (QRadioButton *r : d->rows())
            checked += r->isChecked() ? 1 : 0;
        QCOMPARE(checked, 1);
        QVERIFY(d->rows()[0]->isChecked());
        QCOMPARE(t.panel->prefRow(QStringLiteral("calendarTz"))->value(), calendarTzLabel(QStringLiteral("auto"), korean));
    }

    void choosingTheCurrentZoneDoesNothing()
    {
        Panel t;
        QCoro::waitFor(t.p().calendar().setCalendarTimeZone(QStringLiteral("Asia/Seoul")));
        t.panel->refresh();
        QCOMPARE(t.panel->prefRow(QStringLiteral("calendarTz"))->value(), QStringLiteral("🇰🇷 South Korea (UTC+9)"));
        CalendarTzPickerDialog *d = t.openPicker();
        QVERIFY(d);
        QVERIFY(d->row(QStringLiteral("Asia/Seoul"))->isChecked());
        // A radio button that is already checked emits clicked() but not toggled(), so a picker
        // that listened to toggled() alone would stay open here.
        d->row(QStringLiteral("Asia/Seoul"))->click();
        // The dialog goes away through the event loop. Waiting until it is gone also makes sure
        // that the next openPicker() finds the new dialog and not the old one.
        QTRY_VERIFY(!t.window.findChild<CalendarTzPickerDialog *>());
        QCOMPARE(t.p().calendar().calendarTimeZone(), QStringLiteral("Asia/Seoul"));
        QVERIFY(t.notices().isEmpty());

        // "Close" chooses nothing.
        d = t.openPicker();
        QVERIFY(d);
        d->findChild<QPushButton *>(QStringLiteral("tzClose"))->click();
        QTRY_VERIFY(!t.window.findChild<CalendarTzPickerDialog *>());
        QCOMPARE(t.p().calendar().calendarTimeZone(), QStringLiteral("Asia/Seoul"));
        QVERIFY(t.notices().isEmpty());
    }

    // The stored id is not among the picker's rows, although one row's label mentions Germany. The
    // panel then shows the id as it stands, even in Korean, and no radio button is checked.
    void unknownStoredZoneShowsRawAndAutoIsStored()
    {
        Panel t;
        t.p().setLocale(AppLocale::ko);
        QCoro::waitFor(t.p().calendar().setCalendarTimeZone(QStringLiteral("Europe/Berlin")));
        t.panel->refresh();
        QCOMPARE(t.panel->prefRow(QStringLiteral("calendarTz"))->value(), QStringLiteral("Europe/Berlin"));
        CalendarTzPickerDialog *d = t.openPicker();
        QVERIFY(d);
        for (QRadioButton *r : d->rows())
            QVERIFY(!r->isChecked());
        d->row(QStringLiteral("auto"))->click();
        QCOMPARE(t.p().calendar().calendarTimeZone(), QStringLiteral("auto"));
        // Choosing the automatic zone stores the word "auto" instead of removing the entry, and
        // the calendar service must drop its manual zone as well.
        QCOMPARE(t.f.prefs().getString(QStringLiteral("zarvo_calendar_tz")), std::optional<QString>(QStringLiteral("auto")));
        QVERIFY(!t.p().session().googleCalendar().timeZone().manualTimeZone());
        // Comparing the whole list, not just looking for the text, also proves that the notice
        // came once.
        QCOMPARE(t.notices(), QStringList{QStringLiteral("캘린더 시간대를 변경했어요. 이후 저장되는 일정부터 적용됩니다.")});
        t.panel->refresh();
        QCOMPARE(t.panel->prefRow(QStringLiteral("calendarTz"))->value(), QStringLiteral("자동 — 시스템 시간대"));
    }

    // The choice is saved in each case; what changes is whether the panel is in view to carry the
    // notice.
    void noNoticeOnceThePanelIsGone()
    {
        Panel t;
        CalendarTzPickerDialog *d = t.openPicker();
        QVERIFY(d);
        t.panel->hide();
        d->row(QStringLiteral("UTC"))->click();
        QCOMPARE(t.p().calendar().calendarTimeZone(), QStringLiteral("UTC"));
        QVERIFY(t.notices().isEmpty());

        // The wide sheet closes by sliding out of the window, still "visible".
        t.panel->show();
        // The panel now starts at x = 420, just past the right edge of the window. isVisible()
        // still answers true there, so the position has to be considered too.
        t.panel->move(t.window.width(), 0);
        d = t.openPicker();
        d->row(QStringLiteral("Asia/Dubai"))->click();
        QCOMPARE(t.p().calendar().calendarTimeZone(), QStringLiteral("Asia/Dubai"));
        QVERIFY(t.notices().isEmpty());

        // Back in view, the same action gives exactly one notice, which shows that the silence
        // before came from the panel's place and not from the picker.
        t.panel->move(0, 0);
        d = t.openPicker();
        d->row(QStringLiteral("Asia/Tokyo"))->click();
        QCOMPARE(t.notices(), QStringList{QStringLiteral("Calendar time zone updated. Applies to events saved from now on.")});
    }

    // The PREFERENCES row opens the three-step guide; the PROACTIVE
    // ASSISTANT row replays the interactive one. Both stand, each told by
    // its own subtitle, and the dialog carries every text in the language.
    void usageGuideRowAndDialog_data()
    {
        // The two-item lists hold a title and then its subtitle; titles and bodies hold the three
        // steps in the order shown.
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QStringList>("replay");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("bodies");
        QTest::addColumn<QString>("gotIt");
        QTest::newRow("en") << false
                            << QStringList{QStringLiteral("View User Guide"), QStringLiteral("Reopen the 3-step getting started guide")}
                            << QStringList{QStringLiteral("Replay guide"), QStringLiteral("Show the interactive guide from the start")}
                            << QStringList{QStringLiteral("Zarvo User Guide"), QStringLiteral("The quick flow shown on first start.")}
                            << QStringList{QStringLiteral("Write notes freely"),
                                           QStringLiteral("AI organizes tasks automatically"),
                                           QStringLiteral("Ask the AI chat to do more")}
                            << QStringList{QStringLiteral("Use the memo editor for tasks, schedules, and ideas. Natural sentences are enough."),
                                           QStringLiteral("Zarvo extracts tasks, priorities, and deadlines into the task box."),
                                           QStringLiteral("Use the bottom chat bar for schedule edits, task changes, web search, and agent work.")}
                            << QStringLiteral("Got it");
        QTest::newRow("ko") << true
                            << QStringList{QStringLiteral("사용법 가이드 다시보기"), QStringLiteral("처음 사용자용 3단계 안내를 다시 엽니다")}
                            << QStringList{QStringLiteral("사용법 다시 보기"), QStringLiteral("인터랙티브 사용 가이드를 처음부터 다시 봅니다")}
                            << QStringList{QStringLiteral("Zarvo 사용법 가이드"), QStringLiteral("처음 시작할 때 보던 핵심 흐름입니다.")}
                            << QStringList{QStringLiteral("메모를 자유롭게 작성하세요"),
                                           QStringLiteral("AI가 자동으로 할 일을 정리합니다"),
                                           QStringLiteral("AI 채팅으로 더 많은 작업을 시키세요")}
                            << QStringList{QStringLiteral("왼쪽 메모 에디터에 할 일, 일정, 아이디어를 자연스럽게 적으면 됩니다. 형식은 맞추지 않아도 돼요."),
                                           QStringLiteral("Zarvo가 메모를 분석해 태스크, 우선순위, 마감일을 뽑아 오른쪽 할일 박스에 정리합니다."),
                                           QStringLiteral("하단 채팅바에서 일정 추가, 태스크 수정, 웹 검색, 에이전트 작업을 대화로 요청할 수 있습니다.")}
                            << QStringLiteral("확인");
    }
    void usageGuideRowAndDialog()
    {
        QFETCH(bool, korean);
        QFETCH(QStringList, row);
        QFETCH(QStringList, replay);
        QFETCH(QStringList, header);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, bodies);
        QFETCH(QString, gotIt);
        Panel t;
        if (korean)
            t.p().setLocale(AppLocale::ko);
        t.panel->refresh();
        ActionTile *guide = t.panel->actionRow(QStringLiteral("userGuide"));
        QVERIFY(guide);
        QVERIFY(guide->isVisibleTo(t.panel));
        QCOMPARE((QStringList{guide->title(), guide->subtitle()}), row);
        ActionTile *replayRow = t.panel->actionRow(QStringLiteral("replayGuide"));
        QVERIFY(replayRow);
        QCOMPARE((QStringList{replayRow->title(), replayRow->subtitle()}), replay);

        // Marks the settings as open beforehand, so that the check after the click can tell
        // whether the tile closed them.
        t.p().home().setShowSettings(true);
        // Sends a real press and release, so the tile's own mouse handling is tested along with
        // what it opens.
        QTest::mouseClick(guide, Qt::LeftButton);
        auto *d = t.window.findChild<UsageGuideDialog *>();
        QVERIFY(d);
        QVERIFY(d->isVisible());
        // The three-step card opens over the panel, which stays; the
        // interactive guide does not start.
        QVERIFY(t.p().home().showSettings());
        QVERIFY(!OnboardingController::of(t.p()).onboardingActive());
        QCOMPARE((QStringList{d->windowTitle(), d->subtitleText()}), header);
        QCOMPARE(d->stepTitles(), titles);
        QCOMPARE(d->stepBodies(), bodies);
        QCOMPARE(d->gotItButton()->text(), gotIt);
        // With ZARVO_SHOT_DIR set, the dialog over the panel is written there.
        const QString shots = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (!shots.isEmpty())
            QVERIFY(t.window.grab().save(QDir(shots).filePath(QStringLiteral("usage_guide_%1.png").arg(korean ? "ko" : "en"))));
        d->gotItButton()->click();
        QTRY_VERIFY(!t.window.findChild<UsageGuideDialog *>());
    }
};

// Supplies main() with a QApplication. The .moc include has to follow because the Q_OBJECT class
// is defined in a .cpp file, where moc's output is not compiled on its own.
QTEST_MAIN(TestSettingsSyncTz)
#include "test_settings_sync_tz.moc"
