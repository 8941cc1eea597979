#include "services/core/preference_store.h"

#include "utils/clock.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Lists are kept as JSON arrays of strings; everything else keeps its JSON
// kind. Integers and doubles share JSON's number type, so readers convert.
QVariant fromJsonValue(const QJsonValue &v)
{
    if (v.isArray()) {
        QStringList list;
        const QJsonArray arr = v.toArray();
        list.reserve(arr.size());
        for (const QJsonValue &item : arr)
            list.append(item.isString() ? item.toString() : item.toVariant().toString());
        return list;
    }
    return v.toVariant();
}

QJsonValue toJsonValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::QStringList)
        return QJsonArray::fromStringList(v.toStringList());
    return QJsonValue::fromVariant(v);
}

} // namespace

PreferenceStore::PreferenceStore(QString filePath, QObject *parent)
    : QObject(parent)
    , _filePath(std::move(filePath))
{
    _writeTimer.setSingleShot(true);
    _writeTimer.setInterval(kDefaultCoalesceMs);
    connect(&_writeTimer, &QTimer::timeout, this, [this] { flush(); });
}

PreferenceStore::~PreferenceStore()
{
    if (_dirty)
        flush();
}

bool PreferenceStore::load()
{
    const QFileInfo info(_filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        zlog("Prefs", QStringLiteral("Cannot create folder ") + info.absolutePath());
        return false;
    }
    QFile file(_filePath);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        zlog("Prefs", QStringLiteral("Cannot read ") + _filePath + QStringLiteral(": ") + file.errorString());
        return false;
    }
    const QByteArray raw = file.readAll();
    file.close();
    if (raw.trimmed().isEmpty())
        return true;

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        setAside(raw, error.error != QJsonParseError::NoError ? error.errorString()
                                                               : QStringLiteral("not an object"));
        return true;
    }
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        _values.insert(it.key(), fromJsonValue(it.value()));
    return true;
}

void PreferenceStore::setAside(const QByteArray &raw, const QString &why)
{
    const QString aside = _filePath + QStringLiteral(".corrupt-") + QString::number(Clock::nowMs());
    QFile out(aside);
    if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        out.write(raw);
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.close();
    }
    zlog("Prefs", QStringLiteral("Unreadable preference file (") + why + QStringLiteral(") set aside as ") + aside);
}

bool PreferenceStore::contains(const QString &key) const
{
    return _values.contains(key);
}

QVariant PreferenceStore::value(const QString &key) const
{
    return _values.value(key);
}

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    const auto it = _values.constFind(key);
    if (it == _values.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    const auto it = _values.constFind(key);
    if (it == _values.cend() || it->typeId() != QMetaType::Bool)
        return std::nullopt;
    return it->toBool();
}

std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    const auto it = _values.constFind(key);
    if (it == _values.cend())
        return std::nullopt;
    switch (it->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return it->toLongLong();
    case QMetaType::Double: {
        const double d = it->toDouble();
        if (d != static_cast<double>(static_cast<qint64>(d)))
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    const auto it = _values.constFind(key);
    if (it == _values.cend())
        return std::nullopt;
    switch (it->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return it->toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    const auto it = _values.constFind(key);
    if (it == _values.cend() || it->typeId() != QMetaType::QStringList)
        return std::nullopt;
    return it->toStringList();
}

void PreferenceStore::setString(const QString &key, const QString &value) { put(key, value); }
void PreferenceStore::setBool(const QString &key, bool value) { put(key, value); }
void PreferenceStore::setInt(const QString &key, qint64 value) { put(key, value); }
void PreferenceStore::setDouble(const QString &key, double value) { put(key, value); }
void PreferenceStore::setStringList(const QString &key, const QStringList &value) { put(key, value); }

void PreferenceStore::remove(const QString &key)
{
    if (_values.remove(key) > 0)
        scheduleWrite();
}

void PreferenceStore::put(const QString &key, const QVariant &value)
{
    _values.insert(key, value);
    scheduleWrite();
}

void PreferenceStore::scheduleWrite()
{
    _dirty = true;
    if (!_writeTimer.isActive())
        _writeTimer.start();
}

void PreferenceStore::setAsideValue(const QString &key, const QString &why)
{
    if (!_values.contains(key))
        return;
    copyAsideValue(key, why);
    // Once the copy is kept, the unreadable value goes: left in place it
    // would be found and copied aside again at every start.
    _values.remove(key);
    scheduleWrite();
}

void PreferenceStore::copyAsideValue(const QString &key, const QString &why)
{
    const auto it = _values.constFind(key);
    if (it == _values.cend())
        return;
    const QString aside = key + QStringLiteral(".corrupt-") + QString::number(Clock::nowMs());
    _values.insert(aside, *it);
    scheduleWrite();
    zlog("Prefs", QStringLiteral("Unreadable value of ") + key + QStringLiteral(" (") + why + QStringLiteral(") kept as ") + aside);
}

void PreferenceStore::setCoalesceInterval(int ms)
{
    _writeTimer.setInterval(ms);
}

bool PreferenceStore::flush()
{
    _writeTimer.stop();
    if (!_dirty)
        return true;

    QJsonObject obj;
    for (auto it = _values.cbegin(); it != _values.cend(); ++it)
        obj.insert(it.key(), toJsonValue(it.value()));

    QSaveFile file(_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        const QString error = file.errorString();
        zlog("Prefs", QStringLiteral("Write failed: ") + error);
        Q_EMIT writeFailed(error);
        return false;
    }
    // The temporary file becomes the store; restrict it before any byte lands.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(obj).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        const QString error = file.errorString();
        zlog("Prefs", QStringLiteral("Write failed: ") + error);
        Q_EMIT writeFailed(error);
        return false;
    }
    _dirty = false;
    return true;
}
