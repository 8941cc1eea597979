#include "backend_fixture.h"
#include "mail_routes.h"
#include "models/platform_catalog.h"
#include "providers/mail/mail_controller.h"
#include "widgets/connectors/gmail_row.h"
#include "widgets/connectors/platform_latest_sheet.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {
const QString kListPath = QStringLiteral("/gmail/v1/users/me/messages");

// Lets every pass that the last step queued (layouts, resizes, deferred
// page requests) run, without waiting on the clock.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
} // namespace

// The Gmail list of the latest-items sheet builds its rows as they come into
// view and asks for the next page when its end row comes into view, against
// the stand-in's inbox (which counts the list requests).
class TestLatestSheetPaging : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> _b;
    std::unique_ptr<QWidget> _window;

    MailStandIn &mail() { return mailStandIn(_b->server.server()); }

    // List requests the stand-in answered, failed ones included.
    static int listRequests()
    {
        static const QRegularExpression answered(QStringLiteral("\\[DevServer\\] GET /gmail/v1/users/me/messages \\d{3}"));
        int n = 0;
        for (const QString &line : std::as_const(capturedLog()))
            n += answered.match(line).hasMatch();
        return n;
    }

    PlatformLatestSheet *openGmail(int width, int height)
    {
        _window->resize(width, height);
        _window->show();
        auto *sheet = new PlatformLatestSheet(_b->p(), *PlatformCatalog::byId(QStringLiteral("gmail")), _window.get());
        sheet->open();
        return sheet;
    }

    // Scrolls towards the end of the loaded list until it is reached or a
    // next page is asked for, whichever comes first.
    static void scrollToEnd(PlatformLatestSheet *sheet)
    {
        QScrollBar *bar = sheet->listScroll()->verticalScrollBar();
        for (int i = 0; i < 50 && !sheet->loadingMore(); ++i) {
            settle();
            if (bar->value() == bar->maximum() && sheet->mailRows().size() == sheet->gmailMails().size())
                break;
            bar->setValue(bar->maximum());
        }
    }

    // Waits until no page is loading or about to be asked for.
    static bool idle(PlatformLatestSheet *sheet)
    {
        for (int i = 0; i < 100; ++i) {
            if (!QTest::qWaitFor([&] { return !sheet->loadingMore(); }))
                return false;
            settle();
            if (!sheet->loadingMore())
                return true;
        }
        return false;
    }

    static bool sheetIsFull(PlatformLatestSheet *sheet)
    {
        settle();
        return sheet->listScroll()->verticalScrollBar()->maximum() > 0;
    }

private Q_SLOTS:
    void initTestCase() { startLogCapture(); }

    void init()
    {
        _b = std::make_unique<BackendFixture>();
        QVERIFY2(_b->server.isRunning(), qPrintable(_b->server.errorString()));
        _b->signInGoogle();
        _b->p().mail().bindGmail(_b->google().authClient());
        for (int i = 1; i <= 100; ++i)
            mail().addGmail(WorkspaceFixture::kEmail,
                            MailStandIn::gmailMessage(QStringLiteral("m%1").arg(i), QStringLiteral("Subject %1").arg(i),
                                                      QStringLiteral("\"Kim Ann\" <k@x.io>"),
                                                      QStringLiteral("Tue, 1 Dec 2026 09:00:00 +0900"),
                                                      QStringLiteral("body %1").arg(i),
                                                      QStringLiteral("snippet %1").arg(i)));
        capturedLog().clear();
        _window = std::make_unique<QWidget>();
    }

    void cleanup()
    {
        _window.reset();
        _b.reset();
    }

    void firstPageShorterThanTheSheetPagesUntilFull()
    {
        // About 1,900 pixels of list: one page of 20 rows does not fill it.
        PlatformLatestSheet *sheet = openGmail(700, 2700);
        QTRY_VERIFY(!sheet->loading());
        QTRY_VERIFY(sheet->gmailMails().size() >= 40);
        QVERIFY(idle(sheet));
        QVERIFY(sheetIsFull(sheet));
        const int pages = int(sheet->gmailMails().size()) / PlatformLatestSheet::kPageSize;
        QCOMPARE(listRequests(), pages);
        QVERIFY2(pages < 5, "paged beyond what fills the sheet");
        QVERIFY(sheet->gmailNextPageToken().has_value());
    }

    void aViewThatGrowsPagesOn()
    {
        PlatformLatestSheet *sheet = openGmail(700, 600);
        QTRY_VERIFY(!sheet->loading());
        QVERIFY(sheetIsFull(sheet));
        QCOMPARE(listRequests(), 1);
        const int built = int(sheet->mailRows().size());
        QVERIFY2(built < 20, "rows built beyond the view");

        _window->resize(700, 2700);
        QTRY_VERIFY(sheet->mailRows().size() > built);
        QTRY_VERIFY(sheet->gmailMails().size() >= 40);
        QVERIFY(idle(sheet));
        QVERIFY(sheetIsFull(sheet));
    }

    void scrollingNearTheEndPagesAndAFailedPageWaitsForAFurtherScroll()
    {
        PlatformLatestSheet *sheet = openGmail(700, 600);
        QTRY_VERIFY(!sheet->loading());
        settle();
        QCOMPARE(listRequests(), 1);

        scrollToEnd(sheet);
        QTRY_COMPARE(sheet->gmailMails().size(), 40);
        QVERIFY(idle(sheet));
        QCOMPARE(listRequests(), 2);

        // The next page fails: the list and the token stay.
        _b->server.injectFault(kListPath, 1, 503);
        const std::optional<QString> token = sheet->gmailNextPageToken();
        scrollToEnd(sheet);
        QTRY_COMPARE(listRequests(), 3);
        QVERIFY(idle(sheet));
        QCOMPARE(sheet->gmailMails().size(), 40);
        QCOMPARE(sheet->gmailNextPageToken(), token);

        // Rebuilds of the end row (a resize, the list built again) do not ask again.
        _window->resize(720, 640);
        settle();
        _window->resize(700, 600);
        settle();
        QCOMPARE(listRequests(), 3);

        // A further scroll towards the end asks again.
        QScrollBar *bar = sheet->listScroll()->verticalScrollBar();
        bar->setValue(bar->maximum() - 80);
        settle();
        bar->setValue(bar->maximum());
        QTRY_COMPARE(listRequests(), 4);
        QTRY_COMPARE(sheet->gmailMails().size(), 60);
        QVERIFY(idle(sheet));

        // At the very end the bar cannot move; a wheel turned towards the end
        // after another failure asks again.
        scrollToEnd(sheet);
        QTRY_COMPARE(listRequests(), 5);
        QVERIFY(idle(sheet));
        _b->server.injectFault(kListPath, 1, 503);
        scrollToEnd(sheet);
        QTRY_COMPARE(listRequests(), 6);
        QVERIFY(idle(sheet));
        settle();
        QCOMPARE(listRequests(), 6);
        QWidget *viewport = sheet->listScroll()->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QTRY_COMPARE(listRequests(), 7);
        QTRY_COMPARE(sheet->gmailMails().size(), 100);
        QVERIFY(idle(sheet));
    }

    void closingDuringAPageLeavesNoTrace()
    {
        PlatformLatestSheet *sheet = openGmail(700, 600);
        QTRY_VERIFY(!sheet->loading());
        _b->server.injectFault(kListPath, 1, 0, 200);
        QPointer<PlatformLatestSheet> guard(sheet);
        scrollToEnd(sheet);
        QTRY_VERIFY(sheet->loadingMore());
        delete sheet;
        QTRY_COMPARE(listRequests(), 2);
        settle();
        QVERIFY(!guard);
    }
};

QTEST_MAIN(TestLatestSheetPaging)
#include "test_latest_sheet_paging.moc"
