// An engine's output burst: 10,000 log lines and 1,000 steps, about 5 MB,
// arriving in 4 KB chunks, each handled line followed by a progress report
// as the engine clients make it (the report's lists share the run's).

#include "services/browser/engine_line_reader.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

QByteArray burst()
{
    QByteArray out;
    const QString pad(380, QLatin1Char('x'));
    for (int i = 0; i < 11'000; ++i) {
        QJsonObject o;
        if (i % 11 == 10) {
            o.insert(QStringLiteral("type"), QStringLiteral("step"));
            o.insert(QStringLiteral("number"), i / 11 + 1);
            o.insert(QStringLiteral("next_goal"), QString(QStringLiteral("goal ") + pad));
            o.insert(QStringLiteral("timing"), QJsonObject{{QStringLiteral("perceive_ms"), 120}, {QStringLiteral("tier"), 2}});
            o.insert(QStringLiteral("url"), QStringLiteral("https://example.com/"));
        } else {
            o = QJsonObject{{"type", "log"}, {"message", QString(QStringLiteral("line %1 ").arg(i) + pad)}};
        }
        out += QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    }
    return out;
}

void BM_EngineBurst_11kLines_4kChunks(benchmark::State &state)
{
    const QByteArray data = burst();
    for (auto _ : state) {
        EngineLineReader reader(true);
        qint64 reports = 0;
        qint64 seen = 0;
        const auto report = [&] {
            ComputerUseStatus s = ComputerUseStatus::make(QStringLiteral("running"));
            s.steps = reader.state().steps;
            s.logs = reader.state().logs;
            // Like the run's tab writer: reads the report, keeps none of it.
            seen += s.logs.size() + s.steps.size();
            ++reports;
        };
        for (qsizetype at = 0; at < data.size(); at += 4096)
            reader.feed(QString::fromUtf8(data.mid(at, 4096)), report);
        benchmark::DoNotOptimize(seen);
        if (reports != 11'000 || reader.state().steps.size() != 1000)
            state.SkipWithError("lines lost");
    }
    state.SetItemsProcessed(state.iterations() * 11'000);
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_EngineBurst_11kLines_4kChunks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
