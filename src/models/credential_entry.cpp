#include "models/credential_entry.h"

#include "models/model_json.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace {

std::optional<QString> readOptionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw CredentialReadError(std::string("unreadable credential field \"") + key + '"');
    return value.toString();
}

QJsonValue optionalText(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

bool isHangulSyllable(QChar c)
{
    return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
}

bool hasHangul(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), isHangulSyllable);
}

} // namespace

CredentialEntry CredentialEntry::create(const QString &label, const std::optional<QString> &service,
                                        const std::optional<QString> &username,
                                        const std::optional<QString> &password, const std::optional<QString> &notes,
                                        const QStringList &tags)
{
    CredentialEntry entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.label = label.trimmed();
    if (service) {
        const QString trimmed = service->trimmed();
        if (!trimmed.isEmpty())
            entry.service = trimmed;
    }
    entry.username = username;
    entry.password = password;
    entry.notes = notes;
    entry.tags = tags;
    entry.createdAt = Clock::now();
    return entry;
}

CredentialEntry CredentialEntry::copyWith(const QString &label, const std::optional<QString> &service,
                                          const std::optional<QString> &username,
                                          const std::optional<QString> &password,
                                          const std::optional<QString> &notes, const QStringList &tags) const
{
    CredentialEntry entry = *this;
    entry.label = label;
    entry.service = service;
    entry.username = username;
    entry.password = password;
    entry.notes = notes;
    entry.tags = tags;
    entry.updatedAt = Clock::now();
    return entry;
}

CredentialEntry CredentialEntry::fromJson(const QJsonObject &json)
{
    CredentialEntry entry;
    const QJsonValue id = json.value(QLatin1String("id"));
    if (!id.isString())
        throw CredentialReadError("a credential without a string id");
    entry.id = id.toString();
    entry.label = readOptionalText(json, "label").value_or(QString());
    entry.service = readOptionalText(json, "service");
    entry.username = readOptionalText(json, "username");
    entry.password = readOptionalText(json, "password");
    entry.notes = readOptionalText(json, "notes");

    const QJsonValue tags = json.value(QLatin1String("tags"));
    if (tags.isArray()) {
        for (const QJsonValue &tag : tags.toArray())
            entry.tags.append(ModelJson::safeStr(tag).value_or(QStringLiteral("null")));
    } else if (!tags.isUndefined() && !tags.isNull()) {
        throw CredentialReadError("unreadable credential field \"tags\"");
    }

    const std::optional<QString> created = readOptionalText(json, "createdAt");
    std::optional<QDateTime> createdAt = created ? ModelJson::parseDateTime(*created) : std::nullopt;
    entry.createdAt = createdAt.value_or(Clock::now());

    const std::optional<QString> updated = readOptionalText(json, "updatedAt");
    if (updated)
        entry.updatedAt = ModelJson::parseDateTime(*updated);
    return entry;
}

QJsonObject CredentialEntry::toJson() const
{
    QJsonArray tagArray;
    for (const QString &tag : tags)
        tagArray.append(tag);
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("label"), label},
        {QStringLiteral("service"), optionalText(service)},
        {QStringLiteral("username"), optionalText(username)},
        {QStringLiteral("password"), optionalText(password)},
        {QStringLiteral("notes"), optionalText(notes)},
        {QStringLiteral("tags"), tagArray},
        {QStringLiteral("createdAt"), ModelJson::writeDateTime(createdAt)},
        {QStringLiteral("updatedAt"),
         updatedAt ? QJsonValue(ModelJson::writeDateTime(*updatedAt)) : QJsonValue(QJsonValue::Null)},
    };
}

QStringList CredentialEntry::matchTokens(const QString &text)
{
    static const QRegularExpression separator(QStringLiteral("[^a-z0-9\\x{AC00}-\\x{D7A3}]+"));
    static const QSet<QString> stopWords{
        QStringLiteral("www"), QStringLiteral("com"), QStringLiteral("co"),    QStringLiteral("kr"),
        QStringLiteral("net"), QStringLiteral("org"), QStringLiteral("ac"),    QStringLiteral("edu"),
        QStringLiteral("login"), QStringLiteral("account"),
    };
    QStringList tokens;
    for (const QString &piece : text.toLower().split(separator)) {
        const QString token = piece.trimmed();
        if (token.size() < 3 && !hasHangul(token))
            continue;
        if (stopWords.contains(token) || tokens.contains(token))
            continue;
        tokens.append(token);
    }
    return tokens;
}

bool CredentialEntry::substringOverlap(const QString &label, const QString &lowerQuery)
{
    QString compact = label.toLower();
    compact.remove(QLatin1Char(' '));
    // Any longer common run holds a common run of three, so three is the whole test.
    for (qsizetype i = 0; i + 3 <= compact.size(); ++i) {
        if (lowerQuery.contains(QStringView(compact).mid(i, 3)))
            return true;
    }
    return false;
}

int CredentialEntry::matchScore(const QString &lowerQuery) const
{
    int score = 0;
    if (service && !service->isEmpty()) {
        const QString s = service->toLower();
        if (lowerQuery.contains(s)) {
            score += 50;
        } else {
            const QStringList tokens = matchTokens(s);
            if (std::any_of(tokens.cbegin(), tokens.cend(), [&](const QString &t) { return lowerQuery.contains(t); }))
                score += 30;
        }
    }

    const QString l = label.toLower();
    if (l.size() >= 3 && lowerQuery.contains(l)) {
        score += 40;
    } else {
        const QStringList tokens = matchTokens(l);
        const bool tokenHit = std::any_of(tokens.cbegin(), tokens.cend(), [&](const QString &t) {
            return t.size() >= 2 && lowerQuery.contains(t);
        });
        if (tokenHit)
            score += 30;
        else if (substringOverlap(l, lowerQuery))
            score += 32;
    }

    for (const QString &tag : tags) {
        if (tag.size() >= 3 && lowerQuery.contains(tag.toLower()))
            score += 10;
    }
    return score;
}

namespace CredentialMatching {

QList<CredentialEntry> bestMatch(const QList<CredentialEntry> &entries, const QString &query)
{
    const QString lowerQuery = query.toLower();
    const CredentialEntry *best = nullptr;
    int bestScore = kThreshold - 1;
    for (const CredentialEntry &entry : entries) {
        const int score = entry.matchScore(lowerQuery);
        // Strictly greater: on a tie the entry earlier in store order stays.
        if (score > bestScore) {
            best = &entry;
            bestScore = score;
        }
    }
    if (!best)
        return {};
    return {*best};
}

QMap<QString, QString> secretsMap(const QList<CredentialEntry> &entries)
{
    QMap<QString, QString> map;
    for (const CredentialEntry &entry : entries) {
        QString suffix = entry.id;
        suffix.remove(QLatin1Char('-'));
        // A short id from a foreign copy keeps what it has.
        suffix.truncate(8);
        if (entry.username && !entry.username->isEmpty())
            map.insert(QStringLiteral("username_") + suffix, *entry.username);
        if (entry.password && !entry.password->isEmpty())
            map.insert(QStringLiteral("password_") + suffix, *entry.password);
    }
    return map;
}

} // namespace CredentialMatching
