/*
 * Converts browser macros between the stored record, the engine's recording and the engine's
 * replay form. Reading is lenient: a value of the wrong kind falls back to a default and a list
 * element that is not an object is dropped, so a record is always produced. A recording enters
 * through fromEngine, which gives it an id and dates; toJson and fromJson then carry it to and
 * from the store, with encodeList and decodeList doing so for a whole list.
 */
#include "models/automation_recipe.h"

#include "l10n/strings.h"
#include "models/model_json.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace {

// Missing and non-text values both come back as a null string. Callers that must tell these from a
// stored empty text check isString() first.
QString str(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Appends to the lists, so r must come in with both empty. A value that is no array converts to an
// empty one and adds nothing. Steps are kept as whole objects, so keys unknown here survive a
// round trip.
void readLists(const QJsonObject &o, AutomationRecipe &r)
{
    for (const QJsonValue &v : o.value(QLatin1String("params")).toArray())
        if (v.isObject())
            r.params << RecipeParam::fromJson(v.toObject());
    for (const QJsonValue &v : o.value(QLatin1String("steps")).toArray())
        if (v.isObject())
            r.steps << v.toObject();
}

QString iso(const QDateTime &t)
{
    return ModelJson::writeDateTime(t.toLocalTime());
}

} // namespace

RecipeParam RecipeParam::fromJson(const QJsonObject &o)
{
    RecipeParam p{str(o, "key"), str(o, "label"), str(o, "example"), str(o, "login")};
    // Any other login text is cleared, which makes the parameter an ordinary one and lets
    // isPassword() judge it by its name.
    if (p.login != QLatin1String("username") && p.login != QLatin1String("password"))
        p.login.clear();
    return p;
}

bool RecipeParam::isPassword() const
{
    if (login == QLatin1String("password"))
        return true;
    // Macros recorded before logins were marked: a password by its name.
    static const QRegularExpression hint(QStringLiteral("pass|pwd|\\bpw\\b|비밀번호|암호"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The name counts only without a login mark, so a "username" field is never taken for a
    // password, whatever its label. "pass" and "pwd" match anywhere in the text, "pw" only as a
    // whole word: "login pw" matches, "pwa" does not.
    return login.isEmpty() && (hint.match(key).hasMatch() || hint.match(label).hasMatch());
}

QJsonObject RecipeParam::toJson() const
{
    // The key is always written; the other texts are left out when empty, and fromJson reads a
    // missing one back as empty.
    QJsonObject o{{QStringLiteral("key"), key}};
    if (!label.isEmpty())
        o.insert(QStringLiteral("label"), label);
    if (!example.isEmpty())
        o.insert(QStringLiteral("example"), example);
    if (!login.isEmpty())
        o.insert(QStringLiteral("login"), login);
    return o;
}

QString AutomationRecipe::newId()
{
    // Milliseconds scaled to the size of microseconds: 1700000000123 gives "rcp_1700000000123000".
    return QStringLiteral("rcp_") + QString::number(Clock::now().toMSecsSinceEpoch() * 1000);
}

AutomationRecipe AutomationRecipe::fromJson(const QJsonObject &o)
{
    return fromJson(o, S::of(true));
}

AutomationRecipe AutomationRecipe::fromJson(const QJsonObject &o, const S &s)
{
    AutomationRecipe r;
    // Read once, so a record lacking both dates gets two equal ones.
    const QDateTime now = Clock::now();
    r.id = o.value(QLatin1String("id")).isString() ? str(o, "id") : newId();
    // A stored empty title is kept; only a missing or non-text one gets the default. fromEngine
    // differs: there a blank title is replaced too.
    r.title = o.value(QLatin1String("title")).isString() ? str(o, "title") : s.tx("AutomationRecipe", "Automation");
    r.description = str(o, "description");
    // The stored spelling comes first and the engine's is the fallback; fromEngine tries them the
    // other way round.
    r.startUrl = o.value(QLatin1String("startUrl")).isString() ? str(o, "startUrl") : str(o, "start_url");
    readLists(o, r);
    r.createdAt = ModelJson::parseDateTime(str(o, "createdAt")).value_or(now);
    r.updatedAt = ModelJson::parseDateTime(str(o, "updatedAt")).value_or(now);
    // No current time is put in here: without the key the value stays absent, and stamp() then
    // uses updatedAt.
    if (o.contains(QLatin1String("lastRunAt")))
        r.lastRunAt = ModelJson::parseDateTime(str(o, "lastRunAt"));
    const QJsonValue count = o.value(QLatin1String("runCount"));
    // Fractions are cut towards zero, so 3.9 counts as 3; a count stored as text becomes 0.
    r.runCount = count.isDouble() ? int(std::trunc(count.toDouble())) : 0;
    if (o.value(QLatin1String("workspaceId")).isString())
        r.workspaceId = str(o, "workspaceId");
    return r;
}

AutomationRecipe AutomationRecipe::fromEngine(const QJsonObject &o)
{
    return fromEngine(o, S::of(true));
}

AutomationRecipe AutomationRecipe::fromEngine(const QJsonObject &o, const S &s)
{
    AutomationRecipe r;
    r.id = newId();
    const QString title = str(o, "title").trimmed();
    r.title = title.isEmpty() ? s.tx("AutomationRecipe", "Recorded automation") : title;
    r.description = str(o, "description");
    r.startUrl = o.value(QLatin1String("start_url")).isString() ? str(o, "start_url") : str(o, "startUrl");
    readLists(o, r);
    r.createdAt = r.updatedAt = Clock::now();
    return r;
}

QJsonObject AutomationRecipe::toJson() const
{
    // Insertion order is lost in QJsonObject; the stored text is read by key.
    QJsonArray ps;
    for (const RecipeParam &p : params)
        ps << p.toJson();
    QJsonArray ss;
    for (const QJsonObject &s : steps)
        ss << s;
    QJsonObject o{{QStringLiteral("id"), id},           {QStringLiteral("title"), title},
                  {QStringLiteral("description"), description}, {QStringLiteral("startUrl"), startUrl},
                  {QStringLiteral("params"), ps},       {QStringLiteral("steps"), ss},
                  {QStringLiteral("createdAt"), iso(createdAt)}, {QStringLiteral("updatedAt"), iso(updatedAt)},
                  {QStringLiteral("runCount"), runCount}};
    // Absent values get no key at all, so that fromJson finds them absent again.
    if (lastRunAt)
        o.insert(QStringLiteral("lastRunAt"), iso(*lastRunAt));
    if (workspaceId)
        o.insert(QStringLiteral("workspaceId"), *workspaceId);
    return o;
}

// The address goes under "start_url" here, against "startUrl" in toJson. The parameters are not
// part of this form.
QJsonObject AutomationRecipe::engineRecipe() const
{
    QJsonArray ss;
    for (const QJsonObject &s : steps)
        ss << s;
    return {{QStringLiteral("title"), title}, {QStringLiteral("start_url"), startUrl}, {QStringLiteral("steps"), ss}};
}

QString AutomationRecipe::encodeList(const QList<AutomationRecipe> &list)
{
    QJsonArray a;
    for (const AutomationRecipe &r : list)
        a << r.toJson();
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QList<AutomationRecipe> AutomationRecipe::decodeList(const QString &text)
{
    QList<AutomationRecipe> out;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that does not parse gives a null document, which is no array either, so bad input and
    // an empty list both return an empty list.
    if (!doc.isArray())
        return out;
    for (const QJsonValue &v : doc.array())
        if (v.isObject())
            out << fromJson(v.toObject());
    return out;
}
