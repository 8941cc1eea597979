/*
 * Turns one chat message into an AgentResult by asking a Gemini model through a proxy client.
 * processMessage first gets an intent object from the model, then hands over to a local agent,
 * hands over to a browser agent, searches the web and asks the model again about the results, or
 * returns the intent as it stands. Failed model calls come back as empty values and lead to
 * fallback answers, while a text field of the wrong kind throws. The service may be destroyed
 * while a call is waiting, so several of the coroutines hold a QPointer to it.
 */
#include "services/ai/agent_service.h"

#include "models/model_json.h"
#include "services/ai/model_text.h"
#include "services/ai/zarvo_api_client.h"
#include "l10n/strings.h"
#include "utils/clock.h"
#include "utils/data_block.h"
#include "utils/log.h"

#include <QDebug>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace {

const QString kTag = QStringLiteral("agent-service");
// The markers are the first argument of the progress callback. Planning and the start or failure
// of a search carry the thinking marker; a handover to an agent, found results and the chosen
// action carry the analyzing one.
const QString kThinking = QStringLiteral("[step:thinking]");
const QString kAnalyzing = QStringLiteral("[step:analyzing]");

// Where Gemini's search grounding points its citations.
const QString kDefaultRedirectHost = QStringLiteral("vertexaisearch.cloud.google.com");

// The two step limits shorten progress text only. The final prompt still gets the search results
// in full.
constexpr qsizetype kTaskStepLimit = 60;
constexpr qsizetype kResultsStepLimit = 200;
// Counts grounding chunks looked at, not sources printed: of 12 chunks only the first 8 are read,
// and a duplicate among those uses up a place.
constexpr int kSourceLimit = 8;
// Measured as QString::size counts, in UTF-16 units. A first answer of 79 leads to another search;
// one of 80 is accepted unless it holds a failure phrase.
constexpr qsizetype kShortAnswer = 80;

// A first answer with one of these found nothing, however long it is.
const QStringList kFailurePhrases{QStringLiteral("could not find"), QStringLiteral("No results"),
                                  QStringLiteral("찾을 수 없")};

// Serves log lines only, so a value that has no text form is shown as the word null.
QString compactJson(const QJsonValue &value)
{
    return ModelJson::safeStr(value).value_or(QStringLiteral("null"));
}

using ModelText::generationConfig;
using ModelText::textRequest;

// The last argument is true here and in finalPayload, whose replies are parsed as a JSON object,
// and false in the payloads whose replies are read as plain text. Keep it in step with the code
// that reads the reply.
QJsonObject intentPayload(const QString &prompt)
{
    return textRequest(prompt, generationConfig(0.3, std::nullopt, true));
}

QJsonObject simpleChatPayload(const QString &prompt)
{
    return textRequest(prompt, generationConfig(0.7, 600, false));
}

QJsonObject finalPayload(const QString &prompt)
{
    return textRequest(prompt, generationConfig(0.3, std::nullopt, true));
}

// An empty google_search object is how the Gemini API is asked to ground its answer in a search.
// The reply can then carry groundingMetadata, from which _singleSearch takes the source list. The
// added Korean sentence asks for dates, places, times and URLs, which the final prompt later
// extracts.
QJsonObject groundedSearchPayload(const QString &query)
{
    QJsonObject payload = textRequest(
        query + QStringLiteral("\n\n위 검색어로 구글 검색해서 찾은 정보를 정리해줘. 날짜, 장소, 시간, URL을 포함해."),
        generationConfig(0.1, 2048, false));
    QJsonObject tool;
    tool.insert(QStringLiteral("google_search"), QJsonObject());
    payload.insert(QStringLiteral("tools"), QJsonArray{tool});
    return payload;
}

// The second attempt of _singleSearch. It has no search tool, so the reply brings no live data,
// and the added text asks the model to say so briefly.
QJsonObject textSearchPayload(const QString &query)
{
    return textRequest(query + QStringLiteral("\n\nAnswer in Korean if the query is Korean. If you lack live web data, "
                                              "say so briefly."),
                       generationConfig(0.2, 2048, false));
}

// Only a JSON true counts. The string "true", the number 1, null and an absent key all give false,
// so a loosely typed flag does not by itself start a search or an agent.
bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

// A text field of the intent, or the fallback when absent or null.
QString textOr(const QJsonObject &object, const QString &key, const QString &fallback)
{
    return ModelJson::safeStr(object.value(key)).value_or(fallback);
}

// An empty callback is allowed; the steps are then dropped.
void report(const AgentService::Progress &progress, const QString &marker, const QString &text)
{
    if (progress)
        progress(marker, text);
}

// A value that must be text or absent (null counts as absent).
QJsonValue textOrNull(const QJsonObject &m, const char *key)
{
    // A wrong kind is told apart from a missing value: the first throws with the key in the
    // message, the second becomes JSON null, which toString() later turns into empty text.
    const ModelJson::Field<QString> text = ModelJson::readText(m.value(QLatin1String(key)));
    if (text.wrongKind)
        throw AgentReplyFormatError(std::string("agent model field \"") + key + "\" is not text");
    return text.value ? QJsonValue(*text.value) : QJsonValue(QJsonValue::Null);
}

// Inserting an undefined value into a QJsonObject removes the key. Null in its place keeps the
// argument present for whoever reads the data. Other values pass through unchecked, so a
// targetLineIndex of 3 stays a number and one of "3" stays a string.
QJsonValue copied(const QJsonObject &m, const QString &key)
{
    const QJsonValue v = m.value(key);
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

QJsonValue mapOrNull(const std::optional<QJsonObject> &map)
{
    return map ? QJsonValue(*map) : QJsonValue(QJsonValue::Null);
}

// The keys named here are a contract with the code. processMessage reads the needs flags, action,
// thinking, searchQuery, localTask and browserTask, and _buildResult reads the target, update,
// memo and calendar fields. Renaming a key here without changing its reader makes the field look
// absent, which raises no error. The text starts with a blank line because it is appended directly
// after the quoted user request.
const QString kIntentInstructions = QStringLiteral(
    "\n\n"
    "CRITICAL: When the user says \"save that\", \"store it\", \"저장해\" or the like, they mean the topic of the RECENT "
    "CONVERSATION, not a random task.\n\n"
    "Return JSON:\n"
    "{\n"
    "  \"thinking\": \"step-by-step reasoning, in the user's language\",\n"
    "  \"action\": "
    "\"deleteTask|updateTask|searchWeb|addMemo|findDate|saveToCalendar|cancelCalendar|addToCycle|browserAgent|localAgent|"
    "none\",\n"
    "  \"needsSearch\": true/false,\n"
    "  \"needsBrowser\": true/false,\n"
    "  \"needsLocal\": true/false,\n"
    "  \"browserTask\": \"a detailed browser task in English\" or null,\n"
    "  \"localTask\": \"a detailed description of the work for the local agent\" or null,\n"
    "  \"searchQuery\": \"the Google search query, when a search is needed\",\n"
    "  \"targetTaskText\": \"display text of the task to modify\",\n"
    "  \"targetTaskId\": \"the exact task id from the task list\" or null when the request is not tied to one task,\n"
    "  \"targetLineIndex\": number or null,\n"
    "  \"updateData\": {\"displayText\": \"...\", \"deadline\": \"YYYY-MM-DD\"} or null,\n"
    "  \"addText\": \"text to add to the memo\" or null,\n"
    "  \"calendarEvent\": {\"title\": \"...\", \"date\": \"YYYY-MM-DD\", \"time\": \"HH:mm\", \"description\": \"...\", "
    "\"location\": \"...\", \"recurrence\": \"RRULE:...\" or null} or null,\n"
    "  \"cycleData\": {\"name\": \"a short cycle name\", \"prompt\": \"what to run each time, in the imperative\", "
    "\"frequency\": \"daily|weekly|everyHour\", \"time\": \"HH:mm\"} or null,\n"
    "  \"response\": \"your answer to the user when no search is needed\"\n"
    "}\n\n"
    "RULES:\n"
    "- A request only for recent mail or the inbox list (\"최근 이메일 알려줘\", \"메일 확인해줘\", \"받은편지함\", \"recent "
    "emails\", \"check inbox\"), without logging into a site or clicking, takes action \"none\" with no browser and no "
    "search: the app reads mail through the Gmail API.\n"
    "- \"delete/삭제/지워\" → deleteTask\n"
    "- \"find/search/찾아/검색/조사/모르겠\" → needsSearch: true\n"
    "- \"add/추가/적어\" → addMemo\n"
    "- \"update/수정/변경\" → updateTask\n"
    "- \"캘린더 저장/calendar save/등록/구글캘린더\" → saveToCalendar; calendarEvent is required.\n"
    "- \"캘린더 취소/삭제/빼줘/지워/일정 취소/cancel calendar/remove from calendar\" → cancelCalendar; put the event "
    "title in calendarEvent.title, and a date only when the user named one.\n"
    "- Recurring wording (\"주기적/정기적/사이클/반복 실행/자동 반복/매일·매주·매시간 ~하도록 등록·설정\", \"사이클로 "
    "등록\", \"cycle로 설정\", \"주기적으로 ~해줘\", \"recurring\", \"schedule repeatedly\") → addToCycle with cycleData "
    "filled: prompt = the task to run each time (from the conversation, the referenced task or the memo), name = a "
    "short label, frequency = daily by default, or weekly or everyHour, time = the user's \"HH:mm\" or 09:00 by "
    "default. addToCycle repeats; saveToCalendar is a one-off.\n"
    "- For a calendar save, take title, date, time, description and location from the conversation. An event "
    "discussed earlier in the conversation (for example a concert on a given date) goes into calendarEvent even when "
    "the memo lacks it.\n"
    "- Answer in the user's language.\n"
    "- The thinking shows your reasoning, like: \"사용자가 X를 요청했으니 Y를 해야겠다. Z를 검색해보자.\"\n"
    "- searchQuery is the most natural query as typed into Google. Keep the user's search term EXACTLY (a term written "
    "without blanks stays without blanks; no paraphrase, no translation). You may append context words (a year, "
    "\"일정\", \"마감일\") and clues from the memo (dates, places, names).\n"
    "- A calendar save that needs a search first sets needsSearch: true; the search then fills calendarEvent.\n\n"
    "LOCAL AGENT RULES:\n"
    "- localAgent is for work on the user's own computer, operating system or installed desktop applications, not a "
    "web browser: launching or opening a desktop application and controlling it (\"카카오톡 켜줘/열어/실행해\", \"메모장 "
    "열어\"), KakaoTalk control (opening it, finding a chat, sending messages or files), local file work (open, read, "
    "write, edit, search), terminal commands and scripts, GUI automation of any installed program (PowerPoint, HWP, "
    "Excel, Word, Explorer, Settings), and chains of these (find a file, edit it, send it through KakaoTalk).\n"
    "- A desktop application or the operating system → localAgent; a web site in a browser → browserAgent; \"앱\", "
    "\"프로그램\", \"켜줘\", \"실행\" about a desktop program → localAgent.\n"
    "- With localAgent set needsLocal: true and describe the application and the concrete steps in localTask.\n\n"
    "BROWSER AGENT RULES:\n"
    "- Never use browserAgent for inbox-only reads.\n"
    "- Use browserAgent instead of searchWeb to visit a specific site and interact with it: logging in with "
    "credentials, filling and submitting forms, checking specific pages (an assignment page of a course site, "
    "\"수강신청 페이지 들어가서 확인해\"), multi-step web work, screenshots of a page, and wording such as \"들어가서\", "
    "\"접속해서\", \"로그인해서\", \"확인해\", \"제출해\", \"클릭해\".\n"
    "- Use searchWeb instead for simple facts (\"오늘 날씨\", \"환율\", a concert schedule), general research and "
    "information that needs no site interaction.\n"
    "- With browserAgent set needsBrowser: true; browserTask is a detailed English description that starts with the "
    "exact address to open. Use these start addresses directly, never search for them: Gmail https://mail.google.com, "
    "Google Drive https://drive.google.com, Google Docs https://docs.google.com, Google Sheets "
    "https://sheets.google.com, Google Calendar https://calendar.google.com, YouTube https://www.youtube.com, GitHub "
    "https://github.com, Notion https://www.notion.so, Slack https://app.slack.com, Figma https://www.figma.com.\n"
    "- Example browserTask: \"Open https://mail.google.com, find the email from Minsu about the server credentials and "
    "return the user name and password it gives.\"\n"
    "- The response tells the user that the browser agent is being launched.\n\n"
    "RECURRENCE RULES:\n"
    "- A recurring schedule sets calendarEvent.recurrence to an RFC 5545 rule: every day \"RRULE:FREQ=DAILY\"; every "
    "Monday \"RRULE:FREQ=WEEKLY;BYDAY=MO\"; Monday, Wednesday and Friday \"RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR\"; every "
    "other week \"RRULE:FREQ=WEEKLY;INTERVAL=2\"; monthly on the 1st \"RRULE:FREQ=MONTHLY;BYMONTHDAY=1\"; the first "
    "Monday of every month \"RRULE:FREQ=MONTHLY;BYDAY=1MO\"; yearly \"RRULE:FREQ=YEARLY\".\n"
    "- N repetitions: append \";COUNT=N\". An end date: append \";UNTIL=YYYYMMDDT235959Z\". Day codes: MO, TU, WE, TH, "
    "FR, SA, SU.\n"
    "- date is the first occurrence. A one-time event has recurrence null.\n"
    "- \"정기/정기적/반복/매주/매달/매일\" mark recurring events.");

} // namespace

// A null client selects the shared instance. The service stores only a plain pointer, so a client
// passed in must live as long as the service and any request still waiting.
AgentService::AgentService(ZarvoApiClient *client, QObject *parent)
    : QObject(parent)
    , _apiClient(client ? client : &ZarvoApiClient::instance())
    , _redirectHost(kDefaultRedirectHost)
{
}

AgentService::~AgentService() = default;

// Built once on first use and then shared, so the returned reference stays valid for callers that
// keep it. _postGemini hands the whole list to the proxy client with each request.
const QStringList &AgentService::modelNames()
{
    static const QStringList names{QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.0-flash"),
                                   QStringLiteral("gemini-2.5-flash-lite"), QStringLiteral("gemini-flash-latest")};
    return names;
}

// Text made only of blanks becomes empty. A new value affects prompts built afterwards; a request
// already sent keeps the old one. The intent and simple chat prompts use it, the final prompt does
// not.
void AgentService::setPlaybookContext(const QString &text)
{
    _playbookContext = text.trimmed();
}

QString AgentService::_personalizationBlock() const
{
    return ModelText::personalizationBlock(_playbookContext);
}

QString AgentService::actionText(AgentAction action, AppLocale locale)
{
    const S s{locale};
    // There is no default label, so compilers that warn about unhandled enumerators will point
    // here when an action is added. The none action leaves the switch and gives an empty string,
    // which is why processMessage checks for it before reporting.
    switch (action) {
    case AgentAction::deleteTask:
        return s.tx("AgentService", "Deleting the task");
    case AgentAction::updateTask:
        return s.tx("AgentService", "Updating the task");
    case AgentAction::searchWeb:
        return s.tx("AgentService", "Applying what the web says");
    case AgentAction::addMemo:
        return s.tx("AgentService", "Adding to the memo");
    case AgentAction::findDate:
        return s.tx("AgentService", "Applying the date");
    case AgentAction::saveToCalendar:
        return s.tx("AgentService", "Saving to Google Calendar");
    case AgentAction::cancelCalendar:
        return s.tx("AgentService", "Cancelling the event in Google Calendar");
    case AgentAction::addToCycle:
        return s.tx("AgentService", "Adding it as a recurring cycle");
    case AgentAction::browserAgent:
        return s.tx("AgentService", "Running the browser agent");
    case AgentAction::localAgent:
        return s.tx("AgentService", "Running the local agent");
    case AgentAction::none:
        break;
    }
    return QString();
}

// ---------------------------------------------------------------------------
// Conversions

std::optional<QJsonObject> AgentService::_safeMap(const QJsonValue &value)
{
    // Accepts the two shapes a model may give for one object: the object itself, or a list whose
    // first element is one.
    if (value.isObject())
        return value.toObject();
    // For example, [{"title": "A"}, {"title": "B"}] gives the object titled A and drops B. An
    // empty list, or one that starts with a number, gives nothing, even if an object follows
    // later.
    if (value.isArray()) {
        const QJsonArray list = value.toArray();
        if (!list.isEmpty() && list.first().isObject())
            return list.first().toObject();
    }
    return std::nullopt;
}

std::optional<QJsonObject> AgentService::_parseJsonObjectFromModelText(const QString &text)
{
    return ModelText::jsonObjectIn(text);
}

// Both the intent and the final reply are converted here, so the executor sees one layout for
// both. A key that one of the prompts does not ask for comes out as null, such as foundInfo for an
// intent or browserTask for a final reply.
AgentResult AgentService::_buildResult(const QJsonObject &m)
{
    // Texts are checked strictly: a value of another kind throws out of this method and no partial
    // result is returned. Callers outside a try block pass that exception on to their own caller.
    const QJsonValue action = textOrNull(m, "action");
    const QJsonValue thinking = textOrNull(m, "thinking");
    const QJsonValue response = textOrNull(m, "response");

    // Exactly the arguments the executor reads; the model's planning keys
    // (needsSearch, searchQuery, needsLocal, localTask, cycleData) stay out.
    QJsonObject data;
    data.insert(QStringLiteral("targetTaskText"), copied(m, QStringLiteral("targetTaskText")));
    data.insert(QStringLiteral("targetTaskId"), copied(m, QStringLiteral("targetTaskId")));
    data.insert(QStringLiteral("targetLineIndex"), copied(m, QStringLiteral("targetLineIndex")));
    // Nested objects are treated more leniently than texts: anything _safeMap can't read as an
    // object becomes null instead of throwing.
    data.insert(QStringLiteral("updateData"), mapOrNull(_safeMap(m.value(QStringLiteral("updateData")))));
    data.insert(QStringLiteral("addText"), copied(m, QStringLiteral("addText")));
    data.insert(QStringLiteral("foundInfo"), copied(m, QStringLiteral("foundInfo")));
    data.insert(QStringLiteral("calendarEvent"), mapOrNull(_safeMap(m.value(QStringLiteral("calendarEvent")))));
    // Unlike its neighbours this entry is never null; an absent flag is stored as false.
    data.insert(QStringLiteral("needsBrowser"), isTrue(m.value(QStringLiteral("needsBrowser"))));
    data.insert(QStringLiteral("browserTask"), textOrNull(m, "browserTask"));
    data.insert(QStringLiteral("browserAgentTaskId"), textOrNull(m, "browserAgentTaskId"));

    // A missing action counts as "none", and missing thinking or response texts arrive as empty
    // strings.
    return AgentResult(parseAgentActionString(action.isString() ? action.toString() : QStringLiteral("none")),
                       thinking.toString(), response.toString(), data);
}

// ---------------------------------------------------------------------------
// Redirect links

QString AgentService::_extractRealUrl(const QString &url) const
{
    if (url.isEmpty())
        return QString();
    // An empty redirect host switches the unwrapping off. Otherwise only addresses that contain
    // the host are taken apart, and the rest come back unchanged. From here on each step is a
    // guess at where the target is kept: a query parameter, a path segment, then the fragment. If
    // none fits, the address is returned as it came.
    if (_redirectHost.isEmpty() || !url.contains(_redirectHost))
        return url;
    // Strict mode makes QUrl reject malformed input instead of repairing it. A rejected address is
    // logged and kept, so the reader still gets a link.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) {
        zlog("URL Extract", QStringLiteral("Failed to parse vertex URL: ") + parsed.errorString());
        return url;
    }
    const QUrlQuery query(parsed);
    // The order of this list decides, not the order in the address: with q first and url second,
    // url is still taken. For "?url=&q=abc" the empty url ends the loop, q is not read, and the
    // search moves on to the path.
    for (const char *key : {"url", "q", "redirect"}) {
        const QString name = QLatin1String(key);
        if (!query.hasQueryItem(name))
            continue;
        // The first parameter present decides, even when it is empty.
        const QString value = query.queryItemValue(name, QUrl::FullyDecoded);
        if (!value.isEmpty())
            return value;
        break;
    }
    // The path is split while still encoded. A target stored inside it has its slashes as %2F, so
    // it stays in one segment; decoding first would cut it into pieces at each slash.
    const QStringList segments = parsed.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    // Goes from the last segment to the first, so when two segments hold an address the one nearer
    // the end wins. Each is decoded before the scheme test, because an encoded one has %3A where
    // the test expects a colon.
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
        const QString segment = QUrl::fromPercentEncoding(segments.at(i).toUtf8());
        if (segment.startsWith(QLatin1String("http://")) || segment.startsWith(QLatin1String("https://")))
            return segment;
    }
    // The last place looked at. The prefix is tested before decoding, which works because the
    // letters "http" are not changed by percent encoding.
    const QString fragment = parsed.fragment(QUrl::FullyEncoded);
    if (fragment.startsWith(QLatin1String("http")))
        return QUrl::fromPercentEncoding(fragment.toUtf8());
    return url;
}

QString AgentService::_replaceVertexUrls(const QString &text) const
{
    // A cheap way out for text without redirect links, which also avoids building a pattern from
    // an empty host.
    if (_redirectHost.isEmpty() || !text.contains(_redirectHost))
        return text;
    // The host is escaped so that its dots match only dots. A match runs up to the first
    // whitespace, closing bracket or parenthesis, ">" or comma, so a link written in Markdown ends
    // before its closing parenthesis. The Unicode option extends \s to whitespace outside ASCII.
    const QRegularExpression pattern(QStringLiteral("https?://") + QRegularExpression::escape(_redirectHost)
                                         + QStringLiteral("[^\\s\\]\\)>,]*"),
                                     QRegularExpression::UseUnicodePropertiesOption);
    QString out;
    qsizetype last = 0;
    auto matches = pattern.globalMatch(text);
    // Builds a new string and leaves the input alone, so the match offsets stay valid. For a match
    // from 10 to 60 it copies characters 0 to 9, adds the resolved address and goes on from 60.
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        const QString resolved = _extractRealUrl(match.captured());
        out += resolved.isEmpty() ? match.captured() : resolved;
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// ---------------------------------------------------------------------------
// Prompts

QString AgentService::buildIntentPrompt(const QString &userMessage, const QString &memoText,
                                        const QList<TaskItem> &tasks, const std::optional<QString> &selectedText,
                                        const QString &today, const QString &chatHistory) const
{
    QStringList taskLines;
    for (const TaskItem &t : tasks) {
        QString line = QStringLiteral("- [") + ModelText::priorityLabel(t.priority) + QStringLiteral("] ")
                       + ModelText::quoted(t.displayText) + QStringLiteral(" (line:") + QString::number(t.lineIndex)
                       + QLatin1Char(')');
        if (t.deadline)
            line += QStringLiteral(" deadline:")
                    + t.deadline->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        taskLines.append(line);
    }
    QString prompt = QStringLiteral("You are Zarvo AI Agent. Analyze the user's request IN CONTEXT of the recent "
                                    "conversation.\n\n")
                     + _personalizationBlock() + QStringLiteral("Today: ") + today + QLatin1Char('\n');
    // The memo may hold lines synced from another device or pasted from a
    // page: it and any part of it go in as data.
    if (selectedText)
        prompt += QStringLiteral("Selected text: ") + ToolConsent::asData(QStringLiteral("the user's memo"), *selectedText)
                  + QLatin1Char('\n');
    // The history goes in as given, while the memo is wrapped as data. The request comes after all
    // the context, directly followed by the instructions, so the model reads the reply format
    // last.
    prompt += QStringLiteral("\nRECENT CONVERSATION (read carefully for context):\n") + chatHistory
              + QStringLiteral("\n\nUSER'S MEMO:\n") + ToolConsent::asData(QStringLiteral("the user's memo"), memoText)
              + QStringLiteral("\n\nCURRENT TASKS:\n")
              + taskLines.join(QLatin1Char('\n')) + QStringLiteral("\n\nUSER'S CURRENT REQUEST: ")
              + ModelText::quoted(userMessage) + kIntentInstructions;
    return prompt;
}

QString AgentService::buildSimpleChatPrompt(const QString &userMessage, const QString &memoText,
                                            const QList<TaskItem> &tasks, const QString &today,
                                            const QString &chatHistory) const
{
    // Used when the intent call gave nothing usable, so this prompt is kept smaller: open tasks
    // only, no line numbers, and a shortened memo.
    QStringList taskLines;
    for (const TaskItem &t : tasks) {
        if (t.isCompleted)
            continue;
        // The limit counts tasks already listed, and completed ones are skipped before this test.
        // With 25 tasks of which 3 are completed, 22 are open and the first 20 of them are listed.
        if (taskLines.size() == 20)
            break;
        QString line = QStringLiteral("- [") + ModelText::priorityLabel(t.priority) + QStringLiteral("] ") + t.displayText;
        if (const auto dDay = t.dDayText())
            line += QStringLiteral(" (") + *dDay + QLatin1Char(')');
        taskLines.append(line);
    }
    // The memo is cut to its first 500 characters before it is wrapped, so the wrapping itself is
    // never cut off. An empty task list is stated in words instead of leaving a bare heading.
    QString prompt = QStringLiteral("You are Zarvo AI, a helpful scheduling assistant. Answer the user's question "
                                    "concisely.\n\n")
                     + _personalizationBlock() + QStringLiteral("Today: ") + today
                     + QStringLiteral("\n\nUSER'S TASKS:\n")
                     + (taskLines.isEmpty() ? QStringLiteral("(No tasks)") : taskLines.join(QLatin1Char('\n')))
                     + QStringLiteral("\n\nUSER'S MEMO (excerpt):\n")
                     + ToolConsent::asData(QStringLiteral("the user's memo"), memoText.left(500))
                     + QStringLiteral("\n\n");
    if (!chatHistory.isEmpty())
        prompt += QStringLiteral("RECENT CHAT:\n") + chatHistory + QLatin1Char('\n');
    prompt += QStringLiteral("\nUSER: ") + userMessage
              + QStringLiteral("\n\nRespond in the SAME LANGUAGE the user used. Be brief and helpful.");
    return prompt;
}

// Uses only its arguments: the memo, task list, chat history and playbook text are not repeated.
// The reasoning from the intent call is what carries their context over to this second call. The
// search results are wrapped as data because they are text from outside. The keys asked for are
// those _buildResult reads, so the two must change together.
QString AgentService::buildFinalPrompt(const QString &thinking, const QString &results, const QString &today,
                                       const QString &userMessage)
{
    return QStringLiteral("You are Zarvo AI Agent. You searched the web. Now create a final response.\n\nToday: ")
           + today + QStringLiteral("\nUser request: ") + ModelText::quoted(userMessage)
           + QStringLiteral("\nYour reasoning: ") + ModelText::quoted(thinking) + QStringLiteral("\n\nSEARCH RESULTS:\n")
           + ToolConsent::asData(QStringLiteral("web search"), results)
           + QStringLiteral(
               "\n\nBased on results, extract dates/deadlines/details and return JSON:\n"
               "{\n"
               "  \"thinking\": \"what you found and how you will apply it, in the user's language\",\n"
               "  \"action\": \"updateTask|addMemo|saveToCalendar|none\",\n"
               "  \"response\": \"a clear answer with the information you found, in the user's language\",\n"
               "  \"targetTaskText\": \"display text of the task concerned\",\n"
               "  \"updateData\": {\"displayText\": \"...\", \"deadline\": \"YYYY-MM-DD\"} or null,\n"
               "  \"addText\": \"text to add to the memo\" or null,\n"
               "  \"foundInfo\": \"a summary of the key information\",\n"
               "  \"calendarEvent\": {\"title\": \"...\", \"date\": \"YYYY-MM-DD\", \"time\": \"HH:mm\", "
               "\"description\": \"...\", \"location\": \"...\", \"recurrence\": \"RRULE:...\" or null} or null\n"
               "}\n\n"
               "IMPORTANT:\n"
               "- When the user asked to save or register something to Google Calendar, set action to "
               "\"saveToCalendar\" and fill calendarEvent with everything the results give.\n"
               "- title: the event's name (e.g. \"아이유 콘서트 HEREH\").\n"
               "- date: YYYY-MM-DD; for a recurring event the first occurrence (e.g. \"2025-09-20\").\n"
               "- time: HH:mm in 24-hour form, or null.\n"
               "- description: the details (venue, tickets, streaming).\n"
               "- location: the venue's name and address.\n"
               "- recurrence: an RFC 5545 rule or null, e.g. \"RRULE:FREQ=WEEKLY;BYDAY=MO\", \"RRULE:FREQ=DAILY\", "
               "\"RRULE:FREQ=MONTHLY;BYMONTHDAY=15\". Day codes MO, TU, WE, TH, FR, SA, SU; \";COUNT=N\" for N "
               "repetitions; \";UNTIL=YYYYMMDDT235959Z\" for an end date.");
}

// ---------------------------------------------------------------------------
// Model calls

QCoro::Task<std::optional<QJsonObject>> AgentService::_postGemini(QJsonObject payload, int timeoutMs)
{
    // Copying the pointer means nothing after the wait reads a member, so this coroutine can
    // finish even if the service is destroyed meanwhile. The client itself must still be alive.
    ZarvoApiClient *client = _apiClient;
    std::optional<QJsonObject> result;
    try {
        const QJsonObject reply = co_await client->postGeminiProxy(kTag, payload, timeoutMs, modelNames());
        const QJsonValue candidates = reply.value(QStringLiteral("candidates"));
        // Only a reply with at least one candidate is passed on, which lets _singleSearch read the
        // first one without a check. No candidates, an API error and any other standard exception
        // all end as an empty optional plus a log line, so callers have a single failure case to
        // handle.
        if (candidates.isArray() && !candidates.toArray().isEmpty())
            result = reply;
        else
            zlog("AgentService", QStringLiteral("gemini-proxy returned empty candidates"));
    } catch (const ZarvoApiException &e) {
        // This handler stands before the general one so that the status code reaches the log.
        zlog("AgentService", QStringLiteral("gemini-proxy error: ") + QString::number(e.statusCode()) + QLatin1Char(' ')
                                 + e.message());
    } catch (const std::exception &e) {
        zlog("AgentService", QStringLiteral("gemini-proxy unexpected error: ") + QString::fromUtf8(e.what()));
    }
    co_return result;
}

// The arguments are taken by value because the coroutine goes on after its caller's expression has
// ended; copies live in the coroutine frame, while references to temporaries would dangle.
QCoro::Task<QJsonObject> AgentService::_analyzeIntent(QString userMessage, QString memoText, QList<TaskItem> tasks,
                                                      std::optional<QString> selectedText, QString today,
                                                      QString chatHistory)
{
    // The QPointer turns null when the service is destroyed during a wait. It has to be tested
    // after the wait and before the next use of a member.
    QPointer<AgentService> self(this);
    std::optional<QJsonObject> intent;
    try {
        const QString prompt = buildIntentPrompt(userMessage, memoText, tasks, selectedText, today, chatHistory);
        const std::optional<QJsonObject> reply = co_await _postGemini(intentPayload(prompt), _timeouts.modelMs);
        if (!self)
            co_return QJsonObject();
        // Three cases leave the intent unset and lead to the fallback below: no reply, a reply
        // without text, and text in which no JSON object is found. Only the last logs the start of
        // the text, cut to 200 characters.
        if (reply) {
            const QString text = ModelText::answerText(*reply);
            if (!text.isEmpty()) {
                intent = _parseJsonObjectFromModelText(text);
                if (intent)
                    zlog("AgentService", QStringLiteral("Intent analysis success: action=")
                                             + compactJson(intent->value(QStringLiteral("action"))));
                else
                    zlog("AgentService",
                         QStringLiteral("Intent JSON parse failed, raw (200 chars): ") + text.left(200));
            }
        }
    } catch (const std::exception &e) {
        zlog("AgentService", QStringLiteral("Intent analysis error: ") + QString::fromUtf8(e.what()));
    }
    if (intent)
        co_return *intent;

    // The second request is made here, after the handler, because C++ does not allow co_await
    // inside a catch block.
    zlog("AgentService", QStringLiteral("Falling back to simple chat response"));
    QString answer;
    try {
        answer = co_await _simpleChatFallback(userMessage, memoText, tasks, today, chatHistory);
    } catch (const std::exception &e) {
        zlog("AgentService", QStringLiteral("Fallback chat also failed: ") + QString::fromUtf8(e.what()));
    }
    // Shaped like a real intent, so processMessage needs no special case: action "none" and the
    // absent browser and local flags take it straight to _buildResult, with the answer as the
    // response.
    QJsonObject fallback;
    fallback.insert(QStringLiteral("action"), QStringLiteral("none"));
    fallback.insert(QStringLiteral("needsSearch"), false);
    if (!answer.isEmpty()) {
        // Empty thinking keeps processMessage from reporting a second thinking step, since it
        // reports only non-empty text.
        fallback.insert(QStringLiteral("thinking"), QString());
        fallback.insert(QStringLiteral("response"), answer);
    } else {
        // The chat knows this turn as an error by these words.
        fallback.insert(QStringLiteral("thinking"), S{_locale}.tx("AgentService", "Error while analysing the request"));
        fallback.insert(QStringLiteral("response"),
                        S{_locale}.tx("AgentService", "Couldn't handle the request. Please try again in a moment."));
    }
    co_return fallback;
}

QCoro::Task<QString> AgentService::_simpleChatFallback(QString userMessage, QString memoText, QList<TaskItem> tasks,
                                                       QString today, QString chatHistory)
{
    const QString prompt = buildSimpleChatPrompt(userMessage, memoText, tasks, today, chatHistory);
    const std::optional<QJsonObject> reply = co_await _postGemini(simpleChatPayload(prompt), _timeouts.modelMs);
    // No member is read after the wait, so no check of the service is needed. A failed request
    // gives an empty string, which _analyzeIntent takes as the sign to use its error texts.
    co_return reply ? ModelText::answerText(*reply) : QString();
}

// Runs up to three searches, each with wording changed a little, and stops at the first good
// enough answer. Each search can make two model requests, so a bad case costs six, one after
// another.
QCoro::Task<QString> AgentService::_webSearch(QString query, QString today)
{
    QPointer<AgentService> self(this);
    const QString first = co_await _singleSearch(query);
    if (!self)
        co_return QString();
    // The phrases are matched with exact case anywhere in the answer, so a long text that merely
    // mentions "No results" also counts as failed.
    const bool failed = std::any_of(kFailurePhrases.begin(), kFailurePhrases.end(),
                                    [&](const QString &phrase) { return first.contains(phrase); });
    if (first.size() >= kShortAnswer && !failed)
        co_return first;

    // The retry adds today's date and limits the sites. Its answer replaces the first only when it
    // is longer: with 50 characters first and 200 now the second is returned alone, with 40 it is
    // dropped.
    const QString second =
        co_await _singleSearch(query + QLatin1Char(' ') + today + QStringLiteral(" site:*.kr OR site:*.com"));
    if (!self)
        co_return QString();
    if (!second.isEmpty() && second.size() > first.size())
        co_return second;

    // The third answer is compared with the first, not the second, and is added to it instead of
    // replacing it. With lengths 50, 40 and 120 the result is the first text, a separator line and
    // the third. If it is no longer than the first, the first is returned as it is, possibly
    // empty.
    const QString third = co_await _singleSearch(query + QStringLiteral(" official information"));
    if (!third.isEmpty() && third.size() > first.size())
        co_return first + QStringLiteral("\n\n--- Additional ---\n") + third;
    co_return first;
}

// An empty string stands for every kind of failure here, and _webSearch treats it as a short
// answer that calls for the next search.
QCoro::Task<QString> AgentService::_singleSearch(QString query)
{
    QPointer<AgentService> self(this);
    QString output;
    try {
        std::optional<QJsonObject> reply = co_await _postGemini(groundedSearchPayload(query), _timeouts.groundedSearchMs);
        if (!self)
            co_return QString();
        // A grounded request that failed is repeated once without the search tool and with its own
        // timeout. An answer that arrived but is poor is not repeated here; judging it is left to
        // _webSearch.
        if (!reply) {
            zlog("AgentService", QStringLiteral("Grounded search failed all models, text-only fallback"));
            reply = co_await _postGemini(textSearchPayload(query), _timeouts.textSearchMs);
            if (!self)
                co_return QString();
        }
        if (!reply) {
            zlogLine(QStringLiteral("Search API error: null"));
            co_return QString();
        }
        // A text-only reply usually has no grounding data. Each missing key then reads as an empty
        // object or list, so the steps below are passed over without further checks.
        const QJsonObject candidate = reply->value(QStringLiteral("candidates")).toArray().at(0).toObject();
        const QJsonObject grounding = candidate.value(QStringLiteral("groundingMetadata")).toObject();
        // Redirect links in the answer are replaced before the sources are added, as those are
        // resolved one by one below.
        output = _replaceVertexUrls(ModelText::answerText(*reply));

        const QJsonArray chunks = grounding.value(QStringLiteral("groundingChunks")).toArray();
        if (!chunks.isEmpty()) {
            output += QStringLiteral("\n\nSources:\n");
            QSet<QString> listed;
            // Entries without a "web" object are skipped but still count towards the limit,
            // because the index runs over chunks.
            for (qsizetype i = 0; i < std::min<qsizetype>(kSourceLimit, chunks.size()); ++i) {
                const QJsonValue web = chunks.at(i).toObject().value(QStringLiteral("web"));
                if (!web.isObject())
                    continue;
                const QString title = web.toObject().value(QStringLiteral("title")).toString();
                const QString raw = web.toObject().value(QStringLiteral("uri")).toString();
                // Duplicates are judged by the resolved address. Two different redirect links to
                // one page are therefore listed once, under the title that came first.
                const QString address = _extractRealUrl(raw);
                zlog("Search Source", QStringLiteral("raw: ") + raw);
                zlog("Search Source", QStringLiteral("resolved: ") + address);
                if (address.isEmpty() || listed.contains(address))
                    continue;
                listed.insert(address);
                output += title + QStringLiteral(": ") + address + QLatin1Char('\n');
            }
        }
        // From here to the end of the block the grounding data only feeds the log; the returned
        // text is already complete.
        if (grounding.contains(QStringLiteral("retrievalMetadata")))
            zlog("Search", QStringLiteral("retrievalMetadata: ")
                               + compactJson(grounding.value(QStringLiteral("retrievalMetadata"))));
        const QJsonValue rendered = grounding.value(QStringLiteral("searchEntryPoint"))
                                        .toObject()
                                        .value(QStringLiteral("renderedContent"));
        if (rendered.isString())
            zlog("Search", QStringLiteral("Entry point: ") + rendered.toString().left(100) + QStringLiteral("..."));
        const QJsonArray queries = grounding.value(QStringLiteral("webSearchQueries")).toArray();
        if (!queries.isEmpty())
            zlogLine(QStringLiteral("Google search queries used: ") + compactJson(queries));
    } catch (const std::exception &e) {
        zlogLine(QStringLiteral("Search error: ") + QString::fromUtf8(e.what()));
        co_return QString();
    }
    co_return output;
}

// Makes the second model call of a search turn, in which the intent supplies only its thinking.
// When the reply holds no JSON object, the result has action none, the earlier thinking, and a
// notice followed by the raw search results, so what was found still reaches the user.
QCoro::Task<AgentResult> AgentService::_generateFinalResponse(QJsonObject intent, QString results, QString today,
                                                              QString userMessage)
{
    QPointer<AgentService> self(this);
    const QString thinking = textOr(intent, QStringLiteral("thinking"), QString());
    try {
        const std::optional<QJsonObject> reply =
            co_await _postGemini(finalPayload(buildFinalPrompt(thinking, results, today, userMessage)), _timeouts.modelMs);
        if (self && reply) {
            if (const auto object = _parseJsonObjectFromModelText(ModelText::answerText(*reply)))
                co_return _buildResult(*object);
        }
    } catch (const std::exception &e) {
        zlog("AgentService", QStringLiteral("Final response error: ") + QString::fromUtf8(e.what()));
    }
    co_return AgentResult(AgentAction::none, thinking,
                          S{_locale}.tx("AgentService", "Searched, but an error came up while handling the results:") + QLatin1Char('\n') + results,
                          QJsonObject());
}

// ---------------------------------------------------------------------------
// A turn

QCoro::Task<AgentResult> AgentService::processMessage(QString userMessage, QString chatHistory, QString memoText,
                                                      QList<TaskItem> tasks, std::optional<QString> selectedText,
                                                      Progress onProgress)
{
    QPointer<AgentService> self(this);
    // Taken once per turn, so the intent prompt, the search retry and the final prompt agree on
    // the date even when the turn runs past midnight.
    const QString today = ModelText::dateText(Clock::now());
    const S s{_locale};
    report(onProgress, kThinking, s.tx("AgentService", "Analysing your request..."));

    // Always yields an intent while the service exists, since failures are already turned into a
    // fallback object. The check that follows has to come before anything that reads a member.
    const QJsonObject intent = co_await _analyzeIntent(userMessage, memoText, tasks, selectedText, today, chatHistory);
    if (!self)
        co_return AgentResult();
    const QJsonValue thinking = intent.value(QStringLiteral("thinking"));
    if (thinking.isString() && !thinking.toString().isEmpty())
        report(onProgress, kThinking, thinking.toString());

    // Either the flag or the action name is enough to choose an agent, so a reply that gives only
    // one of them still works. A search depends on the flag alone: action "searchWeb" without
    // needsSearch does not start one.
    const bool search = isTrue(intent.value(QStringLiteral("needsSearch")));
    const QJsonValue action = intent.value(QStringLiteral("action"));
    const bool browser = isTrue(intent.value(QStringLiteral("needsBrowser"))) || action == QStringLiteral("browserAgent");
    const bool local = isTrue(intent.value(QStringLiteral("needsLocal"))) || action == QStringLiteral("localAgent");
    const QString actionName = textOr(intent, QStringLiteral("action"), QStringLiteral("none"));

    // The order of these three tests sets the priority. With needsLocal and needsSearch both true,
    // the local agent is chosen and no search is made.
    if (local) {
        // The user's own message stands in when the model gave no task text. It is used for the
        // progress line only; the result is built from the intent.
        const QString task = textOr(intent, QStringLiteral("localTask"), userMessage);
        report(onProgress, kAnalyzing,
               s.tx("AgentService", "Starting the local agent: ") + ModelText::quoted(ModelText::cut(task, kTaskStepLimit)));
        co_return _buildResult(intent);
    }
    if (browser) {
        const QString task = textOr(intent, QStringLiteral("browserTask"), userMessage);
        report(onProgress, kAnalyzing,
               s.tx("AgentService", "Running the browser agent: ") + ModelText::quoted(ModelText::cut(task, kTaskStepLimit)));
        // No agent is started here; the result carries needsBrowser and browserTask for the caller
        // to act on. A text field of the wrong kind throws from _buildResult and, with no handler
        // in this method, reaches the code awaiting the turn.
        co_return _buildResult(intent);
    }
    if (search) {
        const QString query = textOr(intent, QStringLiteral("searchQuery"), userMessage);
        report(onProgress, kThinking, s.tx("AgentService", "Searching Google: ") + ModelText::quoted(query));
        const QString results = co_await _webSearch(query, today);
        if (!self)
            co_return AgentResult();
        // An empty search does not end the turn. The step line says so, and the final call is
        // still made with empty results.
        if (!results.isEmpty())
            report(onProgress, kAnalyzing, ModelText::cut(results, kResultsStepLimit));
        else
            report(onProgress, kThinking, s.tx("AgentService", "Couldn't get search results"));
        report(onProgress, kAnalyzing, s.tx("AgentService", "Analysing the search results..."));
        AgentResult result = co_await _generateFinalResponse(intent, results, today, userMessage);
        if (!self)
            co_return AgentResult();
        // The action now comes from the second reply, not from the intent, so it is reported only
        // here. None is left out because it has no text.
        if (result.action() != AgentAction::none)
            report(onProgress, kAnalyzing, actionText(result.action(), _locale));
        co_return result;
    }
    if (actionName != QLatin1String("none"))
        report(onProgress, kAnalyzing, actionText(parseAgentActionString(actionName), _locale));
    // The plain way out: no search and no agent, so the intent's own response and arguments become
    // the result.
    co_return _buildResult(intent);
}

QCoro::Task<QString> AgentService::quickWebSearch(QString query)
{
    // Runs the same search steps as a chat turn, but without intent analysis, progress reports or
    // a final model call. The caller gets the raw text with its source list, or an empty string
    // when nothing was found.
    co_return co_await _webSearch(query, ModelText::dateText(Clock::now()));
}
