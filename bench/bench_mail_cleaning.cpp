// The inbox answer cleans five mail bodies on the UI thread before it asks
// for a summary, so a large newsletter must clean in a few milliseconds and
// no markup (unclosed tags included) may make cleaning slower than linear.
#include "services/mail/gmail_service.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

// About `bytes` of newsletter HTML: styles, scripts, tables, entities.
QString htmlBody(int bytes)
{
    const QString block = QStringLiteral(
        "<style type=\"text/css\">.a{color:#333}.b{margin:0}</style>\n"
        "<table><tr><td class=\"a\">Weekly&nbsp;news &amp; updates</td><td>&lt;b&gt;bold&lt;/b&gt;</td></tr></table>\n"
        "<script>track('open');</script>\n"
        "<p>이번 주 소식입니다. Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\n\n\n"
        "<div>\t\t  Read more   at <a href=\"https://example.com/x?utm=1\">example.com</a></div>\n");
    QString out;
    out.reserve(bytes + block.size());
    while (out.size() < bytes)
        out += block;
    return out;
}

QString repeated(const QString &piece, int count)
{
    QString out;
    out.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

void runClean(benchmark::State &state, const QString &body)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GmailService::_cleanBodyForDisplay(body));
    state.SetBytesProcessed(state.iterations() * body.size() * qsizetype(sizeof(QChar)));
    state.SetItemsProcessed(state.iterations());
}

void BM_CleanBody_Html1MB(benchmark::State &state)
{
    runClean(state, htmlBody(1 << 20));
}
BENCHMARK(BM_CleanBody_Html1MB)->Unit(benchmark::kMillisecond);

// 10k, 20k and 40k unclosed "<style" tags: linear time doubles with the count.
void BM_CleanBody_UnclosedStyles(benchmark::State &state)
{
    runClean(state, repeated(QStringLiteral("<style"), int(state.range(0))));
}
BENCHMARK(BM_CleanBody_UnclosedStyles)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMicrosecond);

// The same for "<" without ">" and for styles whose ">" comes but no close.
void BM_CleanBody_OpenStylesNoClose(benchmark::State &state)
{
    runClean(state, repeated(QStringLiteral("<style>x "), int(state.range(0))));
}
BENCHMARK(BM_CleanBody_OpenStylesNoClose)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMicrosecond);

void BM_CleanBody_BareAngles(benchmark::State &state)
{
    runClean(state, repeated(QStringLiteral("a<b "), int(state.range(0))));
}
BENCHMARK(BM_CleanBody_BareAngles)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
