// Screenshots becoming tasks: saving the clipboard bitmap of a full screen
// (1080p, 1440p, 4K) as a BMP file, from a ready bitmap block (the desktop
// clipboard of the other platform) and through the watcher's poll over this
// platform's clipboard (goal for 4K: under 150 ms), building the proxy
// request that carries the file (goal for 4K: under 300 ms), the peak extra
// memory of one 4K grab, and one countdown tick while a 200-task board and
// the share sheet are shown.
//
// The board and the sheet are widgets: this program needs zarvo_ui. Linked
// only to zarvo_logic it builds as an empty program that says so.
#if __has_include(<QWidget>)

#include "bench_support.h"
#include "platform/clipboard_images.h"
#include "providers/capture/capture_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/capture/desktop_clipboard_service.h"
#include "services/capture/share_receiver_service.h"
#include "services/core/preference_store.h"
#include "widgets/board/ai_panel.h"
#include "widgets/capture/share_command_overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

namespace {

QImage screen(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
    }
    return image;
}

// The block a desktop clipboard hands over for a 32-bit screen capture.
QByteArray dibBlock(int w, int h)
{
    QByteArray block(40 + qsizetype(w) * h * 4, '\x5a');
    qToLittleEndian<quint32>(40, block.data());
    qToLittleEndian<qint32>(w, block.data() + 4);
    qToLittleEndian<qint32>(h, block.data() + 8);
    qToLittleEndian<quint16>(1, block.data() + 12);
    qToLittleEndian<quint16>(32, block.data() + 14);
    qToLittleEndian<quint32>(0, block.data() + 16);
    qToLittleEndian<quint32>(0, block.data() + 32);
    return block;
}

class ReadyClipboard : public ClipboardImageSource
{
public:
    QByteArray block;
    quint32 sequenceNumber() override { return 1; }
    bool open() override { return true; }
    std::optional<QByteArray> bitmapBlock() override { return block; }
    void close() override {}
};

qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void removeSaved(const QString &folder)
{
    QDir(folder).removeRecursively();
}

} // namespace

// The save as the UI thread runs it: header, one output buffer, one write.
// The desktop clipboard hands the block over ready-made.
static void BM_ClipboardSave(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    QTemporaryDir dir;
    ReadyClipboard clip;
    clip.block = dibBlock(w, h);
    DesktopClipboardService service(dir.filePath(QStringLiteral("zarvo_clipboard_tmp")), &clip);
    for (auto _ : state) {
        const std::optional<QString> path = service.saveClipboardDibNow();
        benchmark::DoNotOptimize(path);
        state.PauseTiming();
        removeSaved(service.folder());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * clip.block.size());
}
BENCHMARK(BM_ClipboardSave)->Args({1920, 1080})->Args({2560, 1440})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The path this platform runs: the watcher's own poll over the desktop
// clipboard of this process (ClipboardImageSource::system(), Qt's clipboard),
// after a new screenshot landed there: the change is seen, the image is
// turned into a bitmap block and saved, and the path is handed on.
static void BM_ClipboardGrab_ThisPlatform(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    QTemporaryDir dir;
    const QImage image = screen(w, h);
    DesktopClipboardService service(dir.filePath(QStringLiteral("zarvo_clipboard_tmp")));
    int saved = 0;
    service.startWatching([&saved](const QString &) { ++saved; });
    service.stopWatching(); // the poll is driven here, not by its timer
    for (auto _ : state) {
        state.PauseTiming();
        removeSaved(service.folder());
        QGuiApplication::clipboard()->setImage(image);
        QCoreApplication::processEvents(); // the change notice moves the sequence
        const int before = saved;
        state.ResumeTiming();
        service._pollTick();
        if (saved != before + 1) {
            state.SkipWithError("the poll saved no bitmap");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClipboardGrab_ThisPlatform)->Args({1920, 1080})->Args({2560, 1440})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// Peak memory of one 4K grab above what was in use before it, as a multiple
// of the bitmap's size (the resident-set high-water mark is reset first).
static void BM_ClipboardGrabQt_4K_PeakMemory(benchmark::State &state)
{
    QTemporaryDir dir;
    const QImage image = screen(3840, 2160);
    const double bitmapKb = double(image.sizeInBytes()) / 1024.0;
    QGuiApplication::clipboard()->setImage(image);
    QtClipboardImageSource source;
    DesktopClipboardService service(dir.filePath(QStringLiteral("zarvo_clipboard_tmp")), &source);
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeSaved(service.folder());
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
            state.SkipWithError("cannot reset the high-water mark");
            return;
        }
        reset.close();
        const qint64 before = statusKb("VmRSS:");
        state.ResumeTiming();
        benchmark::DoNotOptimize(service.saveClipboardDibNow());
        state.PauseTiming();
        worst = std::max(worst, double(statusKb("VmHWM:") - before));
        state.ResumeTiming();
    }
    state.counters["peak_extra_MB"] = worst / 1024.0;
    state.counters["peak_per_bitmap"] = worst / bitmapKb;
}
BENCHMARK(BM_ClipboardGrabQt_4K_PeakMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

// The request of one shared image as the share flow makes it: the file
// (mapped), the prompt and the proxy body with the Base64 text written into
// it. Goal for a 4K screen capture: under 300 ms.
static void BM_ShareRequestBuild(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip_1.bmp"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(14, 'B') + dibBlock(w, h));
    }
    for (auto _ : state) {
        const QString prompt = ShareReceiverService::singleItemPrompt(QStringLiteral("2026-04-08"));
        const std::optional<QByteArray> body = ShareReceiverService::requestBodyForFile(
            QString::fromLatin1(ShareReceiverService::kEndpointTag), prompt, path);
        if (!body) {
            state.SkipWithError("the file could not be read");
            return;
        }
        benchmark::DoNotOptimize(body->size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShareRequestBuild)->Args({1920, 1080})->Args({2560, 1440})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// One running countdown tick with its notification reaching a shown
// 200-task board and the share sheet.
static void BM_CountdownTick_200Tasks(benchmark::State &state)
{
    BenchSupport::StoreFixture f([](PreferenceStore &store) {
        BenchSupport::storeOnePage(store, BenchSupport::memoLines(200));
    });
    ZarvoProvider &provider = *f.provider;
    provider.memo().timings().editPauseMs = 600'000;
    provider._loadUserData();
    provider.memo()._primeTasksFromMemo();
    CaptureController &capture = provider.capture();
    capture.timings().countdownTickMs = 3'600'000;
    capture.setAnalyzer([](QString, std::optional<QString>) -> QCoro::Task<QJsonObject> { co_return QJsonObject(); });

    QWidget window;
    window.resize(1280, 860);
    if (state.range(0)) {
        auto *panel = new AiPanel(provider, &window);
        panel->resize(520, 860);
    }
    window.show();
    QCoreApplication::processEvents();
    const QString image = f.dir.filePath(QStringLiteral("shot.bmp"));
    screen(1280, 720).save(image);
    capture.handleSharedImage(image);
    auto *overlay = new ShareCommandOverlay(provider, &window);
    overlay->setGeometry(window.rect());
    overlay->show();
    QObject::connect(&provider, &ZarvoProvider::changed, overlay, &ShareCommandOverlay::refresh);
    QCoreApplication::processEvents();

    int ticks = 0;
    for (auto _ : state) {
        if (++ticks == 59) { // never reach the run: start the image again
            state.PauseTiming();
            capture.handleSharedImage(image);
            QCoreApplication::processEvents();
            ticks = 0;
            state.ResumeTiming();
        }
        capture._countdownTick(image);
        QCoreApplication::processEvents();
    }
    state.counters["tasks"] = double(provider.memo().rawTasks().size());
    state.SetItemsProcessed(state.iterations());
}
// Arg 1: with the board shown; 0: the sheet alone.
BENCHMARK(BM_CountdownTick_200Tasks)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return BenchSupport::runWidgetBenchmarks<QApplication>(argc, argv);
}

#else
#include <cstdio>
int main()
{
    std::puts("bench_capture needs the widget library (zarvo_ui)");
    return 0;
}
#endif
