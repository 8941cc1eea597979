#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// One listed mail of any source (Gmail, an extra Gmail account, Outlook):
// text keys to text values, kept in the order they were set, since the
// readers show and send the keys in that order.
class MailMap
{
public:
    MailMap() = default;
    MailMap(std::initializer_list<QPair<QString, QString>> entries);

    // Replaces the value of an existing key in place; a new key goes last.
    void set(const QString &key, const QString &value);
    // The value, or empty when the key is absent.
    QString value(const QString &key) const;
    std::optional<QString> find(const QString &key) const;
    bool contains(const QString &key) const { return find(key).has_value(); }
    QStringList keys() const;
    qsizetype size() const { return _entries.size(); }
    const QList<QPair<QString, QString>> &entries() const { return _entries; }

    bool operator==(const MailMap &other) const = default;

private:
    QList<QPair<QString, QString>> _entries;
};

// A page of mails: the list in display order and the token (Gmail) or link
// (Outlook) of the next page, absent when there is none.
struct MailPage
{
    QList<MailMap> emails;
    std::optional<QString> nextPageToken;
};
