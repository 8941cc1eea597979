/*
 * Keeps the pairs in a plain list and searches it from the front, which preserves the order of
 * insertion that a hash or sorted map would lose.
 */
#include "models/mail_map.h"

MailMap::MailMap(std::initializer_list<QPair<QString, QString>> entries)
{
    // Going through set keeps keys unique: a=1, b=2, a=3 ends as a=3, b=2.
    for (const auto &[key, value] : entries)
        set(key, value);
}

void MailMap::set(const QString &key, const QString &value)
{
    for (auto &entry : _entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    _entries.append({key, value});
}

QString MailMap::value(const QString &key) const
{
    // An absent key and an empty value look alike here; find tells them apart.
    return find(key).value_or(QString());
}

std::optional<QString> MailMap::find(const QString &key) const
{
    for (const auto &entry : _entries) {
        if (entry.first == key)
            return entry.second;
    }
    return std::nullopt;
}

QStringList MailMap::keys() const
{
    QStringList out;
    out.reserve(_entries.size());
    for (const auto &entry : _entries)
        out.append(entry.first);
    return out;
}
