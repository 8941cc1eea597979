#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the quick-button sheet can do for a platform. A fixed property of the
// catalog row, not the state of the user's account.
enum class PlatformStatus { connected, comingSoon, external };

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
