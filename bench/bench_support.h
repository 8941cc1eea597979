#pragma once

// Pieces the benchmark programs share: the run itself, a store without
// encryption, the lines of a busy memo and a provider over a throw-away store.
// Header-only, so each program stays one source file.

#include "platform/data_protection.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace BenchSupport {

// Runs the benchmarks the command line selects; the caller owns the Qt application.
inline int runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Drops every log message: the figures are for the work, not the terminal.
inline void silenceLog()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// The whole main of a program that measures widgets: offscreen unless a
// platform is set, logging silenced. App is QApplication; a template keeps
// this header free of the widget library.
template <typename App>
int runWidgetBenchmarks(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    silenceLog();
    return runBenchmarks(argc, argv);
}

// A machine without a usable key: the store keeps its values in clear text.
class NoProtection : public DataProtection
{
public:
    QCoro::Task<bool> ensureReady() override { co_return false; }
    bool isReady() const override { return false; }
    std::optional<QByteArray> protect(const QByteArray &) override { return std::nullopt; }
    std::optional<QByteArray> unprotect(const QByteArray &) override { return std::nullopt; }
};

// While it lives, a zero timer measures the gaps between event-loop turns:
// the longest is the longest stretch the UI thread was held. `onTurn` runs at
// every turn (to sample something else as well).
class StallMeter
{
public:
    explicit StallMeter(std::function<void()> onTurn = {})
    {
        _clock.start();
        _ticker.setInterval(0);
        QObject::connect(&_ticker, &QTimer::timeout, [this, onTurn] {
            note();
            if (onTurn)
                onTurn();
        });
        _ticker.start();
    }

    // The longest gap so far, the one still open included, in milliseconds.
    double longestMs()
    {
        note();
        return double(_longest) / 1e6;
    }

private:
    void note()
    {
        const qint64 now = _clock.nsecsElapsed();
        _longest = std::max(_longest, now - _last);
        _last = now;
    }

    QElapsedTimer _clock;
    QTimer _ticker;
    qint64 _last = 0;
    qint64 _longest = 0;
};

// Line `line` of a busy memo: the kinds the parser tells apart in turn, each
// made distinct by `number`.
inline QString memoLine(int line, int number)
{
    static const char *const kinds[] = {"D-3 발표 준비 %1", "meeting with team %1 tomorrow", "12/25 파티 준비 %1",
                                        "buy groceries %1", "오후 3시 회의 %1", "- [ ] write report %1"};
    return QString::fromUtf8(kinds[line % 6]).arg(number);
}

// The first `count` lines of a busy memo.
inline QStringList memoLines(int count)
{
    QStringList lines;
    for (int l = 0; l < count; ++l)
        lines << memoLine(l, l);
    return lines;
}

// Puts one memo page holding `lines` into the store, as the app saves it.
inline void storeOnePage(PreferenceStore &store, const QStringList &lines)
{
    const QJsonArray pages{QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                                       {QStringLiteral("title"), QStringLiteral("Page 1")},
                                       {QStringLiteral("text"), lines.join(QLatin1Char('\n'))}}};
    store.setString(QStringLiteral("zarvo_pages"), QString::fromUtf8(QJsonDocument(pages).toJson()));
}

// A provider over a store in its own temporary folder; `prepare` may fill the
// store before the provider sees it. Nobody is signed in.
struct StoreFixture
{
    QTemporaryDir dir;
    NoProtection protection;
    std::unique_ptr<ZarvoProvider> provider;

    explicit StoreFixture(const std::function<void(PreferenceStore &)> &prepare = {})
    {
        auto store = std::make_unique<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        store->load();
        if (prepare)
            prepare(*store);
        auto storage = std::make_unique<StorageService>();
        storage->initWith(std::move(store), &protection);
        provider = std::make_unique<ZarvoProvider>();
        provider->setStorageForTests(std::move(storage));
    }
};

} // namespace BenchSupport
