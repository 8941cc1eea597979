// The local parser runs on the UI thread for the current page whenever the AI
// analysis fails, and for every other page whenever the all-projects view is
// rebuilt, so a long memo must parse in a few milliseconds and no single line
// may make it slower than linear.
#include "services/memo/ai_parser_service.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <iterator>

namespace {

// A realistic mix: plain lines, headers, separators, blank lines, checkboxes,
// dates, D-days, relative and clock times, Korean and English.
QString mixedMemo(int lines)
{
    static const QStringList kinds = {
        QStringLiteral("[오늘 할 일]"),
        QStringLiteral("- 장보기: 우유, 계란, 두부"),
        QStringLiteral("D-3 발표 준비 (PPT 20장)"),
        QStringLiteral("12/25 파티 준비"),
        QStringLiteral("[x] 보고서 제출"),
        QStringLiteral("오후 3시 팀 미팅"),
        QString(),
        QStringLiteral("1. call the bank about the loan"),
        QStringLiteral("30분 후 엄마한테 전화"),
        QStringLiteral("birthday gift for Minji"),
        QStringLiteral("---"),
        QStringLiteral("2025-01-15 IR 자료 정리"),
        QStringLiteral("내일 치과 예약 10:30 am"),
        QStringLiteral("언젠가 일본 여행 계획 세우기"),
        QStringLiteral("## 이번주"),
        QStringLiteral("이번주 해커톤 아이디어 정리"),
        QStringLiteral("read the paper on transformers"),
        QStringLiteral("ab"),
        QStringLiteral("이거 뭐지?"),
        QStringLiteral("   ☐ 세탁소 들르기   "),
    };
    QStringList out;
    out.reserve(lines);
    for (int i = 0; i < lines; ++i)
        out.append(kinds.at(i % kinds.size()));
    return out.join(QLatin1Char('\n'));
}

void run(benchmark::State &state, const QString &text, qint64 lines)
{
    const AiParserService parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.parseNotes(text));
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * text.size() * qint64(sizeof(QChar)));
    state.SetComplexityN(state.range(0));
}

} // namespace

static void BM_ParseNotes_10kLines(benchmark::State &state)
{
    const int lines = int(state.range(0));
    run(state, mixedMemo(lines), lines);
}
BENCHMARK(BM_ParseNotes_10kLines)->Arg(10000)->Unit(benchmark::kMillisecond);

// One line of "자정 10분 후" repeated: the minutes loop skips every duration
// that follows 자정 and searches again from where it ended, so each search
// must cost in proportion to what it reads, not to the whole line. Time per
// character at 200,000 characters against 10,000.
static void BM_ParseNotes_MidnightMinutesLine(benchmark::State &state)
{
    const int chars = int(state.range(0));
    const QString form = QStringLiteral("자정 10분 후 ");
    const QString line = form.repeated(chars / int(form.size()) + 1).left(chars);
    run(state, line, 1);
    state.counters["per_char"] = benchmark::Counter(double(chars), benchmark::Counter::kIsIterationInvariantRate
                                                                       | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseNotes_MidnightMinutesLine)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// A fixed yardstick that owes nothing to the parser: the same memo split into
// lines and each line lower-cased and searched once. The machine is shared,
// so the parser's figure is read as a ratio to this one from the same run.
static void BM_Reference_LowerCaseLines_10kLines(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QString text = mixedMemo(lines);
    for (auto _ : state) {
        qsizetype found = 0;
        for (const QStringView line : QStringView(text).split(u'\n'))
            found += line.toString().toLower().indexOf(u"오늘");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_Reference_LowerCaseLines_10kLines)->Arg(10000)->Unit(benchmark::kMillisecond);

// One line of n digits: every digit pattern meets one run of n digits.
static void BM_ParseNotes_DigitRun(benchmark::State &state)
{
    run(state, QStringLiteral("D-") + QString(int(state.range(0)), QLatin1Char('7')), 1);
}
BENCHMARK(BM_ParseNotes_DigitRun)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

// One line whose blanks sit between every part of "1 시간 30 분 후", so each
// blank-skipping step of the time patterns walks a long run.
static void BM_ParseNotes_BlankRun(benchmark::State &state)
{
    const QString blanks(int(state.range(0)) / 5, QLatin1Char(' '));
    run(state,
        QStringLiteral("1") + blanks + QStringLiteral("시간") + blanks + QStringLiteral("30") + blanks
            + QStringLiteral("분") + blanks + QStringLiteral("뒤") + blanks + QStringLiteral("x"),
        1);
}
BENCHMARK(BM_ParseNotes_BlankRun)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

// n blank lines (and one task): the line loop itself.
static void BM_ParseNotes_BlankLines(benchmark::State &state)
{
    const qint64 n = state.range(0);
    run(state, QString(int(n), QLatin1Char('\n')) + QStringLiteral("장보기"), n + 1);
}
BENCHMARK(BM_ParseNotes_BlankLines)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

// Digits and blanks alternating, "1 1 1 …": every digit starts a number that
// the time patterns must try and drop.
static void BM_ParseNotes_DigitBlankPairs(benchmark::State &state)
{
    run(state, QStringLiteral("1 ").repeated(int(state.range(0)) / 2) + QStringLiteral("시간"), 1);
}
BENCHMARK(BM_ParseNotes_DigitBlankPairs)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

// One line holding "오후 3시" n times.
static void BM_ParseNotes_AfternoonRepeats(benchmark::State &state)
{
    run(state, QStringLiteral("오후 3시 ").repeated(int(state.range(0))), 1);
}
BENCHMARK(BM_ParseNotes_AfternoonRepeats)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oN);

// One line made of one written form repeated to n characters, for every
// form the date and time rules treat specially: numbers that are quantities
// (each one a candidate date that is dropped), day words the rules cannot
// place, words that change a day, clock words and relative reminders. The
// time per character must not grow with n.
const char *const kLineForms[] = {
    "1.5L ",           "3.5시간 ",       "1.5일 ",          "12.5 만원 ",        "체중 3/4 감량 ", "임상 2/3상 ",
    "버전 2.1 ",       "20일 오후 3시 ", "Dec 22 at 7:40 ", "sat 7:00 pm ",      "다음달 수요일 ", "지난 금요일 ",
    "셋째 주 토요일 ", "마지막 금요일 ", "25년 3월 1일 ",   "내년 2월 29일 ",    "밤 1시 ",        "오후 3시 10분 전 ",
    "9시 10분후 ",     "2월 30일 ",      "1시간 뒤 알림 ",  "remind me in 2 hours ",
    "한 시간 반 뒤 ",  "오전 세시 ",     "in half an hour ", "다음 주말 ",        "D-3 오후 2시 ",  "자정 10분 후 ",
    "12/20 발표, 12/18 15:00 ", "화요일의 전날 ", "내일이 아니라 모레 ", "말고 ",      "시간   반 ",
    "이틀 뒤 오후 3시 ", "내일 회의, 이틀 뒤 오후 3시 ", "a week from now 9am ", "삼월 오일 오전 아홉시 삼십분 ",
    "다섯시 십분전 ", "한시 인하 ", "12/18부터 12/20까지 오전 9시 ", "월요일부터 금요일까지 ",
    "20일 회의 10분 뒤 알림 ", "30 minutes after midnight ", "noon tomorrow ", "next weekend at noon ",
    "by the 25th ", "내일 오후 3시 12/18~12/20 ",
};

static void BM_ParseNotes_LongLineOfForm(benchmark::State &state)
{
    const QString form = QString::fromUtf8(kLineForms[state.range(0)]);
    const int chars = int(state.range(1));
    const QString line = form.repeated(chars / int(form.size()) + 1).left(chars);
    run(state, line, 1);
    state.SetLabel(form.trimmed().toStdString());
    // Shown as time per character.
    state.counters["per_char"] = benchmark::Counter(double(chars), benchmark::Counter::kIsIterationInvariantRate
                                                                       | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseNotes_LongLineOfForm)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(std::size(kLineForms)) - 1, 1), {10'000, 100'000, 200'000}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
