/*
 * Builds, reads and writes the sidebar's links. Reading checks the kind of each field before it
 * constructs anything, so the caller gets a complete Bookmark or none. The constructor supplies a
 * missing creation time, which fromJson relies on, and toOrderedJson puts toJson's keys in a fixed
 * order.
 */
#include "models/bookmark.h"

#include "models/model_json.h"
#include "utils/clock.h"

// Inside each initializer's parentheses the name means the parameter, which hides the member; the
// texts are moved out of the parameters, not out of the members.
Bookmark::Bookmark(QString id, QString label, QString url, std::optional<QDateTime> createdAt,
                   std::optional<QString> workspaceId)
    : id(std::move(id))
    , label(std::move(label))
    , url(std::move(url))
    , createdAt(createdAt ? *createdAt : Clock::now())
    , workspaceId(std::move(workspaceId))
{
}

std::optional<Bookmark> Bookmark::fromJson(const QJsonObject &json)
{
    const ModelJson::Field<QString> id = ModelJson::readText(json.value(QLatin1String("id")));
    const ModelJson::Field<QString> label = ModelJson::readText(json.value(QLatin1String("label")));
    const ModelJson::Field<QString> url = ModelJson::readText(json.value(QLatin1String("url")));
    const ModelJson::Field<QString> createdAt = ModelJson::readText(json.value(QLatin1String("createdAt")));
    const ModelJson::Field<QString> workspaceId = ModelJson::readText(json.value(QLatin1String("workspaceId")));
    // Only the id has to be there. An object without a label passes and gets an empty one, while a
    // label of 5 rejects the whole bookmark.
    if (!id.value || label.wrongKind || url.wrongKind || createdAt.wrongKind || workspaceId.wrongKind)
        return std::nullopt;
    // A createdAt that is text but no date does not reject the bookmark: it arrives as absent and
    // the constructor takes the current time.
    return Bookmark(*id.value, label.value.value_or(QString()), url.value.value_or(QString()),
                    createdAt.value ? ModelJson::parseDateTime(*createdAt.value) : std::nullopt,
                    workspaceId.value);
}

QJsonObject Bookmark::toJson() const
{
    QJsonObject json{{QLatin1String("id"), id},
                     {QLatin1String("label"), label},
                     {QLatin1String("url"), url},
                     {QLatin1String("createdAt"), ModelJson::writeDateTime(createdAt)}};
    if (workspaceId)
        json.insert(QLatin1String("workspaceId"), *workspaceId);
    return json;
}

QList<Bookmark> Bookmark::defaults()
{
    // One reading of the clock gives all the defaults the same creation time.
    const QDateTime now = Clock::now();
    return {
        Bookmark(QStringLiteral("bm_gmail"), QStringLiteral("Gmail"),
                 QStringLiteral("https://mail.google.com"), now),
        Bookmark(QStringLiteral("bm_notion"), QStringLiteral("Notion"),
                 QStringLiteral("https://www.notion.so"), now),
        Bookmark(QStringLiteral("bm_calendar"), QStringLiteral("Google Calendar"),
                 QStringLiteral("https://calendar.google.com"), now),
        Bookmark(QStringLiteral("bm_youtube"), QStringLiteral("YouTube"),
                 QStringLiteral("https://www.youtube.com"), now),
    };
}

QByteArray Bookmark::toOrderedJson() const
{
    // QJsonObject does not keep insertion order, so the order is given separately; a key added to
    // toJson belongs in this list too.
    return ModelJson::orderedJson(toJson(), {"id", "label", "url", "createdAt", "workspaceId"});
}
