/*
 * Turns the learning profile, a JSON object, into the text of the playbook. render ranks the
 * profile's sections once, prints them section by section, and hands the same action, connector
 * and hour lists to deriveGuidelines, so the advice rests on the figures printed above it. Missing
 * or mistyped parts read as empty or 0 and end in a placeholder line or a left-out line, not in an
 * error. Counters that are compared go through LearningEngineService::counterValue, while the
 * totals, session and reward figures are printed with countText. No state is kept between calls.
 */
#include "services/learning/learning_playbook.h"

#include "models/model_json.h"
#include "services/learning/learning_engine_service.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

// Connector guidelines in the order they are given.
struct ConnectorGuideline
{
    // Compared for equality with the connector's key in the profile, so a renamed connector loses
    // its guideline.
    const char *key;
    const char *text;
};
const ConnectorGuideline kConnectorGuidelines[] = {
    {"notion", "\"회의록\"·\"미팅\"·\"문서\" 키워드는 Notion 커넥터를 자동 제안한다."},
    {"gmail", "\"메일/이메일/받은편지함\" 요청은 브라우저 에이전트 대신 Gmail API 경로로 즉시 처리한다."},
    {"gcal", "날짜·시간이 명확한 일정은 구글 캘린더에 자동 저장 제안을 함께 띄운다."},
    {"browser", "과거에 자주 방문한 사이트 작업(\"들어가서/접속해/확인해\")은 브라우저 에이전트로 우선 라우팅한다."},
    {"cursor", "\"/cursor\"·\"/code\" 슬래시 명령은 AI 분석을 거치지 않고 즉시 Cursor IDE 디스패치한다."},
};

// Indexed by weekday slot: slot 0 of the profile's weekday list is Monday, slot 6 Sunday.
const char *const kWeekdayNames[] = {"월", "화", "수", "목", "금", "토", "일"};

// The Korean literals are UTF-8 bytes; a Latin-1 conversion would turn each byte into a character
// of its own.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A counter as printed: whole numbers without a fraction, absent as 0.
QString countText(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Below 9e15 a double still holds whole numbers exactly and fits qint64, so 3.0 prints as
        // "3". Fractions, infinities and larger values skip the cast, which is undefined for
        // values out of range, and print in the general format, 2.5 as "2.5".
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Reached by null, missing values, arrays and objects.
    return QStringLiteral("0");
}

// Wraps the number as a JSON value so that ranked weights print by the same rules as stored
// counters.
QString numberText(double value)
{
    return countText(QJsonValue(value));
}

// The range covers the composed syllables only: one such character is enough, but a text of single
// jamo such as "ㅋㅋ" does not count.
bool hasHangul(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7AF; });
}

QString backticked(const QString &text)
{
    return QLatin1Char('`') + text + QLatin1Char('`');
}

} // namespace

QList<LearningPlaybook::Ranked> LearningPlaybook::topN(const QJsonObject &object, int n)
{
    QList<Ranked> rows;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The type test skips texts and nulls, so the result may be shorter than n or empty; the
        // callers test for empty.
        if (it.value().isDouble() && it.value().toDouble() > 0)
            rows.append({it.key(), it.value().toDouble()});
    }
    // QJsonObject iterates in key order and the stable sort keeps that order among equals, so one
    // profile gives one ranking. With n = 2, {"a":2,"b":5,"c":2} gives b, then a.
    std::stable_sort(rows.begin(), rows.end(), [](const Ranked &a, const Ranked &b) { return a.value > b.value; });
    if (rows.size() > n)
        rows.resize(n);
    return rows;
}

QList<LearningPlaybook::ConnectorRow> LearningPlaybook::topNConnectors(const QJsonObject &connectors)
{
    QList<ConnectorRow> rows;
    for (auto it = connectors.begin(); it != connectors.end(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject entry = it.value().toObject();
        ConnectorRow row;
        row.key = it.key();
        // Truncation happens before the filter below: uses of 0.8 becomes 0 and the row is
        // dropped.
        row.uses = LearningEngineService::counterValue(entry.value(QStringLiteral("uses")));
        const QJsonValue last = entry.value(QStringLiteral("lastUsed"));
        // Anything but a text leaves lastUsed absent, and render then omits the date in brackets.
        if (last.isString())
            row.lastUsed = last.toString();
        rows.append(row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ConnectorRow &a, const ConnectorRow &b) { return a.uses > b.uses; });
    rows.removeIf([](const ConnectorRow &r) { return r.uses <= 0; });
    if (rows.size() > 5)
        rows.resize(5);
    return rows;
}

// Returns positions, not counts, ordered by count rather than by clock: {0, 4, 7, 4} with n = 2
// gives 2, then 1.
QList<int> LearningPlaybook::peakIndices(const QList<qint64> &counts, int n)
{
    QList<int> picked;
    for (int i = 0; i < counts.size(); ++i) {
        if (counts[i] > 0)
            picked.append(i);
    }
    std::stable_sort(picked.begin(), picked.end(), [&](int a, int b) { return counts[a] > counts[b]; });
    if (picked.size() > n)
        picked.resize(n);
    return picked;
}

QList<qint64> LearningPlaybook::counts(const QJsonObject &profile, const QString &which)
{
    QList<qint64> out;
    const QJsonValue list = profile.value(QStringLiteral("patterns")).toObject().value(which);
    if (!list.isArray())
        return out;
    // An unusable element becomes 0 instead of being skipped, because the position in the list is
    // the hour or weekday; dropping one would shift every later slot.
    for (const QJsonValue &v : list.toArray())
        out.append(LearningEngineService::counterValue(v));
    return out;
}

QString LearningPlaybook::shortIso(const QString &text)
{
    const auto parsed = ModelJson::parseDateTime(text);
    if (!parsed)
        return text;
    return parsed->toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Builds the advice lines in a fixed order. The ranked lists come from the caller, while keywords,
// rewards and recent events are read from the profile here. Each rule that lacks its data adds no
// line, so the result can be empty.
QStringList LearningPlaybook::deriveGuidelines(const QJsonObject &profile, const QList<Ranked> &topActions,
                                               const QList<ConnectorRow> &topConnectors, const QList<int> &peakHours)
{
    QStringList out;
    if (!topActions.isEmpty()) {
        QStringList names;
        for (const Ranked &a : topActions) {
            if (a.value > 0 && names.size() < 3)
                names << backticked(a.key);
        }
        out << u("사용자가 모호한 요청을 하면 가장 자주 성공한 액션(") + names.join(QStringLiteral(", "))
                   + u(")을 우선 후보로 고려한다.");
    }
    // Walking the table rather than the ranking keeps the order fixed whatever the use counts are.
    // Only connectors in the list passed in count, so one outside render's top five gets no line.
    for (const ConnectorGuideline &g : kConnectorGuidelines) {
        const QString key = QString::fromLatin1(g.key);
        if (std::any_of(topConnectors.cbegin(), topConnectors.cend(), [&](const ConnectorRow &r) { return r.key == key; }))
            out << u(g.text);
    }
    if (!peakHours.isEmpty()) {
        QStringList hours;
        for (int h : peakHours)
            hours << QString::number(h) + u("시");
        out << u("주 집중 시간대(") + hours.join(QStringLiteral(", "))
                   + u(")에는 알람/브리핑을 자제하고, 짧은 답변과 후속 자동화를 선호한다.");
    }
    // Ranked afresh with a limit of 3; the eight keywords render prints are a separate call.
    const QList<Ranked> keywords = topN(profile.value(QStringLiteral("keywordWeights")).toObject(), 3);
    if (!keywords.isEmpty()) {
        QStringList words;
        for (const Ranked &k : keywords)
            words << backticked(k.key);
        out << u("자주 등장한 키워드(") + words.join(QStringLiteral(", "))
                   + u(")는 추가 설명 없이도 사용자가 알고 있는 토픽으로 간주한다.");
    }
    const QJsonObject rewards = profile.value(QStringLiteral("rewards")).toObject();
    const qint64 onTime = LearningEngineService::counterValue(rewards.value(QStringLiteral("completedOnTime")));
    const qint64 deleted = LearningEngineService::counterValue(rewards.value(QStringLiteral("deletedWithoutComplete")));
    // Both comparisons are strict. 5 on time and 2 deleted gives the first line (5 > 4), 5 and 3
    // gives neither, 1 and 2 gives the second, and a new profile with 0 and 0 gives neither.
    if (onTime >= 5 && onTime > 2 * deleted)
        out << u("사용자는 등록한 할 일을 잘 완수하는 편이므로, 마감일 추정에 적극적이어도 좋다.");
    else if (onTime < deleted)
        out << u("완료 없이 삭제 빈도가 높으므로 일정 등록은 신중히 제안하고 \"임시 메모\"를 우선 권한다.");

    // Judges the language from the chat events still held in recentEvents, not from the lifetime
    // chat total.
    int chats = 0;
    int korean = 0;
    for (const QJsonValue &event : profile.value(QStringLiteral("recentEvents")).toArray()) {
        const QJsonObject e = event.toObject();
        if (e.value(QStringLiteral("type")).toString() != QStringLiteral("chatSent"))
            continue;
        ++chats;
        // A chat without a readable text still counts in chats, and so weighs against Korean.
        const QJsonValue data = e.value(QStringLiteral("data"));
        const QString text = data.isObject() ? data.toObject().value(QStringLiteral("text")).toString() : QString();
        if (hasHangul(text))
            ++korean;
    }
    // More than half is required: 2 of 4 adds no line, 3 of 5 does.
    if (chats > 0 && korean * 2 > chats)
        out << u("기본 응답 언어는 한국어. 단, 코드/명령/영문 고유명사는 그대로 영어 유지.");
    return out;
}

QString LearningPlaybook::render(const QJsonObject &profile, const QDateTime &now, int eventCount)
{
    // A missing or non-object section yields an empty object, so the lookups below need no checks
    // of their own.
    const auto section = [&](const char *name) { return profile.value(QLatin1String(name)).toObject(); };
    const QJsonObject totals = section("totals");
    const QJsonObject session = section("session");
    const QJsonObject rewards = section("rewards");

    const QList<Ranked> topActions = topN(section("actionWeights"), 5);
    const QList<ConnectorRow> topConnectors = topNConnectors(section("connectors"));
    const QList<Ranked> topCategories = topN(section("categories"), 5);
    const QList<Ranked> topKeywords = topN(section("keywordWeights"), 8);
    const QList<int> peakHours = peakIndices(counts(profile, QStringLiteral("hourly")), 3);
    const QList<int> peakDays = peakIndices(counts(profile, QStringLiteral("weekday")), 2);
    const double rate = LearningEngineService::_completionRate(totals);
    const auto total = [&](const char *key) { return countText(totals.value(QLatin1String(key))); };

    QStringList lines;
    lines << u("# Zarvo AI 사용자 맞춤 플레이북");
    lines << u("<!-- auto-generated by Zarvo Learning Engine v1.0.0 · app v4.0.2 -->");
    // The only line that depends on now and eventCount; the rest follows from the profile. The +
    // chain binds before <<, so it enters the list as one line.
    lines << u("<!-- updated: ") + ModelJson::writeDateTime(now) + u(" · events: ") + QString::number(eventCount)
                 + u(" -->");
    lines << QString();
    lines << u("이 문서는 Zarvo AI가 사용자의 행동을 학습해 자동으로 갱신합니다.");
    lines << u("에이전트는 매 호출마다 이 플레이북을 컨텍스트로 읽고, 사용자의 패턴에 맞춰 빠르게 행동합니다.");
    lines << QString() << u("## 사용자 활동 요약");
    // The rate is a fraction, rounded half up to a whole percent: 0.625 gives 62.5 + 0.5, floored
    // to 63.
    lines << u("- 총 할 일 생성: ") + total("todosCreated") + u("건 · 완료: ") + total("todosCompleted")
                 + u("건 · 완료율: ") + QString::number(qint64(std::floor(rate * 100 + 0.5))) + u("%");
    lines << u("- 채팅 ") + total("chatMessages") + u("회 · 음성 턴 ") + total("voiceTurns") + u("회 · 에이전트 실행 ")
                 + total("agentRuns") + u("회");
    lines << u("- 캘린더 저장 ") + total("calendarSaves") + u("회 · 브라우저 에이전트 ") + total("browserAgentRuns")
                 + u("회 · 로컬 에이전트 ") + total("localAgentRuns") + u("회");
    lines << u("- 누적 활성 ") + countText(session.value(QStringLiteral("totalActiveMinutes"))) + u("분 / ")
                 + countText(session.value(QStringLiteral("totalSessions"))) + u("세션 · 최장 집중 ")
                 + countText(session.value(QStringLiteral("longestStreakMinutes"))) + u("분");

    lines << QString() << u("## 시간대 패턴 (피크)");
    if (peakHours.isEmpty()) {
        lines << u("- 아직 충분한 데이터가 없습니다. (수집 중)");
    } else {
        QStringList hours;
        // Padded to two digits here, so hour 9 reads "09시"; the guideline prints the same hour as
        // "9시".
        for (int h : peakHours)
            hours << QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')) + u("시");
        lines << u("- 활동 피크 시간대: ") + hours.join(QStringLiteral(", "));
    }
    // Independent of the hours above: without weekday counts the line is left out, with no
    // placeholder.
    if (!peakDays.isEmpty()) {
        QStringList days;
        // The weekday list's length is not checked when it is read, so the clamp keeps a slot
        // above 6 inside the name table.
        for (int d : peakDays)
            days << u(kWeekdayNames[std::clamp(d, 0, 6)]);
        lines << u("- 활동 피크 요일: ") + days.join(QStringLiteral(", "));
    }

    lines << QString() << u("## 선호 카테고리 / 토픽");
    if (topCategories.isEmpty())
        lines << u("- 학습된 카테고리 없음 (자유 메모 위주로 수집 중)");
    for (const Ranked &c : topCategories)
        lines << u("- ") + c.key + u(" (") + numberText(c.value) + u("회)");
    // The whole subsection, heading included, is dropped when no keyword has weight.
    if (!topKeywords.isEmpty()) {
        QStringList words;
        for (const Ranked &k : topKeywords)
            words << backticked(k.key) + u("(") + numberText(k.value) + u(")");
        lines << QString() << u("### 자주 쓰는 키워드") << u("- ") + words.join(u(" · "));
    }

    lines << QString() << u("## 강화학습 액션 가중치 (Top 5)");
    if (topActions.isEmpty())
        lines << u("- 아직 학습된 액션 패턴 없음");
    // Two decimals with an explicit sign: 0.5 prints as "+0.50".
    for (const Ranked &a : topActions)
        lines << u("- ") + backticked(a.key) + u(" → 가중치 ") + (a.value >= 0 ? u("+") : QString())
                     + QString::number(a.value, 'f', 2);

    lines << QString() << u("## 커넥터 사용 이력");
    if (topConnectors.isEmpty())
        lines << u("- 아직 커넥터 사용 기록 없음");
    for (const ConnectorRow &c : topConnectors) {
        QString line = u("- ") + c.key + u(" — ") + QString::number(c.uses) + u("회");
        if (c.lastUsed)
            line += u(" (마지막: ") + shortIso(*c.lastUsed) + u(")");
        lines << line;
    }

    lines << QString() << u("## Zarvo AI 빠른 행동 가이드라인 (자동 학습됨)");
    const QStringList guidelines = deriveGuidelines(profile, topActions, topConnectors, peakHours);
    if (guidelines.isEmpty())
        lines << u("- (가이드라인이 충분히 학습되면 자동으로 채워집니다)");
    for (const QString &g : guidelines)
        lines << u("- ") + g;

    lines << QString() << u("## 보상 신호 (RL)");
    // The reward amounts are fixed text; only the counts come from the profile, so a changed
    // reward must be changed here too.
    lines << u("- 마감 내 완료 +1.0: ") + countText(rewards.value(QStringLiteral("completedOnTime")))
                 + u("건 · 늦은 완료 -0.3: ") + countText(rewards.value(QStringLiteral("completedLate")))
                 + u("건 · 완료 없이 삭제 -0.5: ") + countText(rewards.value(QStringLiteral("deletedWithoutComplete")))
                 + u("건");
    lines << QString() << u("> 본 플레이북은 사용자의 디바이스 안에서만 만들어지고 보관됩니다. 외부로 자동 전송되지 않습니다.");
    // Joining puts breaks only between lines, so the last one is added for the text to end in a
    // newline.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
