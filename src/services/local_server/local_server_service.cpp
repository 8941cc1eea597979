/*
 * Answers a JSON API over loopback HTTP. The adapter created in start() hands its requests to
 * _handleRequest, which checks Host, then Origin, then answers OPTIONS itself or calls route(),
 * and turns thrown errors into 400 or 500 answers. route() is one chain of method and path tests,
 * where the first match answers. It holds no tasks or pages of its own: it reads and changes them
 * through the std::function members, so these should be set before requests arrive. Small answers
 * go through QJsonObject, while lists and search results are written straight into a byte buffer.
 */
#include "local_server_service.h"

#include "local_api_json.h"
#include "app_version.h"
#include "local_http_adapter.h"
#include "utils/clock.h"
#include "utils/json_text.h"
#include "utils/log.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

const QString kVersion = QStringLiteral(ZARVO_VERSION);

// Marks an error the caller caused. _handleRequest answers it with 400 and its text, while other
// std::exception types become 500 and are logged, so helpers that read the request throw this
// type.
struct RequestError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

LocalHttpResponse jsonBytes(QByteArray body, int status = 200)
{
    return LocalHttpResponse{status,
                             {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")}},
                             std::move(body)};
}

LocalHttpResponse json(const QJsonObject &object, int status = 200)
{
    // QJsonObject sorts its keys, so answers built here come out in alphabetical order; those that
    // need another order are written by hand and go through jsonBytes.
    return jsonBytes(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

// {"count":N,"<key>":[...]}, the list answers' shape.
template<typename List, typename Append>
QByteArray countedList(const char *key, const List &list, Append append)
{
    // The key goes out unescaped, so it must be a plain literal. The append callback must write
    // the whole array with its brackets: two tasks give {"count":2,"tasks":[…]}, and an empty list
    // still needs its own [].
    QByteArray out = "{\"count\":" + QByteArray::number(list.size()) + ",\"" + key + "\":";
    append(out, list);
    out.append('}');
    return out;
}

LocalHttpResponse error(int status, const QString &message)
{
    return json(QJsonObject{{QStringLiteral("error"), message}}, status);
}

// An answer with neither body nor Content-Type, used for the 403 refusals, which give no reason,
// and for OPTIONS.
LocalHttpResponse empty(int status)
{
    return LocalHttpResponse{status, {}, {}};
}

QJsonObject readBody(const QByteArray &body)
{
    // No body reads as an empty object, so each field counts as absent and the route decides
    // whether that is enough: POST /pages accepts it, POST /tasks answers that text is required.
    if (body.isEmpty())
        return {};
    // Stateless makes a sequence cut off at the end of the body an error instead of a remainder
    // held back for a next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: the bytes are decoded by the conversion to QString. The type must
    // therefore stay spelled out (not auto), and hasError() means something only after this line.
    const QString text = decoder(body);
    if (decoder.hasError())
        throw RequestError("request body is not valid UTF-8");
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw RequestError(QString(QStringLiteral("request body is not JSON: ") + parseError.errorString()).toStdString());
    // A valid array such as [1,2] parses without error, so it needs this separate test; the routes
    // look fields up by name.
    if (!doc.isObject())
        throw RequestError("request body is not a JSON object");
    return doc.object();
}

std::optional<QString> optionalText(const QJsonObject &body, const QString &key)
{
    // Absent and null are both "not given", while "" is a given, empty text. Callers rely on the
    // difference: PUT /memo with {"text":""} clears the memo, and with {"text":null} it is
    // refused.
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw RequestError(QStringLiteral("\"%1\" must be a string").arg(key).toStdString());
    return value.toString();
}

std::optional<int> optionalInt(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const double number = value.toDouble();
    if (!value.isDouble() || number != std::floor(number))
        throw RequestError(QStringLiteral("\"%1\" must be an integer").arg(key).toStdString());
    // Converting a double outside the range of int is undefined, so the value is bounded first:
    // 5e12 becomes 1000000000. Callers then narrow it to their own range.
    return int(std::clamp(number, -1e9, 1e9));
}

bool isLoopbackHostName(const QString &host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("127.0.0.1")
           || host == QLatin1String("::1");
}

QString idAfter(const QString &path, const QString &prefix)
{
    QString id = path;
    // Cuts the first occurrence of the given text and returns the rest: "/tasks/abc" without
    // "/tasks/" is "abc". Callers test with startsWith or endsWith first. The completion route
    // calls it a second time to take off the "/complete" ending.
    id.remove(id.indexOf(prefix), prefix.size());
    return id;
}

} // namespace

std::optional<QDateTime> parseLocalApiDeadline(const QString &text)
{
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid()) {
        // A second try for text that is a date alone, which then means the start of that day in
        // local time.
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        when = day.startOfDay();
    }
    // Text with an offset or Z is moved into local time, which can change the date: 23:30Z is
    // 08:30 on the next day at UTC+9. The POST /tasks route counts its days from this local date.
    return when.toLocalTime();
}

LocalServerService::LocalServerService(QObject *parent)
    : QObject(parent)
{
}

LocalServerService::~LocalServerService() = default;

// Calling it again while a server is held changes nothing and returns true, so a new port or new
// limits take effect only after stop() and another start().
bool LocalServerService::start()
{
    if (_server)
        return true;
    auto server = std::make_unique<LocalHttpAdapter>(
        [this](const LocalHttpRequest &request) { return _handleRequest(request); }, kLocalServerMaxBodyBytes,
        _limits);
    // The adapter stays in a local until it listens. On failure it is destroyed on return and
    // _server stays null, so isRunning() remains false and a later start() can try again.
    if (!server->listen(_port)) {
        zlog("LocalServer", QStringLiteral("❌ Failed to start: ") + server->errorString());
        return false;
    }
    _server = std::move(server);
    zlog("LocalServer", QStringLiteral("🚀 Running on 127.0.0.1:%1").arg(_server->port()));
    return true;
}

void LocalServerService::stop()
{
    _server.reset(); // closes the listener and drops open connections
    zlog("LocalServer", QStringLiteral("🛑 Stopped"));
}

quint16 LocalServerService::boundPort() const
{
    // Asks the adapter instead of returning _port, because _port may be 0, which lets the system
    // choose the real number.
    return _server ? _server->port() : 0;
}

bool LocalServerService::hostAllowed(const QByteArray &hostHeader) const
{
    const QString host = QString::fromLatin1(hostHeader.trimmed());
    // The last colon parts name and port, which also works for "[::1]:61234". A header with no
    // colon, or with nothing before it, is refused, so the port must be spelled out.
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString name = host.left(colon);
    const QString port = host.mid(colon + 1);
    // Brackets are taken off an IPv6 name, so "[::1]" becomes "::1". A name that still holds a
    // colon without brackets is refused, since "::1:61234" does not show where the address ends.
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    else if (name.contains(QLatin1Char(':')))
        return false;
    bool ok = false;
    const uint number = port.toUInt(&ok);
    // toUInt() alone would take forms such as "+61234", so the characters are tested too. An empty
    // port passes this test, as all_of is true for no elements, but has already failed with ok
    // false.
    const bool digitsOnly = std::all_of(port.cbegin(), port.cend(), [](QChar c) { return c.isDigit(); });
    return ok && digitsOnly && number == boundPort() && isLoopbackHostName(name);
}

std::optional<QString> LocalServerService::normalizeOrigin(const QString &origin)
{
    const QUrl url(origin.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    if (url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    // A single slash is let through because people often type it after an address; it is left out
    // of the result.
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return std::nullopt;
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    const QString host = url.host().toLower();
    // QUrl::host() gives an IPv6 address without its brackets, so they are put back; otherwise the
    // port could not be told from the address.
    QString out = scheme + QStringLiteral("://") + (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host);
    if (url.port() != -1 && url.port() != defaultPort)
        out += QLatin1Char(':') + QString::number(url.port());
    return out;
}

void LocalServerService::setAllowedOrigins(const QStringList &origins)
{
    QStringList kept;
    for (const QString &origin : origins) {
        const std::optional<QString> normal = normalizeOrigin(origin);
        if (normal && !kept.contains(*normal))
            kept.append(*normal);
    }
    _allowedOrigins = kept;
}

// Order matters here: Host and Origin are settled before the method is looked at, so a refused
// request reaches neither the routes nor the callbacks, and its answer carries no Access-Control
// headers.
LocalHttpResponse LocalServerService::_handleRequest(const LocalHttpRequest &request)
{
    int hosts = 0;
    // Header names are compared without regard to case. Two Host headers are refused because
    // header() hands back one value and the check would say nothing about the other.
    for (const auto &header : request.headers)
        hosts += header.first.compare("Host", Qt::CaseInsensitive) == 0 ? 1 : 0;
    if (hosts > 1)
        return error(400, QStringLiteral("more than one Host header"));
    if (!hostAllowed(request.header("Host")))
        return empty(403);
    // Presence is kept apart from the value, so an Origin header that is present but empty is
    // still checked, and refused, instead of being taken for a local program's request.
    const bool hasOrigin = request.hasHeader("Origin");
    const QByteArray origin = request.header("Origin");
    if (hasOrigin) {
        // A page's origin is exact: no other port of this machine, no other
        // scheme, and never the "null" of a sandboxed page or a file.
        const std::optional<QString> normal = normalizeOrigin(QString::fromLatin1(origin));
        if (!normal || !_allowedOrigins.contains(*normal))
            return empty(403);
    }

    LocalHttpResponse response;
    if (request.method == "OPTIONS") {
        // A browser's preflight is answered without routing, whether or not the path exists. The
        // headers that let the real request go ahead are added below.
        response = empty(200);
    } else {
        // RequestError derives from std::exception, so its handler has to stand first; in the
        // other order unreadable input would be answered with 500.
        try {
            response = route(request);
        } catch (const RequestError &e) {
            // The caller sent something unreadable: its fault, not ours.
            response = error(400, QString::fromUtf8(e.what()));
        } catch (const std::exception &e) {
            const QString text = QString::fromUtf8(e.what());
            zlog("LocalServer", QStringLiteral("Error handling %1 %2: %3")
                                    .arg(QString::fromLatin1(request.method), request.path, text));
            response = error(500, text);
        }
    }
    if (hasOrigin) {
        // The origin goes back as it was sent, not in normal form, because the browser compares it
        // with its own text. Error answers from route() get these headers too, so an allowed page
        // can read the message.
        response.headers.append({QByteArrayLiteral("Access-Control-Allow-Origin"), origin});
        response.headers.append(
            {QByteArrayLiteral("Access-Control-Allow-Methods"), QByteArrayLiteral("GET, POST, PUT, DELETE, OPTIONS")});
        response.headers.append({QByteArrayLiteral("Access-Control-Allow-Headers"), QByteArrayLiteral("Content-Type")});
    }
    return response;
}

QJsonObject LocalServerService::_handleIndex()
{
    // Keys in the order the index lists them: QJsonObject sorts its keys, so
    // the object is written by hand below.
    return QJsonObject{{QStringLiteral("app"), QStringLiteral("zarvo")},
                       {QStringLiteral("version"), kVersion},
                       {QStringLiteral("description"), QStringLiteral("Zarvo local API — used by zarvo-mcp and other tooling")}};
}

namespace {

const QList<QPair<QString, QString>> &endpointList()
{
    // Describes the routes for the index and does not drive them: a new route needs both a branch
    // in route() and an entry here. The index is written in this order.
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("GET /ping"), QStringLiteral("health check")},
        {QStringLiteral("GET /today"), QStringLiteral("today's focus tasks")},
        {QStringLiteral("GET /tasks"), QStringLiteral("list tasks (filters: completed, priority, category)")},
        {QStringLiteral("POST /tasks"), QStringLiteral("add task (body: text, priority, category, deadline)")},
        {QStringLiteral("POST /tasks/:id/complete"), QStringLiteral("toggle completion")},
        {QStringLiteral("PUT /tasks/:id"), QStringLiteral("update task")},
        {QStringLiteral("DELETE /tasks/:id"), QStringLiteral("delete task")},
        {QStringLiteral("GET /pages"), QStringLiteral("list memo pages")},
        {QStringLiteral("GET /pages/:id"), QStringLiteral("get one page")},
        {QStringLiteral("POST /pages"), QStringLiteral("add memo page")},
        {QStringLiteral("PUT /pages/:id"), QStringLiteral("update memo page")},
        {QStringLiteral("GET /memo"), QStringLiteral("main memo text")},
        {QStringLiteral("PUT /memo"), QStringLiteral("update memo (body: text or append)")},
        {QStringLiteral("GET /search?q=…"), QStringLiteral("search tasks + pages")},
    };
    return list;
}

QByteArray jsonString(const QString &text)
{
    return JsonText::string(text);
}

// The index keeps its keys in the listed order, which QJsonObject cannot.
QByteArray indexBody()
{
    // The three head fields are read from the object by name and written in a fixed order, so a
    // field added to _handleIndex() appears in the answer only when it is written here as well.
    const QJsonObject head = LocalServerService::_handleIndex();
    QByteArray out = "{\"app\":" + jsonString(head.value(QStringLiteral("app")).toString())
                     + ",\"version\":" + jsonString(head.value(QStringLiteral("version")).toString())
                     + ",\"description\":" + jsonString(head.value(QStringLiteral("description")).toString())
                     + ",\"endpoints\":{";
    bool first = true;
    for (const auto &[key, value] : endpointList()) {
        if (!first)
            out += ',';
        first = false;
        out += jsonString(key) + ':' + jsonString(value);
    }
    out += "}}";
    return out;
}

} // namespace

// Called by _handleRequest after its checks, and may throw. Exact paths and prefixes are tested in
// turn, so a new branch must not stand behind a prefix test that already catches its path.
LocalHttpResponse LocalServerService::route(const LocalHttpRequest &request)
{
    const QByteArray &method = request.method;
    const QString &path = request.path;
    // An unset callback reads as an empty list, so the service answers before it is connected. The
    // lambdas ask again at each call, so a list fetched after a change shows the new state.
    const auto tasks = [this] { return getTasks ? getTasks() : QList<TaskItem>{}; };
    const auto completedTasks = [this] { return getCompletedTasks ? getCompletedTasks() : QList<TaskItem>{}; };
    const auto pages = [this] { return getPages ? getPages() : QList<MemoPage>{}; };
    const auto hasTask = [&](const QString &id) {
        const QList<TaskItem> list = tasks();
        return std::any_of(list.cbegin(), list.cend(), [&](const TaskItem &t) { return t.id == id; });
    };
    const auto hasPage = [&](const QString &id) {
        const QList<MemoPage> list = pages();
        return std::any_of(list.cbegin(), list.cend(), [&](const MemoPage &p) { return p.id == id; });
    };
    const QString tasksPrefix = QStringLiteral("/tasks/");
    const QString pagesPrefix = QStringLiteral("/pages/");

    if (method == "GET" && path == QLatin1String("/")) {
        // json() is called for its status and Content-Type; its body is then replaced by the index
        // text with its own key order.
        LocalHttpResponse response = json({});
        response.body = indexBody();
        return response;
    }
    if (method == "GET" && path == QLatin1String("/ping"))
        return json({{QStringLiteral("status"), QStringLiteral("ok")},
                     {QStringLiteral("app"), QStringLiteral("zarvo")},
                     {QStringLiteral("version"), kVersion}});
    if (method == "GET" && path == QLatin1String("/today")) {
        const QDate today = Clock::now().date();
        QList<TaskItem> focus;
        for (const TaskItem &t : tasks()) {
            if (t.isCompleted)
                continue;
            const bool urgentOrToday = t.priority == TaskPriority::urgent || t.priority == TaskPriority::today;
            // A dDay of 1 or less covers tomorrow, today and days already past, so an overdue task
            // at -3 stays in the list. The rule holds for deadline priority only; other priorities
            // come in through the date test on the next line.
            const bool closeDeadline = t.priority == TaskPriority::deadline && t.dDay && *t.dDay <= 1;
            const bool dueToday = t.deadline && t.deadline->toLocalTime().date() == today;
            if (urgentOrToday || closeDeadline || dueToday)
                focus.append(t);
        }
        // Sorts by the numeric value of the priority, then by days left. A task without dDay
        // counts as 999, so with equal priority it follows one at 3. The stable sort leaves ties
        // in the order getTasks gave.
        std::stable_sort(focus.begin(), focus.end(), [](const TaskItem &a, const TaskItem &b) {
            if (a.priority != b.priority)
                return int(a.priority) < int(b.priority);
            return a.dDay.value_or(999) < b.dDay.value_or(999);
        });
        QByteArray out = "{\"count\":" + QByteArray::number(focus.size()) + ",\"date\":";
        JsonText::appendString(out, today.toString(QStringLiteral("yyyy-MM-dd")));
        out.append(",\"tasks\":");
        LocalApiJson::appendTasks(out, focus);
        out.append('}');
        return jsonBytes(std::move(out));
    }
    if (method == "GET" && path == QLatin1String("/tasks")) {
        QList<TaskItem> list = tasks();
        // Only the exact words "true" and "false" filter. With the parameter missing or other text
        // in it, the list stays as getTasks returned it.
        const QString completed = request.query.queryItemValue(QStringLiteral("completed"), QUrl::FullyDecoded);
        if (completed == QLatin1String("false")) {
            list.removeIf([](const TaskItem &t) { return t.isCompleted; });
        } else if (completed == QLatin1String("true")) {
            // Completed tasks leave the board's list; today's are kept apart.
            list.removeIf([](const TaskItem &t) { return !t.isCompleted; });
            list.append(completedTasks());
        }
        bool ok = false;
        // A missing or unreadable number sets ok to false and filters nothing, while a number that
        // no task has, such as 99, leaves an empty list. These filters run after the completed
        // tasks were added, so they cover those too.
        const int priority = request.query.queryItemValue(QStringLiteral("priority")).trimmed().toInt(&ok);
        if (ok)
            list.removeIf([&](const TaskItem &t) { return int(t.priority) != priority; });
        const int category = request.query.queryItemValue(QStringLiteral("category")).trimmed().toInt(&ok);
        if (ok)
            list.removeIf([&](const TaskItem &t) { return int(t.category) != category; });
        return jsonBytes(countedList("tasks", list, LocalApiJson::appendTasks));
    }
    if (method == "POST" && path == QLatin1String("/tasks")) {
        const QJsonObject body = readBody(request.body);
        const QString text = optionalText(body, QStringLiteral("text")).value_or(QString());
        // The given values are kept apart from the final ones because addTask is told which of
        // them the request set itself.
        const std::optional<int> givenPriority = optionalInt(body, QStringLiteral("priority"));
        const std::optional<int> givenCategory = optionalInt(body, QStringLiteral("category"));
        // Values outside the range are pulled to its ends instead of refused: -5 becomes 0, and 99
        // becomes kTaskPriorityCount - 1. A missing priority is 2 and a missing category 4.
        const int priority = std::clamp(givenPriority.value_or(2), 0, kTaskPriorityCount - 1);
        const int category = std::clamp(givenCategory.value_or(4), 0, kTaskCategoryCount - 1);
        const std::optional<QString> deadlineText = optionalText(body, QStringLiteral("deadline"));
        // Tested after all fields were read, so a field of the wrong kind is reported first, even
        // when the text is missing as well.
        if (text.isEmpty())
            return error(400, QStringLiteral("text is required"));
        TaskItem task;
        task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        task.rawText = text;
        task.displayText = text;
        task.priority = TaskPriority(priority);
        task.category = TaskCategory(category);
        if (deadlineText) {
            // Text that does not parse as a date leaves the task without a deadline; the request
            // itself goes on.
            if (const std::optional<QDateTime> deadline = parseLocalApiDeadline(*deadlineText)) {
                task.deadline = deadline;
                // Calendar days, as the D-day badge counts them everywhere else.
                task.dDay = Clock::now().date().daysTo(deadline->date());
            }
        }
        // The task is passed by reference and written into the answer afterwards, so the answer
        // must be built after this call to show what the callback filled in.
        if (addTask)
            addTask(task, NewTaskChoices{givenPriority.has_value(), givenCategory.has_value()});
        return json({{QStringLiteral("status"), QStringLiteral("ok")},
                     {QStringLiteral("task"), task.toJson()},
                     {QStringLiteral("note"),
                      QStringLiteral("Task ids can change after the next memo analysis; find the task again by its text.")}});
    }
    if (method == "POST" && path.startsWith(tasksPrefix) && path.endsWith(QLatin1String("/complete"))) {
        const QString id = idAfter(idAfter(path, tasksPrefix), QStringLiteral("/complete"));
        if (!toggleTask)
            return error(503, QStringLiteral("Not connected to app"));
        // A lambda because it runs twice: before the toggle to find a task missing from the open
        // list, and after it to report the result. A value stored before the toggle would be out
        // of date.
        const auto isCompleted = [&] {
            const QList<TaskItem> done = completedTasks();
            return std::any_of(done.cbegin(), done.cend(), [&](const TaskItem &t) { return t.id == id; });
        };
        if (!hasTask(id) && !isCompleted())
            return error(404, QStringLiteral("Task not found"));
        toggleTask(id);
        // The answer says where the toggle left the task.
        const bool nowCompleted = isCompleted();
        return json({{QStringLiteral("status"), QStringLiteral("ok")},
                     {QStringLiteral("taskId"), id},
                     {QStringLiteral("action"), QStringLiteral("toggled")},
                     {QStringLiteral("completed"), nowCompleted}});
    }
    if (method == "PUT" && path.startsWith(tasksPrefix)) {
        const QString id = idAfter(path, tasksPrefix);
        const QJsonObject body = readBody(request.body);
        // Fields of the wrong kind fail the request before anything changes.
        optionalText(body, QStringLiteral("text"));
        optionalInt(body, QStringLiteral("priority"));
        optionalInt(body, QStringLiteral("category"));
        optionalText(body, QStringLiteral("deadline"));
        // The body was checked first, so a malformed body gives 400 even for an unknown id. The
        // body is then passed on whole, and the callback picks out the fields.
        if (!hasTask(id))
            return error(404, QStringLiteral("Task not found"));
        if (updateTask)
            updateTask(id, body);
        return json({{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("taskId"), id}});
    }
    if (method == "DELETE" && path.startsWith(tasksPrefix)) {
        const QString id = idAfter(path, tasksPrefix);
        // Looks only in the list from getTasks; unlike the toggle above, it does not ask for the
        // completed tasks.
        if (!hasTask(id))
            return error(404, QStringLiteral("Task not found"));
        if (deleteTask)
            deleteTask(id);
        return json({{QStringLiteral("status"), QStringLiteral("ok")},
                     {QStringLiteral("taskId"), id},
                     {QStringLiteral("action"), QStringLiteral("deleted")}});
    }
    if (method == "GET" && path == QLatin1String("/pages")) {
        const QList<MemoPage> list = pages();
        return jsonBytes(countedList("pages", list, LocalApiJson::appendPages));
    }
    if (method == "GET" && path.startsWith(pagesPrefix)) {
        const QString id = idAfter(path, pagesPrefix);
        for (const MemoPage &page : pages()) {
            if (page.id == id) {
                QByteArray out;
                LocalApiJson::appendPage(out, page);
                return jsonBytes(std::move(out));
            }
        }
        return error(404, QStringLiteral("Page not found"));
    }
    if (method == "POST" && path == QLatin1String("/pages")) {
        const QJsonObject body = readBody(request.body);
        // A missing or null title becomes "New Page", while a given "" stays empty.
        const QString title = optionalText(body, QStringLiteral("title")).value_or(QStringLiteral("New Page"));
        const QString text = optionalText(body, QStringLiteral("text")).value_or(QString());
        if (addPage)
            addPage(title, text);
        return json({{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("title"), title}});
    }
    if (method == "PUT" && path.startsWith(pagesPrefix)) {
        const QString id = idAfter(path, pagesPrefix);
        const QJsonObject body = readBody(request.body);
        // Passed on as optionals, so the callback can tell a field that was not given from one set
        // to empty text.
        const std::optional<QString> title = optionalText(body, QStringLiteral("title"));
        const std::optional<QString> text = optionalText(body, QStringLiteral("text"));
        if (!hasPage(id))
            return error(404, QStringLiteral("Page not found"));
        if (updatePage)
            updatePage(id, title, text);
        return json({{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("pageId"), id}});
    }
    if (method == "GET" && path == QLatin1String("/memo"))
        return json({{QStringLiteral("text"), getMemoText ? getMemoText() : QString()}});
    if (method == "PUT" && path == QLatin1String("/memo")) {
        const QJsonObject body = readBody(request.body);
        const std::optional<QString> append = optionalText(body, QStringLiteral("append"));
        const std::optional<QString> text = optionalText(body, QStringLiteral("text"));
        // An empty object would otherwise wipe the page a tool never meant to touch.
        if (!append && !text)
            return error(400, QStringLiteral("text or append is required"));
        QString result;
        // append wins when both fields are given. A memo "a" with append "b" becomes "a", a line
        // break and "b"; a memo of blanks alone is replaced, so the result does not begin with an
        // empty line.
        if (append) {
            const QString current = getMemoText ? getMemoText() : QString();
            result = current.trimmed().isEmpty() ? *append : current + QLatin1Char('\n') + *append;
        } else {
            result = *text;
        }
        if (setMemoText)
            setMemoText(result);
        return json({{QStringLiteral("status"), QStringLiteral("ok")}});
    }
    if (method == "GET" && path == QLatin1String("/search")) {
        // Lowered before use, so the "query" field of the answer shows "abc" for a search of
        // "ABC". The matching below ignores case on its own.
        const QString q = request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).toLower();
        if (q.isEmpty())
            return error(400, QStringLiteral("q parameter required"));
        // The hits are found first and then written once into one buffer,
        // counts in front: building each list apart and joining them copied
        // half a megabyte byte by byte into fresh memory on every search.
        const QList<TaskItem> taskList = tasks();
        const QList<MemoPage> pageList = pages();
        // The hits point into taskList, as the page hits do into pageList, so both lists must stay
        // alive and unchanged until the answer is written.
        std::vector<const TaskItem *> taskHits;
        taskHits.reserve(size_t(taskList.size()));
        for (const TaskItem &t : taskList) {
            if (t.rawText.contains(q, Qt::CaseInsensitive) || t.displayText.contains(q, Qt::CaseInsensitive))
                taskHits.push_back(&t);
        }
        std::vector<const MemoPage *> pageHits;
        qsizetype pageChars = 0;
        for (const MemoPage &p : pageList) {
            if (p.title.contains(q, Qt::CaseInsensitive) || p.text.contains(q, Qt::CaseInsensitive)) {
                pageHits.push_back(&p);
                // Feeds the size reserved below. Ten tasks, two pages with 3000 characters
                // together and a query of 4 reserve 5120 + 512 + 3000 + 24 + 65536 = 74192 bytes.
                // A low estimate costs another allocation, not a wrong answer.
                pageChars += p.title.size() + p.text.size();
            }
        }
        // Shared by both kinds of hit; append writes one item and the comma goes before each item
        // but the first. No hits give {"count":0,"items":[]}.
        const auto writeItems = [](QByteArray &out, const auto &hits, const auto &append) {
            out.append("{\"count\":").append(QByteArray::number(qsizetype(hits.size()))).append(",\"items\":[");
            for (size_t i = 0; i < hits.size(); ++i) {
                if (i)
                    out.append(',');
                append(out, *hits[i]);
            }
            out.append("]}");
        };
        // {"pages":{…},"query":…,"tasks":{…}}: the key order QJsonObject gave these answers.
        QByteArray out;
        // About 500 bytes a task and a little over the text of a page; the
        // string writer asks for room for its worst case on top.
        out.reserve(qsizetype(taskHits.size()) * 512 + qsizetype(pageHits.size()) * 256 + pageChars + q.size() * 6
                    + 64 * 1024);
        out.append("{\"pages\":");
        writeItems(out, pageHits, LocalApiJson::appendPage);
        out.append(",\"query\":");
        JsonText::appendString(out, q);
        out.append(",\"tasks\":");
        writeItems(out, taskHits, LocalApiJson::appendTask);
        out.append('}');
        return jsonBytes(std::move(out));
    }
    // Also reached by a known path with a method it has no branch for, such as DELETE /pages/abc,
    // so that is answered with 404 and not 405.
    return error(404, QStringLiteral("Not found"));
}
