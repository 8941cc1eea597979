// The latest-items sheet's Gmail list paged out to 1,000 mails against the
// stand-in: one scroll frame (move the list, lay out what came into view and
// repaint the viewport). The goal is well under 16 ms a frame.
//
// The sheet is a widget: this program needs zarvo_ui. Linked only to
// zarvo_logic it builds as an empty program that says so.
#if __has_include(<QWidget>)

#include "backend_fixture.h"
#include "bench_support.h"
#include "mail_routes.h"
#include "models/platform_catalog.h"
#include "providers/mail/mail_controller.h"
#include "widgets/connectors/platform_latest_sheet.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <benchmark/benchmark.h>

namespace {
constexpr int kMails = 1000;

// Paging out a thousand mails is a hundred round trips to the stand-in:
// on a loaded machine each can take far longer than on a quiet one, so the
// wait is bounded by time, not by turns of the loop (which return at once
// when nothing is queued: a count of turns ran out in seconds under load).
constexpr int kPageOutLimitMs = 900'000;

template <typename Cond>
bool spinUntil(Cond cond)
{
    const QDeadlineTimer deadline(kPageOutLimitMs);
    while (!cond() && !deadline.hasExpired()) {
        // Sleeps until something comes in or a short while has passed.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return cond();
}

struct PagedSheet
{
    BackendFixture b;
    QWidget window;
    PlatformLatestSheet *sheet = nullptr;

    PagedSheet()
    {
        b.signInGoogle();
        b.p().mail().bindGmail(b.google().authClient());
        for (int i = 1; i <= kMails; ++i)
            mailStandIn(b.server.server())
                .addGmail(WorkspaceFixture::kEmail,
                          MailStandIn::gmailMessage(QStringLiteral("m%1").arg(i), QStringLiteral("Subject %1").arg(i),
                                                    QStringLiteral("\"Kim Ann\" <k@x.io>"),
                                                    QStringLiteral("Tue, 1 Dec 2026 09:00:00 +0900"), QStringLiteral("body"),
                                                    QStringLiteral("A two-line snippet of mail %1 that wraps in the list").arg(i)));
        window.resize(900, 800);
        window.show();
        sheet = new PlatformLatestSheet(b.p(), *PlatformCatalog::byId(QStringLiteral("gmail")), &window);
        sheet->open();
        spinUntil([&] { return !sheet->loading(); });
        // Scroll to the end until every page is in: to the new end once a
        // page came in, and a step back and forth at the end, as a user's
        // further scroll, only when nothing is coming in (setting the end
        // again when already there moves nothing and would ask for nothing).
        // Every scroll builds rows and lays the list out again: scrolling
        // at every turn of the loop made the paging out a minute of the UI
        // thread's time, and under load it did not end in five.
        QScrollBar *bar = sheet->listScroll()->verticalScrollBar();
        spinUntil([&] {
            if (!sheet->loadingMore()) {
                if (bar->value() < bar->maximum()) {
                    bar->setValue(bar->maximum());
                } else {
                    bar->setValue(std::max(0, bar->maximum() - 1));
                    bar->setValue(bar->maximum());
                }
            }
            return sheet->gmailMails().size() >= kMails && !sheet->loadingMore()
                   && sheet->mailRows().size() >= kMails;
        });
        bar->setValue(0);
        QCoreApplication::processEvents();
    }
};
} // namespace

// Made on first use, gone before the application: the sheet, its window
// and the stand-in must not outlive the event loop they belong to.
static std::unique_ptr<PagedSheet> g_sheet;

static void BM_LatestSheetScrollFrame_1000Mails(benchmark::State &state)
{
    if (!g_sheet)
        g_sheet = std::make_unique<PagedSheet>();
    PagedSheet &f = *g_sheet;
    if (f.sheet->gmailMails().size() < kMails) {
        state.SkipWithError("the sheet did not page out");
        return;
    }
    QScrollBar *bar = f.sheet->listScroll()->verticalScrollBar();
    QWidget *viewport = f.sheet->listScroll()->viewport();
    for (auto _ : state) {
        int v = bar->value() + 120;
        if (v > bar->maximum())
            v = 0;
        bar->setValue(v);
        QCoreApplication::sendPostedEvents();
        viewport->repaint();
    }
    state.counters["mails"] = double(f.sheet->gmailMails().size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LatestSheetScrollFrame_1000Mails)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchSupport::silenceLog();
    const int code = BenchSupport::runBenchmarks(argc, argv);
    g_sheet.reset();
    return code;
}

#else
#include <cstdio>
int main()
{
    std::puts("bench_latest_sheet needs the widget library (zarvo_ui)");
    return 0;
}
#endif
