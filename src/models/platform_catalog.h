#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What Zarvo does with a platform. `account`: Zarvo connects to it, and
// what is shown is the state of the user's connection (read live, never
// fixed here); `comingSoon`: not built yet; `external`: a link that opens it.
enum class PlatformStatus { account, comingSoon, external };

// One constant row of the platform catalog.
struct PlatformMeta
{
    QString id;
    QString name;
    QString asset;
    bool isSvg = false;
    QColor color;
    PlatformStatus status = PlatformStatus::comingSoon;
    QString url;
    QString category;
};

// The sixteen platforms the quick buttons, the connector picker and the
// latest-items sheet know, in the order of the picker's groups and tiles.
class PlatformCatalog
{
public:
    static const QList<PlatformMeta> &rows();
    // Exact, case-sensitive match on the id.
    static std::optional<PlatformMeta> byId(const QString &id);
    // Categories in the order in which they first occur.
    static QStringList categories();
    // The pinned list when nothing (or an empty list) is stored.
    static QStringList defaultPinnedIds();
};
