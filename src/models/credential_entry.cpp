/*
 * Makes, edits, reads and writes vault logins, and finds the one that best fits a free text. For a
 * search, bestMatch indexes the query once and lets every entry score itself against that index by
 * service, label and tags. The index lower-cases the query but not what is looked up in it, so
 * code that calls it must lower-case its side first. secretsMap then names the usernames and
 * passwords of the entries it is given.
 */
#include "models/credential_entry.h"

#include "models/model_json.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace {

// A missing key and a JSON null both read as absent, while an empty string stays a value. The
// error names the key and never the value, which may be a password.
std::optional<QString> readOptionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw CredentialReadError(std::string("unreadable credential field \"") + key + '"');
    return value.toString();
}

// Writes absent as null, which readOptionalText turns back into absent, so a round trip keeps the
// difference between no value and an empty one.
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

// Trims the label and the service, and a service of blanks only becomes absent. Username, password
// and notes stay exactly as given, since blanks can be part of a password. updatedAt is left
// unset, so stamp() answers with createdAt until the first edit.
CredentialEntry CredentialEntry::create(const QString &label, const std::optional<QString> &service,
                                        const std::optional<QString> &username,
                                        const std::optional<QString> &password, const std::optional<QString> &notes,
                                        const QStringList &tags)
{
    CredentialEntry entry;
    // secretsMap cuts its suffix from the front of this id, so braces would end up in the
    // placeholder names.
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

// Replaces all the editable fields at once: passing no value clears a field rather than keeping
// it, and nothing is trimmed here. The id, createdAt and account carry over from this entry, and
// the new updatedAt moves stamp() forward.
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

// Only the id is required; the other fields may be missing but must not have the wrong type. The
// account is not part of this form, so it comes back unset and the caller has to fill it in.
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
        // A tag that cannot be turned into text is kept as the word "null" instead of being
        // dropped.
        for (const QJsonValue &tag : tags.toArray())
            entry.tags.append(ModelJson::safeStr(tag).value_or(QStringLiteral("null")));
    } else if (!tags.isUndefined() && !tags.isNull()) {
        throw CredentialReadError("unreadable credential field \"tags\"");
    }

    const std::optional<QString> created = readOptionalText(json, "createdAt");
    // A date text that does not parse counts as missing: createdAt then takes the current time,
    // while updatedAt further down stays absent.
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
    static const QSet<QString> stopWords{
        QStringLiteral("www"), QStringLiteral("com"), QStringLiteral("co"),    QStringLiteral("kr"),
        QStringLiteral("net"), QStringLiteral("org"), QStringLiteral("ac"),    QStringLiteral("edu"),
        QStringLiteral("login"), QStringLiteral("account"),
    };
    // Words are runs of a-z, 0-9 and Hangul syllables; anything else parts
    // them. Scanned by hand: this runs for every login on every match.
    const auto isWordChar = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || isHangulSyllable(c);
    };
    const QString lower = text.toLower();
    QStringList tokens;
    qsizetype i = 0;
    while (i < lower.size()) {
        while (i < lower.size() && !isWordChar(lower.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < lower.size() && isWordChar(lower.at(i)))
            ++i;
        // Only trailing separators leave an empty run, as in "bank!"; the outer loop then ends by
        // itself.
        if (i == start)
            continue;
        const QString token = lower.mid(start, i - start);
        // Two Hangul syllables already make a full word, so "My Bank 은행" gives "bank" and "은행" but
        // drops "my".
        if (token.size() < 3 && !hasHangul(token))
            continue;
        if (stopWords.contains(token) || tokens.contains(token))
            continue;
        tokens.append(token);
    }
    return tokens;
}

MatchQuery::MatchQuery(const QString &query)
    : _text(query.toLower())
{
    _runs.reserve(_text.size());
    for (qsizetype i = 0; i + 3 <= _text.size(); ++i)
        _runs.insert(key(QStringView(_text).mid(i, 3)));
}

// Packs three UTF-16 units into 48 bits, 16 for each, so two different runs never share a key:
// "abc" becomes 0x006100620063. The view must hold at least three characters.
quint64 MatchQuery::key(QStringView three)
{
    return (quint64(three.at(0).unicode()) << 32) | (quint64(three.at(1).unicode()) << 16) | three.at(2).unicode();
}

bool MatchQuery::hasRun(QStringView three) const
{
    return _runs.contains(key(three));
}

// The index can only rule a needle out. The final scan is still needed because the runs may lie
// apart: "abcxbcd" holds both "abc" and "bcd" but not "abcd". A needle under three characters has
// no runs and goes straight to the scan.
bool MatchQuery::contains(QStringView needle) const
{
    // Every run of three of a text found in the query is a run of the query.
    for (qsizetype i = 0; i + 3 <= needle.size(); ++i) {
        if (!hasRun(needle.mid(i, 3)))
            return false;
    }
    return _text.contains(needle);
}

bool CredentialEntry::substringOverlap(const QString &label, const QString &lowerQuery)
{
    return substringOverlap(label, MatchQuery(lowerQuery));
}

// Blanks are taken out of the label but not out of the query, so "My Bank" becomes "mybank" and
// meets "open my bank" through "ban". A label with fewer than three characters left never
// overlaps.
bool CredentialEntry::substringOverlap(const QString &label, const MatchQuery &query)
{
    QString compact = label.toLower();
    compact.remove(QLatin1Char(' '));
    // Any longer common run holds a common run of three, so three is the whole test.
    for (qsizetype i = 0; i + 3 <= compact.size(); ++i) {
        if (query.hasRun(QStringView(compact).mid(i, 3)))
            return true;
    }
    return false;
}

int CredentialEntry::matchScore(const QString &lowerQuery) const
{
    return matchScore(MatchQuery(lowerQuery));
}

// Service and label each add at most one amount, for their strongest form of hit, while tags add
// up. For the query "log in to my bank", the service "bank.example" gives 30 through its word
// "bank" and the label "My Bank" gives 40 as a whole, 70 together. A single service or label hit
// reaches kThreshold; tags alone need three hits.
int CredentialEntry::matchScore(const MatchQuery &query) const
{
    int score = 0;
    if (service && !service->isEmpty()) {
        const QString s = service->toLower();
        if (query.contains(s)) {
            score += 50;
        } else {
            const QStringList tokens = matchTokens(s);
            if (std::any_of(tokens.cbegin(), tokens.cend(), [&](const QString &t) { return query.contains(t); }))
                score += 30;
        }
    }

    const QString l = label.toLower();
    // A label shorter than three characters is not tried as a whole, but one like "은행" can still
    // score below as a token, since matchTokens keeps short Hangul words.
    if (l.size() >= 3 && query.contains(l)) {
        score += 40;
    } else {
        const QStringList tokens = matchTokens(l);
        const bool tokenHit = std::any_of(tokens.cbegin(), tokens.cend(), [&](const QString &t) {
            return t.size() >= 2 && query.contains(t);
        });
        if (tokenHit)
            score += 30;
        else if (substringOverlap(l, query))
            score += 32;
    }

    for (const QString &tag : tags) {
        if (tag.size() >= 3 && query.contains(tag.toLower()))
            score += 10;
    }
    return score;
}

namespace CredentialMatching {

QList<CredentialEntry> bestMatch(const QList<CredentialEntry> &entries, const QString &query)
{
    if (entries.isEmpty())
        return {};
    const MatchQuery indexed(query);
    const CredentialEntry *best = nullptr;
    // Starting one below the threshold lets the strict comparison accept a score of exactly
    // kThreshold and leaves `best` null when no entry gets there.
    int bestScore = kThreshold - 1;
    for (const CredentialEntry &entry : entries) {
        const int score = entry.matchScore(indexed);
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

// The keys depend on the id alone, so they stay the same when copyWith changes a login. A missing
// or empty username or password gets no key at all.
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
