#pragma once

#include "l10n/strings.h"
#include "models/link_health.h"
#include "models/platform_catalog.h"
#include "widgets/common/barrier_dialog.h"

#include <functional>
#include <optional>

class ZarvoProvider;
class QGridLayout;
class QLabel;
class QScrollArea;
class QVariantAnimation;

// One platform of the picker: logo, name, catalog status; a tap pins or unpins it.
class ConnectorTile : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kAspect = 0.92; // width : height

    ConnectorTile(const PlatformMeta &platform, std::function<void()> onToggle, QWidget *parent = nullptr);

    const PlatformMeta &platform() const { return _platform; }
    void setPinned(bool pinned);
    bool isPinned() const { return _pinned; }
    bool hovering() const { return _hovering; }
    // The catalog's label; for an `account` platform, the connection's.
    static QString statusLabel(PlatformStatus status, std::optional<LinkState> link = std::nullopt, const S &s = {});
    // What the tile shows now.
    QString statusText() const { return statusLabel(_platform.status, _link, _s); }
    void setLinkState(std::optional<LinkState> link, const S &s = {});

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void animate();

    PlatformMeta _platform;
    std::function<void()> _onToggle;
    std::optional<LinkState> _link;
    S _s;
    bool _pinned = false;
    bool _hovering = false;
    qreal _pinAmount = 0;
    qreal _hoverAmount = 0;
    QVariantAnimation *_anim;
};

// The add-connector sheet: every catalog platform by category, pinned ones
// marked; each tap stores the new pinned list at once.
class ConnectorPickerSheet : public BarrierDialog
{
    Q_OBJECT
public:
    static constexpr qreal kMaxHeightShare = 0.78;
    static constexpr int kTileGap = 10;

    ConnectorPickerSheet(ZarvoProvider &provider, QWidget *parent);

    // Columns of the tile grid for a window this wide.
    static int columnsFor(int windowWidth);
    int columns() const { return _columns; }

    QStringList pinned() const { return _pinned; }
    QString pillText() const;
    QList<ConnectorTile *> tiles() const { return _tiles; }
    ConnectorTile *tile(const QString &id) const;
    void toggle(const QString &id);
    void reset();
    QWidget *resetButton() const { return _reset; }
    QWidget *closeButton() const { return _close; }
    QStringList categoryOrder() const { return _categories; }
    static QString categoryText(const QString &category, const S &s);

protected:
    QRect cardRect() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshMarks();
    void refreshStates();
    void layoutGrid();

    ZarvoProvider &_provider;
    QStringList _pinned;
    QStringList _categories;
    QList<ConnectorTile *> _tiles;
    QList<QGridLayout *> _grids;
    QLabel *_pill = nullptr;
    QWidget *_reset = nullptr;
    QWidget *_close = nullptr;
    QScrollArea *_scroll = nullptr;
    int _columns = 0;
};
