// The briefing card: greeting by the hour, the footer's buttons by state,
// the counters, the placeholder text, the dimmed layer that swallows taps
// and the confirm button's fade-out before the dismissal.
#include "app/zarvo_home.h"
#include "providers/briefing/briefing_controller.h"
#include "providers/google/session_controller.h"
#include "services/google/google_calendar_service.h"
#include "utils/app_paths.h"
#include "screens/home_screen.h"
#include "theme/app_theme.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/onboarding/onboarding_controller.h"
#include "providers/zarvo_provider.h"
#include "test_helpers.h"
#include "utils/clock.h"
#include "widgets/briefing/morning_briefing_overlay.h"
#include "widgets/common/zarvo_style.h"
#include "workspace_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The moment every test runs at. The data rows are made before a test's
// clock is set, so they count from this, not from the clock.
const QDateTime kNow(QDate(2026, 12, 15), QTime(9, 5));

// The day count fills both the deadline and dDay, so the two agree: taskDue("c", -3) is due on 12
// December 2026 with dDay -3. With std::nullopt neither field is touched, which gives a task
// without a due date.
TaskItem taskDue(const QString &id, std::optional<qint64> dDay)
{
    TaskItem t = BoardFixture::task(id, QStringLiteral("task ") + id, TaskPriority::scheduled);
    if (dDay) {
        t.deadline = kNow.addDays(*dDay);
        t.dDay = dDay;
    }
    return t;
}

} // namespace

// Qt Test runs all rows on this one object, so whatever a test changes in the members must be
// rebuilt by init() or undone by cleanup().
class TestMorningBriefingOverlay : public QObject
{
    Q_OBJECT

    std::unique_ptr<BoardFixture> _f;
    // Qt parent of _behind and of the overlays that open() makes, so resetting it deletes them
    // all.
    std::unique_ptr<QWidget> _window;
    // Owned by _window and dangling once that is reset, until the next init() makes a new one.
    QPushButton *_behind = nullptr;
    int _behindClicks = 0;

    BriefingController &briefing() { return _f->p().briefing(); }

    // The window owns the overlay, so no test deletes it. Each call adds another one and leaves
    // earlier ones open. The explicit show() is needed because a child added to a window already
    // on screen stays hidden by itself.
    MorningBriefingOverlay *open()
    {
        auto *overlay = new MorningBriefingOverlay(_f->p(), _window.get());
        overlay->show();
        return overlay;
    }

private Q_SLOTS:
    void init()
    {
        // Set before the provider and the window are built, so anything that reads the clock
        // during their construction already sees kNow.
        Clock::setSource([] { return kNow; });
        _f = std::make_unique<BoardFixture>();
        _window = std::make_unique<QWidget>();
        _window->resize(1000, 700);
        _behind = new QPushButton(QStringLiteral("behind"), _window.get());
        _behind->setGeometry(10, 10, 120, 40);
        _behindClicks = 0;
        connect(_behind, &QPushButton::clicked, this, [this] { ++_behindClicks; });
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup()
    {
        // The overlays were made with a reference to the provider inside _f, so the window that
        // owns them has to go first. In the reverse order they would outlive the provider for a
        // moment.
        _window.reset();
        _f.reset();
        // Comes last, so the window and the provider are torn down while the test's own clock is
        // still in place.
        Clock::setSource({});
    }

    void greeting_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("korean");
        // The rows sit on both sides of each change: 11:59 is still morning and 12:00 afternoon,
        // 17:59 still afternoon and 18:00 evening. Midnight counts as morning.
        QTest::newRow("11:59") << 11 << 59 << "Good morning" << QString::fromUtf8("좋은 아침이에요");
        QTest::newRow("12:00") << 12 << 0 << "Good afternoon" << QString::fromUtf8("좋은 오후에요");
        QTest::newRow("17:59") << 17 << 59 << "Good afternoon" << QString::fromUtf8("좋은 오후에요");
        QTest::newRow("18:00") << 18 << 0 << "Good evening" << QString::fromUtf8("좋은 저녁이에요");
        QTest::newRow("00:00") << 0 << 0 << "Good morning" << QString::fromUtf8("좋은 아침이에요");
    }

    void greeting()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, english);
        QFETCH(QString, korean);
        // Replaces the clock from init() and must come before open(), as the greeting depends on
        // the hour. The lambda copies hour and minute because it stays installed until cleanup(),
        // when these locals are gone.
        Clock::setSource([=] { return QDateTime(QDate(2026, 12, 15), QTime(hour, minute)); });
        MorningBriefingOverlay *en = open();
        QCOMPARE(en->greetingLabel()->text(), english);
        // The hour is not padded but the minute is filled to two digits, so the midnight row
        // expects "0:00 · Today's Briefing".
        QCOMPARE(en->timeLabel()->text(),
                 QStringLiteral("%1:%2 · Today's Briefing").arg(hour).arg(minute, 2, 10, QLatin1Char('0')));
        _f->p().setLocale(AppLocale::ko);
        // A second card is opened under the new locale, so this checks the texts a card starts
        // with. Switching the language of an open card is checked in listenTurnsIntoStop().
        MorningBriefingOverlay *ko = open();
        QCOMPARE(ko->greetingLabel()->text(), korean);
        QVERIFY(ko->timeLabel()->text().endsWith(QString::fromUtf8(" · 오늘의 브리핑")));
    }

    void footer_data()
    {
        QTest::addColumn<bool>("voice");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<QString>("listen"); // empty: no listen button
        QTest::newRow("voice off") << false << false << "Hello." << false << QString();
        // From here on voice is on, so in this row and the next the button is missing because of
        // the loading state or the empty text, not because of the voice setting.
        QTest::newRow("loading") << true << true << QString() << false << QString();
        QTest::newRow("empty text") << true << false << QString() << false << QString();
        QTest::newRow("ready") << true << false << "Hello." << false << "Listen";
        QTest::newRow("speaking") << true << false << "Hello." << true << "Stop";
    }

    void footer()
    {
        QFETCH(bool, voice);
        QFETCH(bool, loading);
        QFETCH(QString, text);
        QFETCH(bool, speaking);
        QFETCH(QString, listen);
        // This is a toggle and not a setter, so it counts on voice being off in the fresh provider
        // that init() builds.
        if (voice)
            briefing().toggleVoiceBriefing();
        // The arguments are shown, loading, text and speaking, in that order. They are set before
        // open(), so the card is built from this state.
        briefing().setStateForTests(true, loading, text, speaking);
        MorningBriefingOverlay *overlay = open();
        QCOMPARE(overlay->showsLoading(), loading);
        QCOMPARE(overlay->confirmButton()->text(), QStringLiteral("Got it"));
        if (listen.isEmpty()) {
            // isHidden() reads the button's own flag, so the result does not depend on whether its
            // parents are on screen. The width check below retries because layouts settle in the
            // event loop.
            QVERIFY(overlay->listenButton()->isHidden());
            // The confirm button alone spans the footer.
            QTRY_VERIFY(overlay->confirmButton()->width() > overlay->card()->width() - 60);
        } else {
            QVERIFY(!overlay->listenButton()->isHidden());
            QCOMPARE(overlay->listenButton()->text(), listen);
            // Two buttons share the footer equally. One pixel of difference is allowed, since an
            // odd width cannot be split evenly.
            QTRY_VERIFY(qAbs(overlay->confirmButton()->width() - overlay->listenButton()->width()) <= 1);
        }
    }

    // The listen button starts the speech; while speaking it is the stop
    // button, whose tap ends it.
    void listenTurnsIntoStop()
    {
        briefing().toggleVoiceBriefing();
        briefing().setStateForTests(true, false, QStringLiteral("Hello."), true);
        MorningBriefingOverlay *overlay = open();
        QCOMPARE(overlay->listenButton()->text(), QStringLiteral("Stop"));
        QTest::mouseClick(overlay->listenButton(), Qt::LeftButton);
        // Checked straight after the click without waiting, so both the end of the speech and the
        // new label have to happen within the click itself.
        QVERIFY(!briefing().isSpeaking());
        QCOMPARE(overlay->listenButton()->text(), QStringLiteral("Listen"));
        // The same card stays open here, so its buttons have to be retranslated in place.
        _f->p().setLocale(AppLocale::ko);
        QCOMPARE(overlay->listenButton()->text(), QString::fromUtf8("음성으로 듣기"));
        QCOMPARE(overlay->confirmButton()->text(), QString::fromUtf8("확인"));
    }

    void stats_data()
    {
        QTest::addColumn<QList<TaskItem>>("tasks");
        QTest::addColumn<int>("events");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<int>>("numbers");
        // A task due in two days is not urgent, and neither is one without a date. The Urgent
        // counter is then left out altogether, while Events stays even at 0.
        QTest::newRow("nothing urgent")
            << QList<TaskItem>{taskDue("a", 2), taskDue("b", std::nullopt)} << 0
            << QStringList{"Active", "Events"} << QList<int>{2, 0};
        // Due tomorrow, due today and three days overdue make 3 urgent tasks; the one due in five
        // days counts only as active, so Active is 4.
        QTest::newRow("tomorrow, today and overdue")
            << QList<TaskItem>{taskDue("a", 1), taskDue("b", 0), taskDue("c", -3), taskDue("d", 5)}
            << 7 << QStringList{"Active", "Urgent", "Events"} << QList<int>{4, 3, 7};
    }

    void stats()
    {
        QFETCH(QList<TaskItem>, tasks);
        QFETCH(int, events);
        QFETCH(QStringList, labels);
        QFETCH(QList<int>, numbers);
        // The tasks pass through the memo's analysis, and setTasks() waits for it to finish, so
        // they are in place before the card is opened.
        _f->setTasks(tasks);
        QList<GoogleEvent> list;
        // The events lie three days apart: the seven of the second row run from 15 December to 2
        // January. All seven are expected in the counter, so it is not limited to today.
        for (int i = 0; i < events; ++i)
            list.append(GoogleEvent{QStringLiteral("e%1").arg(i), QString(),
                                    Clock::now().addDays(i * 3), false, QStringLiteral("g%1").arg(i)});
        _f->p().calendar().setGoogleEventsForTests(list);
        briefing().setStateForTests(true, false, QStringLiteral("Hello."), false);
        MorningBriefingOverlay *overlay = open();
        QStringList shownLabels;
        QList<int> shownNumbers;
        for (const auto &[label, number] : overlay->visibleStats()) {
            shownLabels << label;
            shownNumbers << number;
        }
        // Whole lists are compared, so the order of the counters is checked along with their
        // texts.
        QCOMPARE(shownLabels, labels);
        QCOMPARE(shownNumbers, numbers);
    }

    void emptyTextShowsThePlaceholder()
    {
        briefing().setStateForTests(true, false, QString(), false);
        MorningBriefingOverlay *overlay = open();
        QCOMPARE(overlay->bodyText()->text(), QStringLiteral("No tasks scheduled for today. Start writing!"));
        _f->p().setLocale(AppLocale::ko);
        QCOMPARE(overlay->bodyText()->text(), QString::fromUtf8("오늘 등록된 일정이 없습니다. 메모를 작성해보세요!"));
        // Under Qt's default format a text that looks like HTML would be rendered as such. Plain
        // text shows any markup in a briefing as it was written.
        QCOMPARE(overlay->bodyText()->textFormat(), Qt::PlainText);
    }

    // Taps on the dimmed layer reach nothing behind it and close nothing;
    // "Got it" fades the layer out first, then dismisses and stops speech.
    void dimmedLayerSwallowsTapsAndConfirmFadesOut()
    {
        briefing().toggleVoiceBriefing();
        briefing().setStateForTests(true, false, QStringLiteral("Hello."), true);
        QPointer<MorningBriefingOverlay> overlay = open();
        // The fade-in has to be complete first, so that the fade-out further down starts from full
        // opacity.
        QTRY_COMPARE(overlay->fadeValue(), 1.0);
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseClick(_window.get(), Qt::LeftButton, {}, _behind->geometry().center());
        QCOMPARE(_behindClicks, 0);
        // The click counter only shows that the button behind was not reached. This also shows
        // that the taps did not dismiss the briefing.
        QVERIFY(briefing().showMorningBriefing());

        QSignalSpy changed(&_f->p(), &ZarvoProvider::changed);
        QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
        // No events are processed between the click and this line. A dismissal made directly in
        // the click handler would already show up here.
        QVERIFY(briefing().showMorningBriefing());
        QVERIFY(overlay->fadeValue() > 0.0);
        QTRY_VERIFY(!briefing().showMorningBriefing());
        // Read without another wait: when the briefing counts as dismissed, the layer must already
        // be fully faded out. The overlay still exists at this point because no ZarvoHome is there
        // to remove it.
        QCOMPARE(overlay->fadeValue(), 0.0);
        QVERIFY(!briefing().isSpeaking());
        // Dismissing hides the card and stops the speech, but the text is kept.
        QCOMPARE(briefing().morningBriefingText(), QStringLiteral("Hello."));
        // A second tap during the fade does not dismiss twice.
        QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
        QTest::qWait(10);
        QVERIFY(!briefing().showMorningBriefing());
    }

    // The root gate stacks the card over the home screen while the briefing
    // is shown, over the whole window, and takes it away on dismissal.
    void rootGateStacksTheCardOverHome()
    {
        QTemporaryDir dir;
        AppPaths::setRootForTests(dir.path());
        qputenv("ZARVO_KEYRING", "off");
        NoProtection protection;
        // This test uses its own provider instead of the one in _f, because the start-up flags
        // have to be in the store before init() runs.
        auto p = providerOnStore(dir.filePath(QStringLiteral("prefs.json")), protection, [](PreferenceStore &store) {
            // No generation at start-up: the card is driven by hand below.
            store.setBool(QStringLiteral("zarvo_briefing_enabled"), false);
            store.setBool(QStringLiteral("zarvo_first_launch_done"), true);
            // No guide on this start: the card is the only layer.
            store.setBool(QStringLiteral("zarvo_onboarding_done"), true);
        });
        p->init();
        QTRY_VERIFY(p->isInitialized());
        // Being signed in and no longer needing a login is what lets the gate settle on the home
        // screen, which the test waits for below.
        p->session().googleCalendar().signInWithTokenForTests(QStringLiteral("tok"), QStringLiteral("kim@example.com"));
        p->setNeedsLogin(false);
        {
            // The gate refers to the provider, so this inner block destroys it before dispose()
            // and reset() are called.
            ZarvoHome gate(*p);
            gate.resize(900, 640);
            gate.QWidget::show();
            QTRY_COMPARE(gate.currentScreen(), ZarvoHome::Screen::home);
            // The card waits for the home screen's guide check.
            QTRY_VERIFY(OnboardingController::of(*p)._checked());
            QVERIFY(!gate.briefingOverlay());
            p->briefing().setStateForTests(true, false, QStringLiteral("Hi."), false);
            // The gate rebuilds when the provider notifies it. The overlay is looked for on the
            // next line without waiting, so the rebuild must happen within this call.
            p->notifyListeners();
            QVERIFY(gate.briefingOverlay());
            QCOMPARE(gate.briefingOverlay()->geometry(), gate.rect());
            // A dialog opened over the card stays over it through later rebuilds.
            auto *dialog = new QWidget(&gate);
            dialog->show();
            dialog->raise();
            p->notifyListeners();
            QCoreApplication::processEvents();
            // A widget's children are listed in stacking order and raise() moves one to the end,
            // so a higher index means the dialog lies above the card.
            QVERIFY(gate.children().indexOf(dialog) > gate.children().indexOf(gate.briefingOverlay()));
            delete dialog;
            gate.resize(1200, 700);
            QTRY_COMPARE(gate.briefingOverlay()->geometry(), gate.rect());
            QTest::mouseClick(gate.briefingOverlay()->confirmButton(), Qt::LeftButton);
            // The wait is needed because the card fades out before it dismisses, and the gate
            // drops the overlay only after that.
            QTRY_VERIFY(!gate.briefingOverlay());
            QVERIFY(!p->showMorningBriefing());
        }
        p->dispose();
        p.reset();
        AppPaths::setRootForTests(QString());
    }

    // The card keeps its place in windows from narrow to wide, sliding up
    // into the middle.
    void cardFitsTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("600") << 600;
        QTest::newRow("1440") << 1440;
    }

    void cardFitsTheWindow()
    {
        QFETCH(int, width);
        _window->resize(width, 800);
        // 2000 letters without a space form one long word that offers no place to wrap, the
        // hardest case for both the width and the height of the card.
        briefing().setStateForTests(true, false, QString(2000, QLatin1Char('x')), false);
        MorningBriefingOverlay *overlay = open();
        // No gate sizes the overlay here, so the test spreads it over the window itself.
        overlay->setGeometry(_window->rect());
        // The card slides in, so its vertical position is retried until it rests in the middle,
        // within a pixel of rounding.
        QTRY_VERIFY(qAbs(overlay->card()->geometry().center().y() - overlay->rect().center().y()) <= 1);
        // The width is the same in both rows. In the 600 window that leaves 70 on either side.
        QCOMPARE(overlay->card()->width(), 460);
        QVERIFY(overlay->card()->height() <= 500);
        QVERIFY(qAbs(overlay->card()->geometry().center().x() - overlay->rect().center().x()) <= 1);
    }

    // Pictures of the card over the home screen for a look by eye: only
    // when ZARVO_SHOTS_DIR names a folder to write them to.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("korean");
        QTest::addColumn<bool>("loading");
        // Three widths, two themes, two languages and two states make 24 rows, with names such as
        // "600-dark-ko-loading".
        for (int width : {600, 1000, 1440})
            for (bool dark : {false, true})
                for (bool korean : {false, true})
                    for (bool loading : {false, true})
                        QTest::addRow("%d-%s-%s-%s", width, dark ? "dark" : "light", korean ? "ko" : "en",
                                      loading ? "loading" : "loaded")
                            << width << dark << korean << loading;
    }

    void screenshots()
    {
        const QString folder = qEnvironmentVariable("ZARVO_SHOTS_DIR");
        if (folder.isEmpty())
            QSKIP("set ZARVO_SHOTS_DIR to write the pictures");
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(bool, korean);
        QFETCH(bool, loading);
        if (dark)
            _f->p().toggleDarkMode();
        _f->p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        QApplication::setPalette(AppTheme::current(dark).palette());
        ZarvoStyle::install(dark);
        // Two of the four tasks, due tomorrow and today, are urgent, and three events follow,
        // which matches the numbers in the sample texts below.
        _f->setTasks({taskDue("a", 1), taskDue("b", 0), taskDue("c", 4), taskDue("d", std::nullopt)});
        QList<GoogleEvent> events;
        for (int i = 0; i < 3; ++i)
            events.append(GoogleEvent{QStringLiteral("e%1").arg(i), QString(), Clock::now().addDays(i), false,
                                      QStringLiteral("g%1").arg(i)});
        _f->p().calendar().setGoogleEventsForTests(events);
        briefing().toggleVoiceBriefing();
        const QString text = korean
            ? QString::fromUtf8("좋은 아침이에요! 오늘은 마감이 가까운 태스크가 2개 있습니다. 오전에는 보고서 초안을 마무리하고, "
                                "오후 3시 팀 회의 전에 발표 자료를 점검하세요. 캘린더에는 3개의 일정이 있습니다. "
                                "중요한 일부터 차근차근 처리하면 여유로운 하루가 될 거예요.")
            : QStringLiteral("Good morning! Two tasks are due soon: finish the report draft before noon and review "
                             "the slides before the 3 pm team meeting. Your calendar holds three events this week. "
                             "Start with the most important item and keep the afternoon free for follow-ups.");
        briefing().setStateForTests(true, loading, loading ? QString() : text, false);
        _window->resize(width, 820);
        // Made before the overlay, because later siblings are stacked on top. The window owns it.
        auto *home = new HomeScreen(_f->p(), _window.get());
        home->setGeometry(_window->rect());
        home->show();
        MorningBriefingOverlay *overlay = open();
        overlay->setGeometry(_window->rect());
        // Both the fade and the slide must have ended before the grab, or the picture would catch
        // the card in motion.
        QTRY_COMPARE(overlay->fadeValue(), 1.0);
        QTRY_VERIFY(qAbs(overlay->card()->geometry().center().y() - overlay->rect().center().y()) <= 1);
        const QString name = QStringLiteral("briefing-%1-%2-%3-%4.png")
                                 .arg(width)
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      korean ? QStringLiteral("ko") : QStringLiteral("en"),
                                      loading ? QStringLiteral("loading") : QStringLiteral("loaded"));
        // Saving does not create folders, so the row fails if the named one does not exist.
        QVERIFY(_window->grab().save(QDir(folder).filePath(name)));
        // A style sheet belongs to the whole application, so one left in place would carry over
        // into later rows.
        qApp->setStyleSheet(QString());
    }
};

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is defined in a source file and not in a header.
QTEST_MAIN(TestMorningBriefingOverlay)
#include "test_morning_briefing_overlay.moc"
