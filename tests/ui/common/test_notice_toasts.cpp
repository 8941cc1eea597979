#include "paint_count.h"
#include "recording_notifier.h"
#include "services/calendar/notification_service.h"
#include "theme/app_theme.h"
#include "widgets/common/notice_toasts.h"

#include <QDir>
#include <QImage>
#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// A window laid out as the app's: one view fills it through a layout, two
// small views lie in it, one in the top left corner and one at the left
// edge, where no notice stands.
struct LaidOutWindow
{
    QWidget window;
    QWidget *body = new QWidget;
    QWidget *corner = new QWidget(body);
    QWidget *edge = new QWidget(body);
    NoticeToasts *toasts;

    LaidOutWindow()
    {
        window.setAutoFillBackground(true);
        window.setPalette(AppTheme::current(false).palette());
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(body);
        corner->setGeometry(0, 0, 120, 40);
        edge->setGeometry(0, 300, 200, 60);
        toasts = new NoticeToasts(&window);
        toasts->setLook(false, AppLocale::en);
        window.resize(900, 600);
    }
    void add() { toasts->add(QStringLiteral("Zarvo alarm"), QStringLiteral("No microphone answers, so \"Hey Zarvo\" cannot listen.")); }
};

} // namespace

class TestNoticeToasts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        NotificationService::instance().setNotifier(nullptr);
        NotificationService::instance().setFallback(nullptr);
        NotificationService::instance().setInWindow(nullptr);
    }

    // With no notification service and no tray, a reminder shows inside the
    // window with the same texts and stays there until the user closes it.
    void noServiceNoTrayShowsInTheWindowUntilClosed()
    {
        QWidget window;
        window.resize(900, 600);
        auto *toasts = new NoticeToasts(&window);
        window.show();
        NotificationService &service = NotificationService::instance();
        QCoro::waitFor(service.init());
        service.setNotifier(std::make_shared<RecordingNotifier>(false));
        service.setFallback(std::make_shared<RecordingNotifier>(false));
        service.setInWindow(toasts->notifier());
        QCoro::waitFor(service.showNotification(QStringLiteral("Team meeting in 10 minutes"), QStringLiteral("Zarvo alarm")));
        QCoro::waitFor(service.showNotification(QStringLiteral("Call the bank"), QStringLiteral("Zarvo alarm")));
        QCOMPARE(service.route(), NotificationService::Route::inWindow);
        QCOMPARE(toasts->count(), 2);
        // The newest stands on top.
        QCOMPARE(toasts->texts(), (QStringList{QStringLiteral("Zarvo alarm\nCall the bank"),
                                              QStringLiteral("Zarvo alarm\nTeam meeting in 10 minutes")}));
        QVERIFY(toasts->isVisible());
        QVERIFY(window.rect().contains(toasts->geometry()));

        const QList<QPushButton *> closes = toasts->findChildren<QPushButton *>(QStringLiteral("noticeClose"));
        QCOMPARE(closes.size(), 2);
        QTest::mouseClick(closes.first(), Qt::LeftButton);
        QCOMPARE(toasts->count(), 1);
        QVERIFY(toasts->isVisible());
        QTest::mouseClick(toasts->findChildren<QPushButton *>(QStringLiteral("noticeClose")).constLast(), Qt::LeftButton);
        QTRY_COMPARE(toasts->count(), 0);
        QVERIFY(!toasts->isVisible());
    }

    // A notice that comes to a shown window repaints the place it stands and
    // nothing else: the views it does not cover get no paint event. It shows
    // what a notice in a window shown after it came shows, in the same place.
    void aNoticeRepaintsOnlyItsPlace()
    {
        LaidOutWindow shown;
        PaintCount count;
        count.watch(shown.corner);
        count.watch(shown.edge);
        shown.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QTRY_VERIFY(count.of(shown.corner) > 0 && count.of(shown.edge) > 0);
        QCoreApplication::processEvents();
        count.painted.clear();
        shown.add();
        QFrame *toast = shown.toasts->findChild<QFrame *>(QStringLiteral("noticeToast"));
        QVERIFY(toast);
        count.watch(toast);
        QTRY_VERIFY(count.of(toast) > 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
        QCOMPARE(count.of(shown.corner), 0);
        QCOMPARE(count.of(shown.edge), 0);
        QCOMPARE(shown.toasts->geometry().right(), 900 - NoticeToasts::kMargin - 1);
        QCOMPARE(shown.toasts->geometry().bottom(), 600 - NoticeToasts::kMargin - 1);

        LaidOutWindow before;
        before.add();
        before.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&before.window));
        QTRY_COMPARE(before.toasts->geometry(), shown.toasts->geometry());
        QCOMPARE(shown.window.grab().toImage(), before.window.grab().toImage());
    }

    // A notice stands over views that change (the board's cards enter and
    // flash under it): their repaints show it as it was, without painting
    // its texts again, until the notice itself changes.
    void aNoticeOverChangingViewsIsNotPaintedAgain()
    {
        LaidOutWindow shown;
        QWidget *under = new QWidget(shown.body);
        under->setAutoFillBackground(true);
        under->setGeometry(0, 0, 900, 600);
        under->lower();
        shown.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        shown.add();
        QFrame *toast = shown.toasts->findChild<QFrame *>(QStringLiteral("noticeToast"));
        QVERIFY(toast);
        PaintCount count;
        auto *title = toast->findChild<QLabel *>(QStringLiteral("noticeTitle"));
        auto *body = toast->findChild<QLabel *>(QStringLiteral("noticeBody"));
        count.watch(title);
        count.watch(body);
        QTRY_VERIFY(count.of(title) > 0 && count.of(body) > 0);
        PaintCount::flush();
        const QImage before = shown.window.grab().toImage();
        count.painted.clear();

        PaintCount under_;
        under_.watch(under);
        for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::green)})
            PaintCount::after([&] {
                QPalette palette = under->palette();
                palette.setColor(QPalette::Window, colour);
                under->setPalette(palette);
            });
        QCOMPARE(under_.of(under), 3);
        QCOMPARE(count.of(title), 0);
        QCOMPARE(count.of(body), 0);
        // The view shows its last colour around the notice, and the notice
        // shows what it showed.
        const QImage now = shown.window.grab().toImage();
        const QRect place = shown.toasts->geometry();
        QCOMPARE(now.pixelColor(place.left() - 4, place.center().y()), QColor(Qt::green));
        const QPoint inside = shown.toasts->mapTo(&shown.window, toast->geometry().center());
        QCOMPARE(now.pixelColor(inside), before.pixelColor(inside));

        // A change of its own is painted.
        shown.toasts->setLook(true, AppLocale::en);
        PaintCount::flush();
        QTRY_VERIFY(count.of(title) > 0);
    }

    // A notice that comes once the window is gone is not taken.
    void goneWindowTakesNothing()
    {
        std::shared_ptr<DesktopNotifier> notifier;
        {
            QWidget window;
            notifier = (new NoticeToasts(&window))->notifier();
            QVERIFY(QCoro::waitFor(notifier->reachable()));
        }
        QVERIFY(!QCoro::waitFor(notifier->reachable()));
        QVERIFY(!QCoro::waitFor(notifier->notify(QStringLiteral("Zarvo"), QStringLiteral("t"), QStringLiteral("b"))));
    }

    // Pictures of the notice: set ZARVO_SHOT_DIR to write them.
    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("ko");
        QTest::newRow("light en") << false << false;
        QTest::newRow("dark en") << true << false;
        QTest::newRow("light ko") << false << true;
        QTest::newRow("dark ko") << true << true;
    }
    void pictures()
    {
        const QString folder = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (folder.isEmpty())
            QSKIP("ZARVO_SHOT_DIR not set");
        QFETCH(bool, dark);
        QFETCH(bool, ko);
        QWidget window;
        window.setAutoFillBackground(true);
        window.setPalette(AppTheme::current(dark).palette());
        window.resize(900, 420);
        auto *toasts = new NoticeToasts(&window);
        toasts->setLook(dark, ko ? AppLocale::ko : AppLocale::en);
        window.show();
        toasts->add(ko ? QStringLiteral("Zarvo 알람") : QStringLiteral("Zarvo alarm"),
                    ko ? QStringLiteral("팀 회의 10분 전이에요") : QStringLiteral("Team meeting in 10 minutes"));
        toasts->add(ko ? QStringLiteral("Zarvo 로컬 에이전트 완료") : QStringLiteral("Zarvo local agent done"),
                    ko ? QStringLiteral("⚠️ 1개 단계 실패: 카카오톡 전송 실패") : QStringLiteral("⚠️ 1 step failed: KakaoTalk send failed"));
        QCoreApplication::processEvents();
        QVERIFY(window.grab().save(QDir(folder).filePath(
            QStringLiteral("in_window_notice_%1_%2.png").arg(dark ? "dark" : "light", ko ? "ko" : "en"))));
    }
};

QTEST_MAIN(TestNoticeToasts)
#include "test_notice_toasts.moc"
