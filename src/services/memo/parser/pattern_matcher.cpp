#include "services/memo/parser/pattern_matcher.h"

#include "models/text_space.h"
#include "services/memo/parser/day_forms.h"

#include <QStringView>
#include <QString>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>

namespace MemoParser {

#define AFTER_WORDS "(?:뒤|후|[fF][rR][oO][mM] [nN][oO][wW]|[lL][aA][tT][eE][rR])"

#define AM_PM "(?:[aA]|[pP])\\.?[mM]\\.?"

namespace {

// In Pattern order; "\s" stands for the blank class.
const char *const kPatternSources[int(Pattern::count)] = {
    // koreanFullDate: 2025년 4월 14일
    "(?<![0-9])([0-9]{4})\\s*+년\\s*+([0-9]{1,2})\\s*+월\\s*+([0-9]{1,2})\\s*+일",
    // specificDate: 2024-12-25, 2024.12.25
    "([0-9]{4})[/.\\-]([0-9]{1,2})[/.\\-]([0-9]{1,2})",
    // monthDay: 12/25, 12.25, 12/25/2025; never a piece of "1.2.3"
    "(?<![0-9.])([0-9]{1,2})[/.]([0-9]{1,2})(?:[/.]([0-9]{4}))?(?![0-9]|[/.][0-9])",
    // koreanMonthDay: 12월 25일
    "(?<![0-9])([0-9]{1,2})월\\s*+([0-9]{1,2})(?![0-9])",
    // dDay: D-3, d3
    "[Dd]-?([0-9]++)",
    // hoursMinutesLater: 1시간 30분 후
    "(?<![0-9])([0-9]++)\\s*+시간\\s*+([0-9]++)\\s*+분\\s*+(?:뒤|후)",
    // minutesLater: 30분 뒤, 5 min later
    "(?<![0-9])([0-9]++)\\s*+(?:분|[mM][iI][nN](?:[uU][tT][eE][sS]?)?)\\s*+" AFTER_WORDS,
    // hoursLater: 2시간 후, 2h from now, 2 hours later
    "(?<![0-9])([0-9]++)\\s*+(?:시간|[hH](?:[oO][uU][rR][sS]?|[rR][sS]?)?)\\s*+" AFTER_WORDS,
    // inLater: in 2 hours, in 30 min
    "(?<![A-Za-z])[iI][nN]\\s++([0-9]++)\\s*+(?:([hH](?:[oO][uU][rR][sS]?|[rR][sS]?)?)"
    "|[mM][iI][nN](?:[uU][tT][eE][sS]?|[sS])?)(?![A-Za-z])",
    // koreanWeekday: 금요일, 이번주 금요일, 다음 주 월요일
    "(?:(다다음\\s*+주|다음\\s*+주|이번\\s*+주|차주|금주)\\s*+)?([월화수목금토일])요일",
    // englishWeekday (any case): friday, this friday, next monday
    "(?<![a-z])(?:(this|next|coming)\\s++)?(mon|tues|wednes|thurs|fri|satur|sun)day(?![a-z])",
    // koreanMeridiemHour: 오후 3시, 오후3시30분, 저녁 7시 반, 오후 3:30
    "(오전|오후|아침|저녁|밤|새벽|낮)\\s*+([0-9]{1,2})\\s*+"
    "(?:시(?!간)(?:\\s*+([0-9]{1,2})\\s*+분|\\s*+(반))?|:([0-9]{2}))",
    // meridiemFirst: PM 3:30, am 9
    "(?<![A-Za-z])(" AM_PM ")\\s*+([0-9]{1,2})(?::([0-9]{2}))?(?![0-9])",
    // clockTime: 10:30 pm
    "([0-9]{1,2}):([0-9]{2})\\s*+(오전|오후|" AM_PM ")?",
    // hourMeridiem: 3pm, 3 p.m.
    "(?<![0-9:.])([0-9]{1,2})\\s*+(" AM_PM ")(?![A-Za-z])",
    // koreanHour: 3시, 15시 30분, 3시 반, 3시에; not "D-3 시험" or "3시간"
    "(?<![0-9\\-])([0-9]{1,2})시(?=$|[^가-힣]|에|까지|부터|반|쯤|경|정각|전|후|엔|도|는|이|로)"
    "(?:\\s*+([0-9]{1,2})\\s*+분|\\s*+(반))?",
    // atHour: at 3
    "(?<![A-Za-z])[aA][tT]\\s++([0-9]{1,2})(?![0-9:.])",
    // yearMonthDay: 올해 3월 1일, 내년 2월 28일, 25년 3월 1일
    "(?<![0-9])(올해|금년|이번\\s*+해|내년|다음\\s*+해|[0-9]{2}\\s*+년)\\s*+([0-9]{1,2})\\s*+월\\s*+([0-9]{1,2})\\s*+일",
    // weekend: 이번 주말, 다음주 주말, 다음주말
    "(?<![가-힣])(다다음|다음|이번)\\s*+주(?:\\s*+주)?\\s*+말(?!일)",
    // dDayCount: D-3, as a count of days for a clock time
    "(?<![A-Za-z0-9])[Dd]-([0-9]{1,4})(?![0-9])",
    // afterNoonOrMidnight: 자정 10분 후, 정오 1시간 전, 정오
    "(자정|정오)\\s*+(?:([0-9]{1,2})\\s*+시간\\s*+)?(?:([0-9]{1,4})\\s*+분\\s*+)?(뒤|후|전)?",
    // englishWeekend (any case): this weekend, next weekend
    "(?<![a-z])(this|next)\\s++weekend(?![a-z])",
    // englishNoonOrMidnight (any case): noon, at midday, 30 minutes after
    // midnight, an hour before noon
    "(?<![a-z0-9])(?:(?:([0-9]{1,2})\\s*+(?:hours?|hrs?|h)\\s*+)?(?:(?:and\\s++)?([0-9]{1,4})\\s*+(?:minutes?|mins?)\\s*+)?"
    "(after|past|before|to)\\s++(?:the\\s++)?)?(noon|midday|midnight)(?![a-z])",
    // ordinalDay (any case): by the 25th, due the 3rd at noon; not "the 25th
    // of May", "by the 2nd floor"
    "(?<![a-z])(?:by|due|until|till|before)\\s++(?:the\\s++)?([0-9]{1,2})(?:st|nd|rd|th)(?![a-z0-9])"
    "(?=\\s*+(?:$|(?!\\s)[^a-z]|(?:at|for|and|or|please|latest|noon|midnight|morning|afternoon|evening|night|eod)(?![a-z])))",
    // unplacedDay, dayModifier and dayCount: joined from the tables below
    nullptr,
    nullptr,
    nullptr,
};

// Patterns whose English words match in any case.
bool isCaseless(Pattern which)
{
    return which == Pattern::englishWeekday || which == Pattern::unplacedDay || which == Pattern::dayModifier
           || which == Pattern::dayCount || which == Pattern::englishWeekend
           || which == Pattern::englishNoonOrMidnight || which == Pattern::ordinalDay;
}

#undef AFTER_WORDS

#undef AM_PM

// The patterns are compiled and matched the way QRegularExpression does it
// (UTF mode, JIT, invalid UTF-16 never matched, a larger JIT stack when the
// default one runs out), so every pattern reads the same. Calling PCRE2 here
// saves the per-call match object, context and captures list, which cost more
// than the match itself on a short line.
struct CompiledPattern
{
    pcre2_code_16 *code = nullptr;
    int groups = 0;
    bool jit = false;
};

CompiledPattern compile(Pattern which)
{
    const QString blank = QString::fromLatin1(TextSpace::kPatternSpaceClass);
    QString text = which == Pattern::unplacedDay   ? joinedDayForms(std::nullopt)
                   : which == Pattern::dayModifier ? joinedDayForms(DayFormKind::changesDay)
                   : which == Pattern::dayCount    ? joinedDayForms(DayFormKind::countsDays)
                                                   : QString::fromUtf8(kPatternSources[int(which)]);
    text.replace(QStringLiteral("\\s"), blank);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    CompiledPattern compiled;
    compiled.code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(text.utf16()), size_t(text.size()),
                                     PCRE2_UTF | (isCaseless(which) ? PCRE2_CASELESS : 0), &error, &errorOffset,
                                     nullptr);
    Q_ASSERT_X(compiled.code, "AiParserService", "a pattern does not compile");
    compiled.jit = pcre2_jit_compile_16(compiled.code, PCRE2_JIT_COMPLETE) == 0;
    uint32_t groups = 0;
    pcre2_pattern_info_16(compiled.code, PCRE2_INFO_CAPTURECOUNT, &groups);
    Q_ASSERT(groups < uint32_t(kMaxGroups));
    compiled.groups = int(groups);
    return compiled;
}

// Each pattern is compiled when first used: some serve only rare lines.
// Once it is, a match finds it by one atomic load, not through call_once,
// which costs a library call at every match.
const CompiledPattern &pattern(Pattern which)
{
    static std::array<CompiledPattern, size_t(Pattern::count)> patterns;
    static std::array<std::once_flag, size_t(Pattern::count)> compiled;
    static std::array<std::atomic<const CompiledPattern *>, size_t(Pattern::count)> ready{};
    if (const CompiledPattern *done = ready[size_t(which)].load(std::memory_order_acquire))
        return *done;
    std::call_once(compiled[size_t(which)], [which] {
        patterns[size_t(which)] = compile(which);
        ready[size_t(which)].store(&patterns[size_t(which)], std::memory_order_release);
    });
    return patterns[size_t(which)];
}

// Whether a text is well-formed UTF-16: every high surrogate followed by a
// low one, and no low one alone.
bool isValidUtf16(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if ((c & 0xF800) != 0xD800)
            continue;
        if (c >= 0xDC00 || i + 1 == n || (text[i + 1].unicode() & 0xFC00) != 0xDC00)
            return false;
        ++i;
    }
    return true;
}

// One thread's match data and JIT stack, kept across matches.
class MatchScratch
{
public:
    MatchScratch()
        : _data(pcre2_match_data_create_16(kMaxGroups, nullptr))
        , _context(pcre2_match_context_create_16(nullptr))
    {
        pcre2_jit_stack_assign_16(_context, &MatchScratch::stackOf, this);
    }
    ~MatchScratch()
    {
        pcre2_match_context_free_16(_context);
        pcre2_match_data_free_16(_data);
        if (_stack)
            pcre2_jit_stack_free_16(_stack);
    }
    MatchScratch(const MatchScratch &) = delete;
    MatchScratch &operator=(const MatchScratch &) = delete;

    // The match's result as pcre2_match gives it.
    int run(const CompiledPattern &compiled, QStringView text, qsizetype offset)
    {
        const pcre2_code_16 *code = compiled.code;
        static const char16_t empty = 0;
        const auto subject = reinterpret_cast<PCRE2_SPTR16>(text.utf16() ? text.utf16() : &empty);
        // A text checked once, or one without surrogates, is valid UTF-16,
        // which PCRE2 would check again at more cost; any other text is left
        // to its check.
        const bool valid = CheckedSubject::knownValid(text)
                           || std::none_of(text.begin(), text.end(),
                                           [](QChar c) { return (c.unicode() & 0xF800) == 0xD800; });
        const uint32_t options = valid ? PCRE2_NO_UTF_CHECK : 0;
        // A valid subject goes straight to the compiled code: pcre2_match
        // would only check what is known and then call the same.
        const auto match = [&] {
            return valid && compiled.jit
                       ? pcre2_jit_match_16(code, subject, size_t(text.size()), size_t(offset), 0, _data, _context)
                       : pcre2_match_16(code, subject, size_t(text.size()), size_t(offset), options, _data, _context);
        };
        int result = match();
        if (result == PCRE2_ERROR_JIT_STACKLIMIT && !_stack) {
            // The default JIT stack is 32K; a long run of digits or blanks can need more.
            _stack = pcre2_jit_stack_create_16(32 * 1024, 512 * 1024, nullptr);
            result = match();
        }
        return result;
    }
    const PCRE2_SIZE *offsets() const { return pcre2_get_ovector_pointer_16(_data); }

private:
    static pcre2_jit_stack_16 *stackOf(void *self) { return static_cast<MatchScratch *>(self)->_stack; }

    pcre2_match_data_16 *_data;
    pcre2_match_context_16 *_context;
    pcre2_jit_stack_16 *_stack = nullptr;
};

} // namespace

CheckedSubject::CheckedSubject(QStringView text, bool plain)
    : _begin(text.utf16())
    , _end(text.utf16() + text.size())
    , _valid(plain || isValidUtf16(text))
    , _outer(innermost())
{
    innermost() = this;
}

CheckedSubject::~CheckedSubject()
{
    innermost() = _outer;
}

bool CheckedSubject::knownValid(QStringView text)
{
    const char16_t *begin = text.utf16();
    const char16_t *end = begin + text.size();
    for (const CheckedSubject *s = innermost(); s; s = s->_outer) {
        if (!s->_valid || begin < s->_begin || end > s->_end)
            continue;
        return text.isEmpty()
               || ((text.front().unicode() & 0xFC00) != 0xDC00 && (text.back().unicode() & 0xFC00) != 0xD800);
    }
    return false;
}

const CheckedSubject *&CheckedSubject::innermost()
{
    thread_local const CheckedSubject *top = nullptr;
    return top;
}

PatternMatch::PatternMatch(Pattern which, QStringView text, qsizetype offset)
    : _text(text)
{
    _spans.fill(-1);
    if (offset < 0 || offset > text.size())
        return;
    thread_local MatchScratch scratch;
    const CompiledPattern &compiled = pattern(which);
    const int result = scratch.run(compiled, text, offset);
    if (result <= 0)
        return;
    _matched = true;
    const PCRE2_SIZE *offsets = scratch.offsets();
    for (int i = 0; i < 2 * result; ++i)
        _spans[size_t(i)] = offsets[i] == PCRE2_UNSET ? -1 : qsizetype(offsets[i]);
}

std::optional<qint64> toNumber(QStringView digits)
{
    // The runs the patterns capture are short: read them here rather than
    // through the locale-aware conversion, which costs more than the match.
    if (!digits.isEmpty() && digits.size() <= 18) {
        qint64 n = 0;
        bool allDigits = true;
        for (const QChar ch : digits) {
            const char16_t c = ch.unicode();
            if (c < u'0' || c > u'9') {
                allDigits = false;
                break;
            }
            n = n * 10 + (c - u'0');
        }
        if (allDigits)
            return n;
    }
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace MemoParser
