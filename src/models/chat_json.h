#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The lenient field reader of the stored chat: a missing value takes its
// default, a value of the wrong kind takes the default too and is named in
// the problem list, so that one bad value never costs the rest of a chat.
namespace ChatJson {

class Reader
{
public:
    Reader(const QJsonObject &json, QString what, QStringList *problems)
        : _json(json)
        , _what(std::move(what))
        , _problems(problems)
    {
    }

    QString text(const char *key, const QString &fallback);
    std::optional<QString> optionalText(const char *key);
    bool boolean(const char *key, bool fallback);
    // A JSON number cut to an integer.
    qint64 truncatedNumber(const char *key, qint64 fallback);
    // Milliseconds since the epoch as a local date-time; a value outside the
    // range a date can hold counts as the wrong kind.
    QDateTime timestamp(const char *key, const QDateTime &fallback);
    // True when the key holds a value of another kind than a text.
    bool hasNonText(const char *key) const;

    void note(const QString &problem);

private:
    void wrongKind(const char *key);

    const QJsonObject &_json;
    QString _what;
    QStringList *_problems;
};

} // namespace ChatJson
