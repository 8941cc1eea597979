/*
 * Exercises the settings panel from the outside: tests click its rows, then compare the shown
 * texts, visibility and dialogs with the state held by the providers. State reaches the panel in
 * two ways: a test changes a provider and calls refresh(), or it takes a snapshot with read(),
 * alters fields and hands it to apply() to show a state directly. Dialog tests build the dialog
 * themselves on a host widget and drive it there. The theme flag and the notification service
 * outlive a single test, so tests that change them put them back. Clicks that start asynchronous
 * work are followed by the QTRY macros, which keep the event loop running until the result
 * arrives.
 */
#include "workspace_fixture.h"
#include "../home/shown_texts.h"

#include "models/chat_tab.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/home/home_controller.h"
#include "providers/onboarding/onboarding_controller.h"
#include "providers/google/session_controller.h"
#include "providers/settings/settings_routing.h"
#include "services/google/google_calendar_service.h"
#include "theme/app_theme.h"
#include "widgets/common/barrier_dialog.h"
#include "widgets/onboarding/onboarding_overlay.h"
#include "widgets/settings/account_cards.h"
#include "widgets/settings/calendar_tz_picker.h"
#include "widgets/settings/notion_tile.h"
#include "widgets/settings/saved_files_dialog.h"
#include "widgets/settings/settings_panel.h"
#include "widgets/settings/settings_tiles.h"
#include "widgets/settings/sign_in_guide_dialog.h"
#include "widgets/settings/slack_tile.h"
#include "widgets/settings/task_sharing_dialog.h"
#include "widgets/settings/usage_guide_dialog.h"
#include "recording_notifier.h"
#include "services/calendar/notification_service.h"

#include <QDir>
#include <qcoro/qcorotask.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace {

// Gives n events on consecutive days from 7 March 2026, with titles counted from 1 and ids from 0.
// events(12) therefore runs from "Event 1" on 7 March to "Event 12" on 18 March.
QList<GoogleEvent> events(int n)
{
    QList<GoogleEvent> out;
    for (int i = 0; i < n; ++i) {
        GoogleEvent e;
        e.title = QStringLiteral("Event %1").arg(i + 1);
        // The day is 7 + i without a carry into April, so dates are valid up to n = 25, whose last
        // event falls on 31 March. A larger n would yield invalid QDates.
        e.date = QDateTime(QDate(2026, 3, 7 + i), QTime(10, 0));
        e.googleEventId = QString::number(i);
        out.append(e);
    }
    return out;
}

// Member order matters here. The fixture is declared before the window, so the window is destroyed
// first and takes its child panel with it while the providers still exist. The panel pointer is
// owned by the window and must not be deleted by a test.
struct Panel
{
    BoardFixture f;
    QWidget window;
    SettingsPanel *panel;

    explicit Panel(bool signedIn = true)
    {
        // Sign-in comes before the panel is built, so the panel's first reading already sees the
        // session. Passing false leaves the fixture signed out.
        if (signedIn)
            f.p().session().googleCalendar().signInWithTokenForTests(QStringLiteral("tok"),
                                                                     QStringLiteral("kim@example.com"));
        window.resize(420, 900);
        panel = new SettingsPanel(f.p(), &window);
        panel->resize(360, 900);
        window.show();
        panel->refresh();
    }
    ZarvoProvider &p() { return f.p(); }
    // Tests dereference the result without a check, so the name has to be the key of an existing
    // row. The same holds for action() below.
    PrefTile *pref(const char *name) { return panel->prefRow(QLatin1String(name)); }
    ActionTile *action(const char *name) { return panel->actionRow(QLatin1String(name)); }
    // Reads the providers, not the panel, so fields that a test altered and passed to apply() do
    // not come back in a later snapshot. The result is a value to change freely before applying
    // it.
    SettingsSnapshot snapshot() { return SettingsPanel::read(f.p()); }
};

} // namespace

// Each private slot is a test run by Qt Test. A slot ending in _data supplies the rows for the
// slot of the same name, which then runs once per row and picks its values up with QFETCH.
class TestSettingsPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test and after each data row. The flag is static, so without
    // the reset a dark row would carry its theme into whatever runs next.
    void cleanup() { AppTheme::isDark = false; }

    // The full list of sections needs three things at once: a signed-in session, at least one
    // event and developer mode. Section 4 is the event list and section 16 the one that developer
    // mode adds.
    void sectionsInOrderAndAtMostEightEvents()
    {
        Panel t;
        t.p().calendar().setGoogleEventsForTests(events(12));
        t.p().setDeveloperMode(true);
        t.panel->refresh();
        const QList<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        QCOMPARE(t.panel->visibleSections(), all);
        int shown = 0;
        // isHidden() looks at the row's own flag, so the count does not depend on whether its
        // parents are on screen.
        for (EventRow *row : t.panel->eventRows())
            shown += row->isHidden() ? 0 : 1;
        QCOMPARE(shown, 8);
        QCOMPARE(t.panel->eventRows().first()->date(), QStringLiteral("3/7"));
        QCOMPARE(t.panel->eventRows().first()->title(), QStringLiteral("Event 1"));
        QCOMPARE(t.panel->eventRows().last()->title(), QStringLiteral("Event 8"));
        // The tile counts what was synced, 12, and not the 8 rows that the panel lists.
        QCOMPARE(t.panel->googleCalendarTile()->status(), QStringLiteral("Synced · 12 events"));

        t.p().setDeveloperMode(false);
        t.panel->refresh();
        QVERIFY(!t.panel->visibleSections().contains(16));
    }

    // Month and day come without leading zeros, so 7 March is "3/7". An event at 23:00 on 31
    // December keeps its own day, and an empty optional gives an empty text rather than a
    // placeholder.
    void eventDates_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("7 March") << std::optional<QDateTime>(QDateTime(QDate(2026, 3, 7), QTime(0, 0))) << "3/7";
        QTest::newRow("31 December") << std::optional<QDateTime>(QDateTime(QDate(2026, 12, 31), QTime(23, 0))) << "12/31";
        QTest::newRow("no date") << std::optional<QDateTime>() << "";
    }

    // eventDate() is called without an instance, so this test needs neither fixture nor window.
    void eventDates()
    {
        QFETCH(std::optional<QDateTime>, date);
        QFETCH(QString, text);
        QCOMPARE(SettingsPanel::eventDate(date), text);
    }

    void signedOutHidesEventsAndMakesWakeInert()
    {
        Panel t(false);
        // Three events are supplied on purpose: with events present, only the missing sign-in can
        // be what keeps section 4 away.
        t.p().calendar().setGoogleEventsForTests(events(3));
        t.panel->refresh();
        QVERIFY(!t.panel->visibleSections().contains(4));
        QVERIFY(!t.pref("wake")->isTappable());
        QVERIFY(!t.pref("wake")->chevronShown());
        // The inert row still shows the value; it only loses its chevron and its reaction to
        // clicks.
        QCOMPARE(t.pref("wake")->value(), QStringLiteral("On"));
        // The setting itself is compared around the click, because an unchanged label alone would
        // not prove that nothing was stored.
        const bool before = SettingsRouting::wakeEnabled(t.p());
        QTest::mouseClick(t.pref("wake"), Qt::LeftButton);
        QCOMPARE(SettingsRouting::wakeEnabled(t.p()), before);

        // Signed in with no events: the section stays away too.
        Panel in;
        QVERIFY(!in.panel->visibleSections().contains(4));
        QCOMPARE(in.panel->googleCalendarTile()->status(), QStringLiteral("Synced · 0 events"));
        QVERIFY(in.pref("wake")->isTappable());
        // No refresh() follows the click: the row has to bring its own value up to date.
        QTest::mouseClick(in.pref("wake"), Qt::LeftButton);
        QCOMPARE(in.pref("wake")->value(), QStringLiteral("Off"));
    }

    // Covers two kinds of gating. With the briefing off, voiceBriefing stays in place but stops
    // reacting, while briefingAgain disappears. With proactive off, its two dependent rows
    // disappear and the unrelated rows around them stay.
    void switchesGateTheirRows()
    {
        Panel t;
        QVERIFY(SettingsRouting::briefingEnabled(t.p()));
        QVERIFY(t.pref("voiceBriefing")->isTappable());
        QVERIFY(!t.action("briefingAgain")->isHidden());
        QTest::mouseClick(t.pref("briefing"), Qt::LeftButton);
        QCOMPARE(t.pref("briefing")->value(), QStringLiteral("Off"));
        QVERIFY(!t.pref("voiceBriefing")->isTappable());
        QVERIFY(t.action("briefingAgain")->isHidden());
        // The voice setting is read after the briefing was switched off, so the comparison
        // isolates the click on the inert row.
        const bool voice = SettingsRouting::voiceBriefing(t.p());
        QTest::mouseClick(t.pref("voiceBriefing"), Qt::LeftButton);
        QCOMPARE(SettingsRouting::voiceBriefing(t.p()), voice);

        QVERIFY(t.action("scanNow")->isHidden());

        QVERIFY(!t.pref("bubblePosition")->isHidden());
        QVERIFY(!t.pref("desktopAlarm")->isHidden());
        QTest::mouseClick(t.pref("proactive"), Qt::LeftButton);
        QCOMPARE(t.pref("proactive")->value(), QStringLiteral("Off"));
        QVERIFY(t.pref("bubblePosition")->isHidden());
        QVERIFY(t.pref("desktopAlarm")->isHidden());
        for (const char *stays : {"replayGuide", "openChrome"})
            QVERIFY(!t.action(stays)->isHidden());
        QVERIFY(!t.pref("chromeLogins")->isHidden());
    }

    // The cycle runs left, right, free and back to left. A stored word outside these three is
    // treated as free: "top" shows "Free", and the next click stores "left".
    void bubblePositionCycle_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ko");
        QTest::addColumn<QString>("next");
        QTest::newRow("left") << "left" << "Left edge" << QStringLiteral("왼쪽 가장자리") << "right";
        QTest::newRow("right") << "right" << "Right edge" << QStringLiteral("오른쪽 가장자리") << "free";
        QTest::newRow("free") << "free" << "Free" << QStringLiteral("자유 이동") << "left";
        QTest::newRow("unknown") << "top" << "Free" << QStringLiteral("자유 이동") << "left";
    }

    void bubblePositionCycle()
    {
        QFETCH(QString, stored);
        QFETCH(QString, en);
        QFETCH(QString, ko);
        QFETCH(QString, next);
        Panel t;
        // The word goes in through the routing function, which lets the "unknown" row reach the
        // panel as a stored value and not as a special case of the test.
        SettingsRouting::setProactiveDock(t.p(), stored);
        t.panel->refresh();
        QCOMPARE(t.pref("bubblePosition")->value(), en);
        t.p().setLocale(AppLocale::ko);
        t.panel->refresh();
        QCOMPARE(t.pref("bubblePosition")->value(), ko);
        // The click happens while the panel is in Korean, yet the expected result is the plain
        // word, so the stored value must not depend on the language.
        QTest::mouseClick(t.pref("bubblePosition"), Qt::LeftButton);
        QCOMPARE(SettingsRouting::proactiveDock(t.p()), next);
        // Checks the preference store as well as the routing getter. The optional on the right is
        // engaged, so a key that was never written fails the comparison.
        QCOMPARE(t.p().storage().prefs().getString(QStringLiteral("zarvo_proactive_dock")), std::optional<QString>(next));
    }

    // The Notifications row says where a notice goes now, in each state
    // and both languages; with ZARVO_SHOT_DIR set, each is pictured there.
    void notificationsRowSaysWhereNoticesGo_data()
    {
        // In the first two rows the window route is available too, so they also prove that the
        // desktop service and the tray each win over a notice inside the window. "Off" needs all
        // three to be missing.
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("window");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ko");
        QTest::newRow("desktop service") << true << false << true << "Desktop service" << "데스크톱 알림";
        QTest::newRow("tray") << false << true << true << "Tray" << "트레이";
        QTest::newRow("inside the window only") << false << false << true << "Inside the window only" << "창 안에서만";
        QTest::newRow("off") << false << false << false << "Off" << "꺼짐";
    }
    void notificationsRowSaysWhereNoticesGo()
    {
        QFETCH(bool, desktop);
        QFETCH(bool, tray);
        QFETCH(bool, window);
        QFETCH(QString, en);
        QFETCH(QString, ko);
        NotificationService &service = NotificationService::instance();
        // The service is a singleton, so the recorders are put into the shared instance. init() is
        // awaited first, and the recorders replace whatever it set up.
        QCoro::waitFor(service.init());
        service.setNotifier(std::make_shared<RecordingNotifier>(desktop));
        service.setFallback(std::make_shared<RecordingNotifier>(tray));
        // A null pointer stands for "no window to show a notice in"; the other two routes keep a
        // notifier in every row and differ only in the flag passed to it.
        service.setInWindow(window ? std::make_shared<RecordingNotifier>() : nullptr);
        // The route has to be worked out again after the notifiers change, and before the panel is
        // built, so that the row reads the new one.
        QCoro::waitFor(service.refreshRoute());
        Panel t;
        t.p().home().setShowSettings(true);
        const QString shots = qEnvironmentVariable("ZARVO_SHOT_DIR");
        for (const AppLocale locale : {AppLocale::en, AppLocale::ko}) {
            t.p().setLocale(locale);
            t.panel->refresh();
            QCOMPARE(t.pref("notifications")->value(), locale == AppLocale::ko ? ko : en);
            // A failed save fails the test, and save() does not create folders, so the directory
            // must already exist. Spaces in the data tag become underscores: the "desktop service"
            // row in English is written as settings_notifications_desktop_service_en.png.
            if (!shots.isEmpty())
                QVERIFY(t.pref("notifications")->grab().save(QDir(shots).filePath(
                    QStringLiteral("settings_notifications_%1_%2.png")
                        .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')),
                             locale == AppLocale::ko ? "ko" : "en"))));
        }
        // The service lives on after this test, so the recorders are taken out again and do not
        // receive notices from later tests.
        service.setNotifier(nullptr);
        service.setFallback(nullptr);
        service.setInWindow(nullptr);
    }

    // Of the inline rows only these two close the panel.
    void onlyBriefingAgainAndReplayClose_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("closes");
        for (const char *r : {"language", "aiAnalysis", "notifications", "theme", "backup", "calendarTz", "briefing",
                              "voiceBriefing", "autoDetect", "proactive", "bubblePosition", "desktopAlarm",
                              "chromeLogins", "wake", "savedFiles", "vault"})
            QTest::newRow(r) << QString::fromLatin1(r) << false;
        // These two are action rows, unlike the preference rows above; the test finds either kind
        // by its key.
        for (const char *r : {"userGuide", "openChrome"})
            QTest::newRow(r) << QString::fromLatin1(r) << false;
        QTest::newRow("briefingAgain") << "briefingAgain" << true;
        QTest::newRow("replayGuide") << "replayGuide" << true;
    }

    void onlyBriefingAgainAndReplayClose()
    {
        QFETCH(QString, row);
        QFETCH(bool, closes);
        Panel t;
        t.p().home().setShowSettings(true);
        // The key is tried among the preference rows first and then among the action rows, which
        // relies on prefRow() returning null for a key it does not hold. The casts give both
        // branches the common type QWidget.
        QWidget *tile = t.panel->prefRow(row) ? static_cast<QWidget *>(t.panel->prefRow(row))
                                              : static_cast<QWidget *>(t.panel->actionRow(row));
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(t.p().home().showSettings(), !closes);
        // Closing the panel is only half of this row's work; the guide must also be running.
        if (row == QLatin1String("replayGuide"))
            QVERIFY(OnboardingController::of(t.p()).onboardingActive());
        // The language and theme rows really switch the app when clicked, so both are set back to
        // English and light. The dark mode call is a toggle and would turn dark on if it ran
        // unconditionally.
        t.p().setLocale(AppLocale::en);
        if (t.p().isDarkMode())
            t.p().toggleDarkMode();
    }

    // The locale is set on the provider and picked up by refresh(). Headings are checked for
    // presence only, not order, and a missing one is named in the failure message.
    void koreanShowsKoreanTexts()
    {
        Panel t;
        t.p().setLocale(AppLocale::ko);
        t.panel->refresh();
        QStringList headings;
        for (QLabel *h : t.panel->sectionHeadings())
            headings << h->text();
        for (const QString &ko : {QStringLiteral("계정"), QStringLiteral("연동"), QStringLiteral("환경설정"),
                                  QStringLiteral("네트워크 공유"), QStringLiteral("민감정보 보관함")})
            QVERIFY2(headings.contains(ko), qPrintable(ko));
        QCOMPARE(t.panel->findChild<QPushButton *>(QStringLiteral("signOutButton"))->text(), QStringLiteral("로그아웃"));
        QCOMPARE(t.pref("language")->label(), QStringLiteral("언어"));
        QCOMPARE(t.pref("language")->value(), QStringLiteral("한국어"));
        QCOMPARE(t.pref("aiAnalysis")->label(), QStringLiteral("AI 분석"));
        QCOMPARE(t.pref("theme")->label(), QStringLiteral("테마"));
        QCOMPARE(t.pref("briefing")->label(), QStringLiteral("모닝 브리핑"));
        QCOMPARE(t.pref("briefing")->value(), QStringLiteral("켜짐"));
        QCOMPARE(t.pref("chromeLogins")->value(), QStringLiteral("꺼짐"));
        QCOMPARE(t.pref("calendarTz")->label(), QStringLiteral("캘린더 시간대 (국가)"));
        QCOMPARE(t.pref("savedFiles")->label(), QStringLiteral("저장된 파일"));
        QCOMPARE(t.action("replayGuide")->title(), QStringLiteral("사용법 다시 보기"));
        QCOMPARE(t.panel->sharingCard()->titleText(), QStringLiteral("닉네임 및 작업 공유"));
        // The length of the guide the row opens: the three-step card.
        QCOMPARE(t.action("userGuide")->subtitle(), QStringLiteral("처음 사용자용 3단계 안내를 다시 엽니다"));
    }

    // In English no Hangul is left anywhere on the panel.
    void englishShowsNoKorean_data()
    {
        // The panel shows different texts with and without an account, so a single state would
        // leave part of them unchecked.
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("signed out") << false;
    }

    void englishShowsNoKorean()
    {
        QFETCH(bool, signedIn);
        Panel t(signedIn);
        t.p().setLocale(AppLocale::ko);
        t.panel->refresh();
        // Switched back while shown: nothing Korean stays behind.
        t.p().setLocale(AppLocale::en);
        t.panel->refresh();
        // The offending texts are collected, not just counted, so a failure prints each of them
        // joined by " | ".
        const QStringList hangul = hangulTexts(t.panel);
        QVERIFY2(hangul.isEmpty(), qPrintable(hangul.join(QStringLiteral(" | "))));
        // The row names the guide it opens: the three-step card, not the
        // eight-step spotlight guide of "Replay guide".
        QCOMPARE(t.action("userGuide")->subtitle(), QStringLiteral("Reopen the 3-step getting started guide"));
    }

    // The panel listens to the provider by itself, and appliedCount() tells how often it really
    // updated its rows. Two notifications without a change must add nothing, while one theme
    // change must add exactly one.
    void unchangedNotificationsRebuildNothing()
    {
        Panel t;
        // Read after the set-up in Panel, so the updates made there are not counted.
        const int applied = t.panel->appliedCount();
        t.p().notifyListeners();
        t.p().notifyListeners();
        QCOMPARE(t.panel->appliedCount(), applied);
        t.p().toggleDarkMode();
        // Compared without waiting, so the update must be finished when toggleDarkMode() returns.
        QCOMPARE(t.panel->appliedCount(), applied + 1);
        QCOMPARE(t.pref("theme")->value(), QStringLiteral("Dark"));
    }

    // An empty count means not known yet and shows "...", which keeps it distinct from a real
    // number such as 3.
    void vaultRowWaitsForTheStore()
    {
        Panel t;
        SettingsSnapshot s = t.snapshot();
        s.vaultCount.reset();
        t.panel->apply(s);
        QCOMPARE(t.pref("vault")->value(), QStringLiteral("..."));
        s.vaultCount = 3;
        t.panel->apply(s);
        QCOMPARE(t.pref("vault")->value(), QStringLiteral("3"));
    }

    void accountCardForms()
    {
        Panel t;
        SettingsSnapshot s = t.snapshot();
        // The session stays signed in and only the name and email are dropped. The card then falls
        // back to "User" with the initial "U" and an empty second line; once the name is "Kim" the
        // initial becomes "K".
        s.account.userName.reset();
        s.account.userEmail.reset();
        t.panel->apply(s);
        QCOMPARE(t.panel->accountCard()->avatarText(), QStringLiteral("U"));
        QCOMPARE(t.panel->accountCard()->nameText(), QStringLiteral("User"));
        QCOMPARE(t.panel->accountCard()->subText(), QString());
        s.account.userName = QStringLiteral("Kim");
        t.panel->apply(s);
        QCOMPARE(t.panel->accountCard()->avatarText(), QStringLiteral("K"));

        Panel out(false);
        QCOMPARE(out.panel->accountCard()->nameText(), QStringLiteral("Zarvo User"));
        QCOMPARE(out.panel->accountCard()->avatarText(), QStringLiteral("Z"));
        QVERIFY(out.panel->accountCard()->pill()->isVisible());
        // One flag in the snapshot has to start both spinners, on the account card and on the
        // calendar tile.
        SettingsSnapshot busy = out.snapshot();
        busy.account.signingIn = true;
        out.panel->apply(busy);
        QVERIFY(out.panel->accountCard()->spinnerShown());
        QVERIFY(out.panel->googleCalendarTile()->spinnerShown());
        // Even while a sign-in runs, the pill opens the guide again.
        QTest::mouseClick(out.panel->accountCard()->pill(), Qt::LeftButton);
        QTRY_VERIFY(out.window.findChild<SignInGuideDialog *>());
    }

    // Signing out finishes over the event loop, so each effect is waited for: the login request,
    // the closed session, then the card. No refresh() is called, so the card must follow the
    // session by itself.
    void signOutReturnsToLogin()
    {
        Panel t;
        QVERIFY(!t.p().needsLogin());
        QTest::mouseClick(t.panel->accountCard()->signOutButton(), Qt::LeftButton);
        QTRY_VERIFY(t.p().needsLogin());
        QTRY_VERIFY(!t.p().session().isGoogleSignedIn());
        QTRY_COMPARE(t.panel->accountCard()->nameText(), QStringLiteral("Zarvo User"));
    }

    // Signed out, received tasks turn the card amber and are counted in its text, but the button
    // must open nothing. Signed in, the same button opens the dialog at once.
    void sharingCardSignedOut()
    {
        Panel t(false);
        SettingsSnapshot s = t.snapshot();
        s.account.incomingCount = 3;
        t.panel->apply(s);
        TaskSharingCard *card = t.panel->sharingCard();
        QVERIFY(card->amberShown());
        QVERIFY(card->infoText().startsWith(QStringLiteral("3 received tasks")));
        QCOMPARE(card->nicknameText(), QStringLiteral("Set nickname"));
        QTest::mouseClick(card->setButton(), Qt::LeftButton);
        // Lets the event loop run once, so a dialog opened with a delay would exist by the time of
        // the search.
        QTest::qWait(0);
        QVERIFY(!t.window.findChild<TaskSharingDialog *>());

        Panel in;
        SettingsSnapshot named = in.snapshot();
        named.account.nickname = QStringLiteral("@bob");
        in.panel->apply(named);
        QVERIFY(!in.panel->sharingCard()->amberShown());
        QCOMPARE(in.panel->sharingCard()->nicknameText(), QStringLiteral("@bob"));
        QTest::mouseClick(in.panel->sharingCard()->setButton(), Qt::LeftButton);
        auto *dialog = in.window.findChild<TaskSharingDialog *>();
        QVERIFY(dialog);
        // The test sign-in supplies only a token and an email, and the name field is filled with
        // that email.
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("kim@example.com"));
        dialog->close();
    }

    // Each dialog a row opens stands in the window on its barrier, as an
    // opaque card in the middle: not a window of its own, not bare texts on
    // the dim.
    void dialogsAreOpaqueCardsInTheWindow_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("dark");
        // Eight dialogs in two themes make sixteen rows. A new dialog needs its key here and a
        // branch in the test, because the last branch takes any unmatched key as savedFiles.
        for (const char *which :
             {"sharing", "timeZone", "usageGuide", "slack", "notionConnect", "notionSearch", "notionAppend",
              "savedFiles"}) {
            QTest::addRow("%s, light", which) << QString::fromLatin1(which) << false;
            QTest::addRow("%s, dark", which) << QString::fromLatin1(which) << true;
        }
    }

    void dialogsAreOpaqueCardsInTheWindow()
    {
        QFETCH(QString, which);
        QFETCH(bool, dark);
        // The theme is held in two places, the static flag and the provider. The flag is set
        // before the panel is built, and the provider is toggled only if it disagrees.
        AppTheme::isDark = dark;
        Panel t;
        if (t.p().isDarkMode() != dark)
            t.p().toggleDarkMode();
        // Widened from 420 pixels before the dialog is built, to leave room for the dim beside the
        // card, where a pixel is sampled below.
        t.window.resize(900, 760);
        BarrierDialog *dialog = nullptr;
        if (which == QLatin1String("sharing"))
            dialog = new TaskSharingDialog(false, QString(), QString(), {}, &t.window);
        else if (which == QLatin1String("timeZone"))
            dialog = new CalendarTzPickerDialog(QString(), false, dark, &t.window);
        else if (which == QLatin1String("usageGuide"))
            dialog = new UsageGuideDialog(false, dark, &t.window);
        else if (which == QLatin1String("slack"))
            dialog = new SlackConnectDialog(t.p(), false, dark, &t.window);
        else if (which == QLatin1String("notionConnect"))
            dialog = new NotionConnectDialog(t.p(), {}, &t.window);
        else if (which == QLatin1String("notionSearch"))
            dialog = new NotionSearchDialog(t.p(), &t.window);
        else if (which == QLatin1String("notionAppend"))
            dialog = new NotionAppendDialog(t.p(), &t.window);
        else
            dialog = new SavedFilesDialog(t.p(), &t.window);
        dialog->open();
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(!dialog->isWindow());
        const QRect card = dialog->card()->geometry();
        QVERIFY(QRect(QPoint(), dialog->size()).contains(card));
        // One pixel of slack covers integer rounding. In a 900 wide dialog the middle is 450, but
        // a 400 wide card starting at 250 ends at 649, and QRect gives its centre as 449.
        QVERIFY(qAbs(card.center().x() - dialog->width() / 2) <= 1);
        const QImage shot = dialog->grab().toImage();
        // An opaque ground of its own, unlike the dim beside it.
        const QColor ground = shot.pixelColor(card.left() + 8, card.top() + 8);
        QCOMPARE(ground.alpha(), 255);
        QVERIFY(ground != shot.pixelColor(card.left() - 4, card.center().y()));
        // The same colour halfway down the left side shows that the ground continues behind the
        // content.
        QCOMPARE(shot.pixelColor(card.left() + 8, card.center().y()), ground);
        // Rounded at the bottom too: nothing inside paints the corners square.
        QVERIFY(shot.pixelColor(card.left() + 1, card.bottom() - 1) != ground);
        // The keys go to the dialog, not to the views behind it.
        QWidget *focus = t.window.focusWidget();
        QVERIFY(focus && dialog->isAncestorOf(focus));
        // Escape goes to the focused child, not to the dialog, so it also proves that the key gets
        // through to the dialog and closes it.
        QTest::keyClick(focus, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());
    }

    // The save callback's answer alone picks the status text, in either language. A refusal is
    // reported in the dialog and does not close it.
    void sharingDialogSaves_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("status");
        QTest::newRow("saved") << false << true << "Saved.";
        QTest::newRow("refused") << false << false << "Save failed: check nickname format or duplication.";
        QTest::newRow("saved ko") << true << true << QStringLiteral("저장되었습니다.");
        QTest::newRow("refused ko") << true << false << QStringLiteral("저장 실패: 닉네임 중복 또는 형식을 확인하세요.");
    }

    void sharingDialogSaves()
    {
        QFETCH(bool, korean);
        QFETCH(bool, ok);
        QFETCH(QString, status);
        QWidget host;
        host.resize(600, 500);
        host.show();
        QStringList sent;
        // The callback stands in for the profile save: it records both arguments and answers with
        // the row's result. It captures the list by reference, which is valid because the list
        // lives until the end of the test.
        auto *dialog = new TaskSharingDialog(korean, QStringLiteral("Kim"), QString(),
                                             [&sent, ok](QString name, QString nick) -> QCoro::Task<bool> {
                                                 sent << name << nick;
                                                 co_return ok;
                                             },
                                             &host);
        dialog->open();
        dialog->nicknameField()->setText(QStringLiteral("bob"));
        // Hidden before the save, so the status that appears afterwards can only come from this
        // answer.
        QVERIFY(dialog->statusLabel()->isHidden());
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog->statusLabel()->isHidden());
        QCOMPARE(dialog->statusLabel()->text(), status);
        // Sent as typed: the profile save owns trimming and the "@".
        QCOMPARE(sent, (QStringList{QStringLiteral("Kim"), QStringLiteral("bob")}));
        QVERIFY(dialog->isVisible());
    }

    // The save is held open while the dialog closes, and its late answer must then neither touch a
    // deleted dialog nor show a status.
    void closingDuringASaveSetsNoStatus()
    {
        QWidget host;
        host.resize(600, 500);
        host.show();
        bool answered = false;
        QTimer release;
        release.setSingleShot(true);
        // A QPointer turns null when the dialog is deleted, so the test copes with a dialog that
        // deletes itself on closing as well as with one that stays.
        QPointer<TaskSharingDialog> dialog = new TaskSharingDialog(
            false, {}, {},
            [&](QString, QString) -> QCoro::Task<bool> {
                // Even a zero timeout needs the event loop to fire. The save therefore waits here
                // until the close click below has been delivered, which fixes the order without a
                // real delay.
                release.start(0);
                co_await release;
                answered = true;
                co_return true;
            },
            &host);
        dialog->open();
        QLabel *status = dialog->statusLabel();
        dialog->save();
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(answered);
        // The null check must come first: the label belongs to the dialog, and its raw pointer may
        // be read only while the dialog exists.
        QTRY_VERIFY(dialog.isNull() || status->isHidden());
    }

    // The test sign-in connects the calendar but not Gmail, so the two tiles differ: one offers
    // "Refresh", the other still "Connect". Signed out, the Gmail tile asks for the Google sign-in
    // first.
    void googleTiles()
    {
        Panel t;
        IntegrationTile *gmail = t.panel->gmailTile();
        QCOMPARE(gmail->status(), QStringLiteral("Tap to activate"));
        QCOMPARE(gmail->buttonText(), QStringLiteral("Connect"));
        QCOMPARE(t.panel->googleCalendarTile()->buttonText(), QStringLiteral("Refresh"));
        QTest::mouseClick(gmail, Qt::LeftButton);
        auto *guide = t.window.findChild<SignInGuideDialog *>();
        QVERIFY(guide);
        // The same dialog serves sign-in and extra access, so the note is checked to see that it
        // was opened for Gmail.
        QVERIFY(guide->findChild<QLabel *>(QStringLiteral("grantNote"))->text().contains(QStringLiteral("Gmail")));
        guide->close();

        Panel out(false);
        QCOMPARE(out.panel->gmailTile()->status(), QStringLiteral("Sign in with Google first"));
        QCOMPARE(out.panel->googleCalendarTile()->status(), QStringLiteral("Sync events & deadlines"));
        QCOMPARE(out.panel->googleCalendarTile()->buttonText(), QStringLiteral("Connect"));
    }

    void checkMailAsksTheChatAndCloses()
    {
        Panel t;
        // The inbox digest answers without a network.
        bool digest = false;
        // hooks() is taken by reference, so the assignments below change the controller that the
        // tile will use.
        ChatHooks &hooks = t.p().chat().hooks();
        hooks.isRecentGmailInboxIntent = [](const QString &text) { return text.contains(QStringLiteral("Check emails")); };
        hooks.isGmailBound = [] { return true; };
        hooks.checkGmail = [&digest]() -> QCoro::Task<> {
            digest = true;
            co_return;
        };
        // Set to open first, because otherwise the later check that the panel closed would pass
        // without the tile doing anything.
        t.p().home().setShowSettings(true);
        SettingsSnapshot s = t.snapshot();
        s.gmailReady = true;
        t.panel->apply(s);
        QCOMPARE(t.panel->gmailTile()->status(), QStringLiteral("Connected"));
        QCOMPARE(t.panel->gmailTile()->buttonText(), QStringLiteral("Check Mail"));
        // One tap closes the panel and posts the message as if the user had typed it. The message
        // goes through the intent hook, which matches its text and leads to the digest.
        t.panel->gmailTile()->tap();
        QVERIFY(!t.p().home().showSettings());
        int users = 0;
        for (const auto &m : t.p().chat().currentChatTab()->messages)
            if (m->isUser) {
                ++users;
                QCOMPARE(m->text, QStringLiteral("Check emails"));
            }
        // Exactly one user message, so the tap must not post the request twice.
        QCOMPARE(users, 1);
        // The digest may run after the tap has returned, so it is waited for, unlike the closing
        // and the message, which must be there at once.
        QTRY_VERIFY(digest);
    }

    // These tiles are looked at and clicked in one pass. The names are gathered along the way and
    // compared as a list, which fixes their order too, and the missing dialog shows that no click
    // got through.
    void placeholdersIgnoreTaps()
    {
        Panel t;
        QCOMPARE(t.panel->placeholderTiles().size(), 4);
        QStringList names;
        for (IntegrationTile *tile : t.panel->placeholderTiles()) {
            names << tile->name();
            QVERIFY(!tile->isTappable());
            // Their text stays; nothing at the right end looks pressable.
            QCOMPARE(tile->buttonText(), QStringLiteral("Coming soon"));
            QVERIFY(!tile->buttonShown());
            QCOMPARE(tile->cursor().shape(), Qt::ArrowCursor);
            QTest::mouseClick(tile, Qt::LeftButton);
        }
        QCOMPARE(names, (QStringList{"Samsung Calendar", "Trello", "GitHub", "Discord"}));
        QVERIFY(!t.window.findChild<SignInGuideDialog *>());
    }

    // Rows without an action are plain rows: no chevron, no pointer, no
    // button frame; rows with one keep all three.
    void rowsWithoutAnActionAreNotDrawnAsButtons_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("acts");
        QTest::newRow("notifications") << QStringLiteral("notifications") << false;
        QTest::newRow("ai analysis") << QStringLiteral("aiAnalysis") << false;
        QTest::newRow("backup") << QStringLiteral("backup") << false;
        QTest::newRow("theme") << QStringLiteral("theme") << true;
    }
    void rowsWithoutAnActionAreNotDrawnAsButtons()
    {
        QFETCH(QString, row);
        QFETCH(bool, acts);
        Panel t;
        PrefTile *tile = t.panel->prefRow(row);
        QVERIFY(tile);
        QCOMPARE(tile->isTappable(), acts);
        QCOMPARE(tile->chevronShown(), acts);
        QCOMPARE(tile->cursor().shape(), acts ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // The "tile" property separates the two forms, "pref" for a row that acts and "prefStatic"
        // for a plain one, and has to agree with the cursor and the chevron.
        QCOMPARE(tile->property("tile").toString(), acts ? QStringLiteral("pref") : QStringLiteral("prefStatic"));
    }

    // The wake row says when no microphone answers, and offers the retry.
    void wakeRowShowsAMissingMicrophone()
    {
        Panel t;
        // Turned on in the provider as well as in the snapshot, so both sources agree that waking
        // is enabled and only the microphone state differs.
        t.p().setWakeEnabled(true);
        SettingsSnapshot s = t.snapshot();
        s.wakeEnabled = true;
        s.wakeMic = WakeMicState::unavailable;
        t.panel->apply(s);
        QCOMPARE(t.pref("wake")->value(), QStringLiteral("On · no microphone"));
        QVERIFY(!t.action("wakeRetry")->isHidden());
        // The same snapshot is applied again with this one field changed, so the shorter value and
        // the hidden retry row follow from it alone.
        s.wakeMic = WakeMicState::listening;
        t.panel->apply(s);
        QCOMPARE(t.pref("wake")->value(), QStringLiteral("On"));
        QVERIFY(t.action("wakeRetry")->isHidden());
    }

    // A refused Google token: both Google tiles say so and offer the way back.
    void googleRefusedShowsReconnect()
    {
        Panel t;
        SettingsSnapshot s = t.snapshot();
        // Gmail counts as ready here, so the refused link must override a tile that would
        // otherwise read "Connected".
        s.gmailReady = true;
        s.googleLink = LinkState::refused;
        t.panel->apply(s);
        QCOMPARE(t.panel->googleCalendarTile()->status(), QStringLiteral("refused — reconnect"));
        QCOMPARE(t.panel->googleCalendarTile()->buttonText(), QStringLiteral("Reconnect"));
        QCOMPARE(t.panel->gmailTile()->status(), QStringLiteral("refused — reconnect"));
        QTest::mouseClick(t.panel->googleCalendarTile(), Qt::LeftButton);
        QTRY_VERIFY(t.window.findChild<SignInGuideDialog *>());
        // Being offline is treated more mildly than a refusal: the calendar keeps its usual status
        // and gains " · offline" at the end, while the Gmail tile shows just "offline".
        s.googleLink = LinkState::offline;
        t.panel->apply(s);
        QVERIFY(t.panel->googleCalendarTile()->status().endsWith(QStringLiteral(" · offline")));
        QCOMPARE(t.panel->gmailTile()->status(), QStringLiteral("offline"));
    }

    // The banner is hidden as long as there is no error, and shows the text of the snapshot
    // unchanged once there is one.
    void errorBannerFollowsTheSignInError()
    {
        Panel t(false);
        QVERIFY(t.panel->errorBanner()->isHidden());
        SettingsSnapshot s = t.snapshot();
        s.signInError = QStringLiteral("Sign in was cancelled.");
        t.panel->apply(s);
        QVERIFY(!t.panel->errorBanner()->isHidden());
        QCOMPARE(t.panel->errorBanner()->text(), QStringLiteral("Sign in was cancelled."));
    }
};

// Creates the application object that widgets need and runs the slots above. The moc file is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestSettingsPanel)
#include "test_settings_panel.moc"
