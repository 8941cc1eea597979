#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A lower-cased free text ready for matching against many logins: its runs
// of three characters are indexed once, so that a login whose words cannot
// occur in it is turned away without scanning a long task text again.
class MatchQuery
{
public:
    explicit MatchQuery(const QString &query);

    const QString &text() const { return _text; }
    // The same answer as text().contains(needle).
    bool contains(QStringView needle) const;
    // Whether these three characters occur together in the text.
    bool hasRun(QStringView three) const;

private:
    static quint64 key(QStringView three);

    QString _text;
    QSet<quint64> _runs;
};

// A stored login that cannot be read: an id that is not a string, or a field
// of the wrong JSON type. The reader of a whole list decides what follows.
struct CredentialReadError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One login of the vault. Immutable by use: an edit makes a new value with
// the same id (copyWith).
struct CredentialEntry
{
    QString id;
    QString label;
    std::optional<QString> service;
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> notes;
    QStringList tags;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;
    // The account the login belongs to on this device, so that one account's
    // logins never reach another's cloud copy. Kept in the local store only:
    // toJson/fromJson are the shared form and leave it out.
    std::optional<QString> account;

    static CredentialEntry create(const QString &label, const std::optional<QString> &service,
                                  const std::optional<QString> &username, const std::optional<QString> &password,
                                  const std::optional<QString> &notes, const QStringList &tags);
    CredentialEntry copyWith(const QString &label, const std::optional<QString> &service,
                             const std::optional<QString> &username, const std::optional<QString> &password,
                             const std::optional<QString> &notes, const QStringList &tags) const;

    // Throws CredentialReadError (see the struct).
    static CredentialEntry fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    // What the cloud merge compares: the last edit, else the creation.
    QDateTime stamp() const { return updatedAt.value_or(createdAt); }

    // How well this login fits a free text; lowerQuery is already lower-cased.
    int matchScore(const QString &lowerQuery) const;
    int matchScore(const MatchQuery &query) const;

    // The lower-cased distinctive words of a service or label (stop words and
    // short Latin fragments dropped), each once, in order of appearance.
    static QStringList matchTokens(const QString &text);
    // Whether some run of three characters of the blank-free label occurs in the query.
    static bool substringOverlap(const QString &label, const QString &lowerQuery);
    static bool substringOverlap(const QString &label, const MatchQuery &query);

    bool operator==(const CredentialEntry &other) const = default;
};

namespace CredentialMatching {

// The lowest score that counts as a match.
inline constexpr int kThreshold = 30;

// The best-scoring entry at or above the threshold (earlier entries win ties),
// as a list of at most one element.
QList<CredentialEntry> bestMatch(const QList<CredentialEntry> &entries, const QString &query);

// "username_<suffix>" / "password_<suffix>" placeholders and their values,
// the suffix being the id without dashes, cut to 8 characters.
QMap<QString, QString> secretsMap(const QList<CredentialEntry> &entries);

} // namespace CredentialMatching
