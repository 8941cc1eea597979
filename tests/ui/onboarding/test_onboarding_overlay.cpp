/*
 * Checks the guide that dims a window, leaves a hole around one target and places a card near it.
 * The geometry is tested through static functions with plain numbers. Other tests use Guide, which
 * marks one widget with a key, starts the onboarding and lays the overlay over the window; they
 * reach a step by pressing the primary button that many times. The step index decides the texts,
 * the buttons and the target, and the target rectangle is awaited where it may settle later. One
 * test lets HomeScreen bring up the overlay by itself.
 */
#include "workspace_fixture.h"
#include "../home/shown_texts.h"

#include "providers/home/home_controller.h"
#include "providers/onboarding/onboarding_controller.h"
#include "screens/home_screen.h"
#include "theme/app_theme.h"
#include "widgets/onboarding/onboarding_overlay.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QPaintEvent>
#include <QTest>

namespace {

// A window with one marked target and the guide over it.
struct Guide
{
    // Declared before the window, and so destroyed after it: the window takes the overlay with it,
    // and the overlay works on this fixture's provider.
    BoardFixture f;
    QWidget window;
    // Both pointers are owned by the window as their parent, so nothing here deletes them.
    QWidget *target;
    OnboardingOverlay *overlay;

    // The key decides on which step the target is found: "memoInput" at index 1, "chatBar" at 3
    // and 4, "aiScheduler" at 5. On a step that looks for another key, the marked widget is not
    // the target.
    Guide(QSize size, QRect targetRect, const char *key = "memoInput")
    {
        window.resize(size);
        target = new QWidget(&window);
        target->setGeometry(targetRect);
        target->setProperty("onboardingKey", QLatin1String(key));
        // Comes before the overlay is built, so that the overlay starts out on the first step of a
        // running guide.
        OnboardingController::of(f.p()).startOnboarding();
        overlay = new OnboardingOverlay(f.p(), &window);
        // The window has no layout, so the overlay is sized by hand here, and again in tests that
        // resize the window.
        overlay->setGeometry(QRect(QPoint(), size));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

// Notes whether a paint of the widget covered one point.
struct PaintWatch : QObject
{
    // In the watched widget's own coordinates, the same ones a paint event's region uses.
    QPoint point;
    bool painted = false;
    PaintWatch(QWidget *w, QPoint p)
        : point(p)
    {
        // Qt drops the filter by itself when this object is destroyed, so a test can keep the
        // watch on its stack.
        w->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        // The type has to be tested first, since the cast to QPaintEvent is valid for paint events
        // alone.
        if (e->type() == QEvent::Paint && static_cast<QPaintEvent *>(e)->region().contains(point))
            painted = true;
        // False lets the event go on to the widget, which still paints as usual.
        return false;
    }
};

} // namespace

class TestOnboardingOverlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The card goes above a target whose centre is in the lower half and below one in the upper
    // half, centred on it, and is then kept 16 from the edges. In the first row the target's
    // centre is at x 200, so the card's left is 200 - 165 = 35 and its top 600 - 16 - 150 = 434.
    void cardPlacement_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<int>("cardHeight");
        QTest::addColumn<QRect>("card");
        // Lower half: above the target, 16 between.
        QTest::newRow("lower half") << QSize(1000, 800) << QRectF(100, 600, 200, 100) << 150
                                    << QRect(35, 600 - 16 - 150, 330, 150);
        // Upper half: below it.
        QTest::newRow("upper half") << QSize(1000, 800) << QRectF(600, 100, 200, 60) << 150
                                    << QRect(535, 176, 330, 150);
        // The card is narrower than 330 in a narrow window and kept 16 from the sides.
        QTest::newRow("narrow, right edge") << QSize(300, 700) << QRectF(250, 50, 40, 40) << 120
                                            << QRect(16, 106, 268, 120);
        // A target taller than the room beside it: the card stays inside the window.
        QTest::newRow("tall target in the lower half") << QSize(1000, 800) << QRectF(300, 120, 500, 620) << 150
                                                       << QRect(385, 16, 330, 150);
        // Below the target the card would start at 710 + 16 = 726 and run out of the window, so it
        // is pulled up to 634. In the row before, above the target would mean 120 - 16 - 150 =
        // -46, which is raised to 16.
        QTest::newRow("tall target in the upper half") << QSize(1000, 800) << QRectF(300, 10, 500, 700) << 150
                                                       << QRect(385, 800 - 16 - 150, 330, 150);
        // A window lower than 96: the distance is held at 16 from the edge.
        QTest::newRow("low window, target below the middle") << QSize(500, 80) << QRectF(100, 60, 100, 10) << 50
                                                             << QRect(16, 80 - 16 - 50, 330, 50);
        // The target ends at 20, so 16 below it would be 36, and a card 50 high would reach 86 in
        // a window of 80. The top is held at 16 instead. Across, 150 - 165 = -15 is raised to 16
        // in both low rows.
        QTest::newRow("low window, target above the middle") << QSize(500, 80) << QRectF(100, 0, 100, 20) << 50
                                                             << QRect(16, 16, 330, 50);
    }

    void cardPlacement()
    {
        QFETCH(QSize, window);
        QFETCH(QRectF, target);
        QFETCH(int, cardHeight);
        QFETCH(QRect, card);
        QCOMPARE(OnboardingOverlay::cardGeometry(window, target, cardHeight), card);
    }

    void noTargetCentresTheCard()
    {
        // With no target the card sits in the middle: (1000 - 330) / 2 = 335 across and (800 -
        // 200) / 2 = 300 down.
        QCOMPARE(OnboardingOverlay::cardGeometry(QSize(1000, 800), std::nullopt, 200), QRect(335, 300, 330, 200));
    }

    void spotlightHoleIsGrownAndRounded()
    {
        // Grown by 6 on each side, the hole runs from 94 to 306 across and from 94 to 156 down.
        // The points below lie on either side of those edges.
        const QRectF target(100, 100, 200, 50);
        const QPainterPath path = OnboardingOverlay::spotlightPath(QSizeF(800, 600), target);
        // With the odd-even rule a point inside both the window's rectangle and the hole counts as
        // outside the path, so filling the path dims everything but the hole.
        QCOMPARE(path.fillRule(), Qt::OddEvenFill);
        QVERIFY(path.contains(QPointF(10, 10)));        // dimmed
        QVERIFY(!path.contains(QPointF(200, 125)));     // inside the target
        QVERIFY(!path.contains(QPointF(96, 125)));      // in the 6-pixel margin
        QVERIFY(path.contains(QPointF(92, 125)));       // beyond it
        QVERIFY(path.contains(QPointF(95, 95)));        // the rounded corner stays dimmed
        QVERIFY(!path.contains(QPointF(100, 100)));
        // Without a target there is no hole, so the point that was clear above is dimmed now.
        QVERIFY(OnboardingOverlay::spotlightPath(QSizeF(800, 600), std::nullopt).contains(QPointF(200, 125)));
    }

    // The first step has no target; one press leads to the step that looks for "memoInput". The
    // rectangle is the bare target in overlay coordinates, without the 6 pixels of the hole.
    void measuresTheMarkedTarget()
    {
        Guide g(QSize(1000, 700), QRect(40, 500, 300, 120));
        QCOMPARE(g.overlay->stepIndex(), 0);
        QVERIFY(!g.overlay->targetRect());
        QTest::mouseClick(g.overlay->primaryButton(), Qt::LeftButton);
        QTRY_COMPARE(g.overlay->targetRect(), std::optional<QRectF>(QRectF(40, 500, 300, 120)));
        // Target in the lower half: the card stands above it.
        QTRY_VERIFY(g.overlay->card()->geometry().bottom() < 500);
        // A resize moves the hole with the target.
        g.target->move(60, 100);
        g.window.resize(1100, 700);
        g.overlay->resize(1100, 700);
        QTRY_COMPARE(g.overlay->targetRect(), std::optional<QRectF>(QRectF(60, 100, 300, 120)));
        // The target now ends at 100 + 120 = 220 and lies in the upper half, so the card has
        // changed sides and stands below it.
        QTRY_VERIFY(g.overlay->card()->geometry().top() > 220);
    }

    // Leaving a step with a target repaints the old hole: the dimming comes
    // back there at once, not only where the card moved through.
    void leavingATargetRepaintsItsHole()
    {
        Guide g(QSize(1000, 700), QRect(40, 500, 300, 120));
        // The centre of the target: 40 + 150 and 500 + 60. The card does not cover it at rest on
        // either step: beside the target it ends above 500, and in the middle of the window it
        // starts at x 335. A paint here therefore speaks for the hole.
        PaintWatch watch(g.overlay, QPoint(190, 560));
        QTest::mouseClick(g.overlay->primaryButton(), Qt::LeftButton);
        QTRY_VERIFY(g.overlay->targetRect());
        QTRY_VERIFY(watch.painted);
        // Cleared before going back, or the paint that opened the hole would pass for the one that
        // closes it.
        watch.painted = false;
        QTest::mouseClick(g.overlay->backButton(), Qt::LeftButton);
        // Checked without waiting: the target has to be gone as soon as the press is handled,
        // while the repaint may come later.
        QVERIFY(!g.overlay->targetRect());
        QTRY_VERIFY(watch.painted);
    }

    // The card and its texts take the theme's colours, and the other
    // theme's after a switch.
    void followsTheTheme()
    {
        Guide g(QSize(1000, 700), QRect(40, 40, 200, 100));
        QFrame *card = g.overlay->card();
        for (bool dark : {false, true}) {
            // Toggles only when the mode differs, so the loop does not depend on the mode the
            // fixture starts in.
            if (g.f.p().isDarkMode() != dark)
                g.f.p().toggleDarkMode();
            const ThemeData t = AppTheme::current(dark);
            QCOMPARE(g.overlay->titleLabel()->palette().color(QPalette::WindowText), t.mainText);
            QCOMPARE(g.overlay->bodyLabel()->palette().color(QPalette::WindowText), t.secondaryText);
            // In the card's left padding, clear of its texts and corners.
            const QPoint inside = card->geometry().topLeft() + QPoint(6, card->height() / 2);
            QCOMPARE(g.window.grab().toImage().pixelColor(inside),
                     dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white));
        }
    }

    void buttonsAndSteps()
    {
        Guide g(QSize(1000, 700), QRect(40, 40, 200, 100));
        // isHidden() tells whether the button itself was hidden, whatever the state of its
        // parents, which isVisible() would mix in.
        QVERIFY(g.overlay->backButton()->isHidden());
        QCOMPARE(g.overlay->counterLabel()->text(), QStringLiteral("1 / 8"));
        // Seven presses lead from index 0 to index 7, the last of the eight steps.
        for (int i = 0; i < 7; ++i)
            QTest::mouseClick(g.overlay->primaryButton(), Qt::LeftButton);
        QCOMPARE(g.overlay->stepIndex(), 7);
        QCOMPARE(g.overlay->primaryButton()->text(), QStringLiteral("Get started"));
        QVERIFY(!g.overlay->backButton()->isHidden());
        QTest::mouseClick(g.overlay->backButton(), Qt::LeftButton);
        // Back to index 6, where the primary button must lose its closing text again.
        QCOMPARE(g.overlay->stepIndex(), 6);
        QCOMPARE(g.overlay->primaryButton()->text(), QStringLiteral("Next"));
        // Switched while the overlay is open, so the texts must follow a change of language and
        // not just the one at the start.
        g.f.p().setLocale(AppLocale::ko);
        QTest::mouseClick(g.overlay->primaryButton(), Qt::LeftButton);
        QCOMPARE(g.overlay->primaryButton()->text(), QStringLiteral("시작하기"));
        QCOMPARE(g.overlay->skipButton()->text(), QStringLiteral("건너뛰기"));
        // On the last step the same button ends the guide and stores that it is done.
        QTest::mouseClick(g.overlay->primaryButton(), Qt::LeftButton);
        QVERIFY(!OnboardingController::of(g.f.p()).onboardingActive());
        // Compared as an optional: a key that was not written gives nullopt and fails, just as a
        // stored false would.
        QCOMPARE(g.f.prefs().getBool(QStringLiteral("zarvo_onboarding_done")), std::optional<bool>(true));
    }

    // Every step's title, text and buttons in the chosen language: the
    // Korean as the guide has always said it, and no Hangul in English.
    void stepsSpeakOneLanguage_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("en") << false
                            << QStringList{QStringLiteral("Welcome!"), QStringLiteral("Jot tasks here"),
                                           QStringLiteral("Connect your apps"), QStringLiteral("Computer control"),
                                           QStringLiteral("Voice mode"), QStringLiteral("AI Scheduler"),
                                           QStringLiteral("Enrich tasks"), QStringLiteral("All set!")};
        QTest::newRow("ko") << true
                            << QStringList{QStringLiteral("환영해요!"), QStringLiteral("여기에 할일을 적으세요"),
                                           QStringLiteral("커넥터를 연결하세요"), QStringLiteral("Computer 제어 모드"),
                                           QStringLiteral("보이스 모드"), QStringLiteral("AI 스케줄러"),
                                           QStringLiteral("추가 보강"), QStringLiteral("준비 끝!")};
    }

    void stepsSpeakOneLanguage()
    {
        QFETCH(bool, korean);
        QFETCH(QStringList, titles);
        // Guards titles[i] below: a step added without its title here fails at this line instead
        // of reading past the end of the list.
        QCOMPARE(titles.size(), OnboardingOverlay::kStepCount);
        Guide g(QSize(1000, 700), QRect(40, 40, 200, 100));
        // The overlay already exists and shows its first step, so even that one has to change its
        // texts.
        g.f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        for (int i = 0; i < OnboardingOverlay::kStepCount; ++i) {
            QTRY_COMPARE(g.overlay->stepIndex(), i);
            QCOMPARE(g.overlay->titleLabel()->text(), titles[i]);
            if (korean) {
                // The title was compared word for word, so it is enough that the body has some
                // Hangul. In English the whole overlay is searched, buttons and counter included.
                QVERIFY2(hasHangul(g.overlay->bodyLabel()->text()), qPrintable(g.overlay->bodyLabel()->text()));
            } else {
                const QStringList hangul = hangulTexts(g.overlay);
                QVERIFY2(hangul.isEmpty(), qPrintable(hangul.join(QStringLiteral(" | "))));
            }
            // No press on the last step, as it would end the guide.
            if (i + 1 < OnboardingOverlay::kStepCount)
                QTest::mouseClick(g.overlay->primaryButton(), Qt::LeftButton);
        }
    }

    void skipOnStepThreeStoresDone()
    {
        // Two presses lead to index 2, which the counter shows as 3. Skipping has to leave the
        // same stored mark as going through to the end.
        Guide g(QSize(1000, 700), QRect(40, 40, 200, 100));
        QTest::mouseClick(g.overlay->primaryButton(), Qt::LeftButton);
        QTest::mouseClick(g.overlay->primaryButton(), Qt::LeftButton);
        QCOMPARE(g.overlay->counterLabel()->text(), QStringLiteral("3 / 8"));
        QTest::mouseClick(g.overlay->skipButton(), Qt::LeftButton);
        QVERIFY(!OnboardingController::of(g.f.p()).onboardingActive());
        QCOMPARE(g.f.prefs().getBool(QStringLiteral("zarvo_onboarding_done")), std::optional<bool>(true));
    }

    void narrowWindowSwitchesTabForTheScheduler_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tab");
        QTest::newRow("narrow") << 500 << 1;
        QTest::newRow("wide") << 900 << 0;
    }

    void narrowWindowSwitchesTabForTheScheduler()
    {
        QFETCH(int, width);
        QFETCH(int, tab);
        // The target is marked for the scheduler step alone, which is index 5 and takes five
        // presses.
        Guide g(QSize(width, 700), QRect(20, 20, 100, 40), "aiScheduler");
        for (int i = 0; i < 5; ++i)
            QTest::mouseClick(g.overlay->primaryButton(), Qt::LeftButton);
        QCOMPARE(g.overlay->stepIndex(), 5);
        // The narrow window must have moved to tab 1 by the end of the press; the wide one stays
        // on 0. The rectangle below may arrive later and is awaited.
        QCOMPARE(g.f.p().home().mobileTab(), tab);
        QTRY_COMPARE(g.overlay->targetRect(), std::optional<QRectF>(QRectF(20, 20, 100, 40)));
    }

    void homeScreenStartsTheGuideForANewUser()
    {
        BoardFixture f;
        HomeScreen screen(f.p());
        // The root gate refreshes the home screen on every notification.
        connect(&f.p(), &ZarvoProvider::changed, &screen, &HomeScreen::refresh);
        screen.resize(1200, 800);
        screen.show();
        // Nothing here starts the onboarding: the fixture stands for a user without a stored mark,
        // and the screen brings up the guide once the event loop runs.
        QTRY_VERIFY(screen.onboardingOverlay());
        QVERIFY(screen.onboardingOverlay()->isVisible());
        QCOMPARE(screen.onboardingOverlay()->geometry(), screen.rect());
        QTest::mouseClick(screen.onboardingOverlay()->skipButton(), Qt::LeftButton);
        // Called by hand so that the two checks below need no waiting. The slot must go as well as
        // the overlay, or an empty layer would stay over the screen.
        screen.refresh();
        QVERIFY(!screen.onboardingOverlay());
        QVERIFY(!screen.slot("onboardingOverlaySlot")->isVisible());
    }

    // Steps that talk about one control ring that control of their target;
    // without it, the whole target.
    void stepsRingTheControlTheyTalkAbout_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("present");
        QTest::newRow("4: the plus menu") << 3 << QStringLiteral("plusMenuButton") << true;
        QTest::newRow("5: the mic") << 4 << QStringLiteral("chatSendButton") << true;
        QTest::newRow("5: no mic, the chat bar") << 4 << QStringLiteral("chatSendButton") << false;
    }

    void stepsRingTheControlTheyTalkAbout()
    {
        QFETCH(int, step);
        QFETCH(QString, control);
        QFETCH(bool, present);
        Guide g(QSize(1000, 700), QRect(40, 400, 500, 120), "chatBar");
        // The control is added before the presses, so it is there when its step looks for it by
        // object name inside the marked target.
        if (present) {
            auto *button = new QWidget(g.target);
            button->setObjectName(control);
            button->setGeometry(440, 70, 36, 36);
            // A child made after its parent was shown stays hidden until it is shown itself.
            button->show();
        }
        for (int i = 0; i < step; ++i)
            QTest::mouseClick(g.overlay->primaryButton(), Qt::LeftButton);
        QCOMPARE(g.overlay->stepIndex(), step);
        // The control's place is relative to the target: 40 + 440 = 480 and 400 + 70 = 470.
        // Without the control the whole chat bar is ringed.
        const QRectF expected = present ? QRectF(480, 470, 36, 36) : QRectF(40, 400, 500, 120);
        QTRY_COMPARE(g.overlay->targetRect(), std::optional<QRectF>(expected));
    }

    // A target against the window's edge keeps its ring inside the window.
    void ringStaysInsideTheWindow()
    {
        // The target touches the left and bottom edges, so its ring would reach outside the window
        // by the full growth on both.
        Guide g(QSize(1000, 700), QRect(0, 600, 500, 100), "memoInput");
        QTest::mouseClick(g.overlay->primaryButton(), Qt::LeftButton);
        QTRY_VERIFY(g.overlay->targetRect());
        const QRectF ring = g.overlay->targetRect()->adjusted(-OnboardingOverlay::kHoleGrow, -OnboardingOverlay::kHoleGrow,
                                                              OnboardingOverlay::kHoleGrow, OnboardingOverlay::kHoleGrow);
        // Holds only if the stored rectangle was cut back first. With a growth of 6 its left must
        // be at least 6 and its bottom at most 694.
        QVERIFY(QRectF(0, 0, 1000, 700).contains(ring));
        // The top is left alone, since 600 - 6 = 594 is still inside the window.
        QCOMPARE(g.overlay->targetRect()->top(), 600.0);
        // The card stands above it, whole.
        QTRY_VERIFY(g.overlay->card()->geometry().bottom() < 600);
        QVERIFY(g.overlay->card()->geometry().top() >= 0);
    }
};

// Runs the slots above under a QApplication; the .moc include that follows belongs to the Q_OBJECT
// class in this .cpp.
QTEST_MAIN(TestOnboardingOverlay)
#include "test_onboarding_overlay.moc"
