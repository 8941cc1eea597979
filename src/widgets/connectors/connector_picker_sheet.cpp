/*
 * Shows a card along the window's bottom edge where platform tiles, grouped by category, are
 * pinned and unpinned. A click reaches toggle() through the tile's callback; it changes the
 * sheet's own list, updates the marks and then writes the list to the provider. Link states travel
 * the other way: the provider's changed signal makes refreshStates() push them into the tiles. The
 * tiles are created once, in the constructor; a resize changes their size and, if the column count
 * differs, their grid cells.
 */
#include "widgets/connectors/connector_picker_sheet.h"

#include "providers/integrations/integration_status.h"
#include "widgets/connectors/link_state_style.h"

#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/tap_box.h"
#include "widgets/connectors/platform_logo.h"

#include <QEnterEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int kSheetMaxWidth = 960;
constexpr int kAnimMs = 160;

QColor withAlpha(QColor c, qreal a)
{
    // Qt takes an alpha from 0 to 1 only, and callers pass computed sums and products.
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

// Looked up at each call, so painting follows a change of brightness. Colours that the constructor
// copies into palettes and style sheets do not follow by themselves.
ThemeData theme() { return AppTheme::current(AppTheme::isDark); }

QLabel *textLabel(const QString &text, int px, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(AppTheme::font(px, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// The button does nothing until the caller gives it an action with setOnTap().
TapBox *iconButton(GlyphIcon::Kind kind, const QString &tip, QWidget *parent)
{
    auto *b = new TapBox(parent);
    b->setPreferredSize({28, 28});
    b->setFixedSize(28, 28);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setPainter([kind](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        if (box.isHovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(theme().secondaryText, 0.12));
            p.drawEllipse(QRectF(box.rect()));
        }
        GlyphIcon::paint(p, QRectF(box.rect()).adjusted(6, 6, -6, -6), kind, theme().secondaryText);
    });
    return b;
}
} // namespace

// ---- ConnectorTile

ConnectorTile::ConnectorTile(const PlatformMeta &platform, std::function<void()> onToggle, QWidget *parent)
    : QWidget(parent)
    , _platform(platform)
    , _onToggle(std::move(onToggle))
    , _anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("connectorTile_") + platform.id);
    setCursor(Qt::PointingHandCursor);
    setToolTip(platform.name);
    _anim->setDuration(kAnimMs);
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    // Each step covers the share t of the distance still left, not of the whole way: from 0
    // towards 1, t = 0.5 gives 0.5 and a following t = 0.8 gives 0.9. At t = 1 the rest is added,
    // so both amounts land on their targets. Because a run starts from the current amounts,
    // leaving a tile halfway through its hover fades back without a jump.
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal t = v.toReal();
        const qreal pinTarget = _pinned ? 1 : 0;
        const qreal hoverTarget = _hovering ? 1 : 0;
        _pinAmount += (pinTarget - _pinAmount) * t;
        _hoverAmount += (hoverTarget - _hoverAmount) * t;
        update();
    });
}

QString ConnectorTile::statusLabel(PlatformStatus status, std::optional<LinkState> link, const S &s)
{
    switch (status) {
    case PlatformStatus::account:
        // Only account platforms have a link state; while none is known the label reads as not
        // connected.
        return linkStateLabel(link.value_or(LinkState::notConnected), s.isKo());
    case PlatformStatus::comingSoon:
        return s.tx("ConnectorPickerSheet", "Soon");
    case PlatformStatus::external:
        return s.tx("ConnectorPickerSheet", "Open");
    }
    return {};
}

// The catalog's category names, shown in the user's language.
QString ConnectorPickerSheet::categoryText(const QString &category, const S &s)
{
    // The macro only marks the names for the translation tools; the lookup happens in the loop.
    // The names have to match the catalog's exactly, and a category that is not listed comes back
    // untranslated.
    static const char *const kCategories[] = {
        QT_TRANSLATE_NOOP("ConnectorPickerSheet", "Workspace"), QT_TRANSLATE_NOOP("ConnectorPickerSheet", "Messaging"),
        QT_TRANSLATE_NOOP("ConnectorPickerSheet", "Mail"),      QT_TRANSLATE_NOOP("ConnectorPickerSheet", "Calendar"),
        QT_TRANSLATE_NOOP("ConnectorPickerSheet", "AI"),        QT_TRANSLATE_NOOP("ConnectorPickerSheet", "Office"),
        QT_TRANSLATE_NOOP("ConnectorPickerSheet", "Design"),    QT_TRANSLATE_NOOP("ConnectorPickerSheet", "Project")};
    for (const char *known : kCategories)
        if (category == QLatin1String(known))
            return s.tx("ConnectorPickerSheet", known);
    return category;
}

void ConnectorTile::setLinkState(std::optional<LinkState> link, const S &s)
{
    // The locale is compared too, because the painted label is translated: a language change must
    // repaint even if the link stayed the same.
    if (link == _link && s.locale == _s.locale)
        return;
    _link = link;
    _s = s;
    update();
}

void ConnectorTile::setPinned(bool pinned)
{
    // refreshMarks() calls this on every tile after each toggle; without the check they would all
    // restart their animation.
    if (pinned == _pinned)
        return;
    _pinned = pinned;
    animate();
}

void ConnectorTile::animate()
{
    // start() does nothing on a running animation, so it is stopped first to begin again at 0.
    _anim->stop();
    _anim->start();
}

void ConnectorTile::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    _hovering = true;
    animate();
}

void ConnectorTile::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _hovering = false;
    animate();
}

void ConnectorTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Acting on the release, and only inside the tile, lets the user cancel by dragging off before
    // letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onToggle)
        _onToggle();
}

void ConnectorTile::paintEvent(QPaintEvent *)
{
    const ThemeData t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    const QColor c = _platform.color;
    // Glow of a pinned or hovered tile.
    const qreal glow = std::max(_pinAmount, _hoverAmount);
    if (glow > 0) {
        p.setPen(Qt::NoPen);
        // The wider ring goes first at half the strength, then the narrower one over it, so the
        // glow fades outwards: alpha 0.05 and 0.10 at full glow. The two pixels it needs are those
        // the box was inset by.
        for (int i = 2; i >= 1; --i) {
            p.setBrush(withAlpha(c, 0.10 * glow / i));
            p.drawRoundedRect(box.adjusted(-i, -i, i, i), 14 + i, 14 + i);
        }
    }
    QColor fill = t.card;
    // Mixes in at most 8 percent of the platform's colour: a card channel of 1.0 over a platform
    // channel of 0 ends at 0.92.
    if (_pinAmount > 0)
        fill = QColor::fromRgbF(fill.redF() * (1 - 0.08 * _pinAmount) + c.redF() * 0.08 * _pinAmount,
                                fill.greenF() * (1 - 0.08 * _pinAmount) + c.greenF() * 0.08 * _pinAmount,
                                fill.blueF() * (1 - 0.08 * _pinAmount) + c.blueF() * 0.08 * _pinAmount);
    // Adds up to 1.0 for a tile fully pinned and hovered. The line below goes by the flags, not
    // the amounts, so an unpinned tile's border turns neutral as soon as the pointer leaves.
    const qreal borderAlpha = 0.25 + 0.35 * _hoverAmount + 0.4 * _pinAmount;
    const QColor border = (_pinned || _hovering) ? withAlpha(c, borderAlpha) : t.cardBorder;
    p.setBrush(fill);
    p.setPen(QPen(border, _pinned ? 2.0 : 1.0));
    p.drawRoundedRect(box, 14, 14);

    // Logo in a circle.
    const qreal logoD = std::min(box.width() * 0.42, box.height() * 0.36);
    // In a box of 100 by 100 the diameter is min(42, 36) = 36 and the circle starts 14 below the
    // top.
    const QRectF circle(box.center().x() - logoD / 2, box.top() + box.height() * 0.14, logoD, logoD);
    p.setPen(QPen(withAlpha(t.secondaryText, 0.25), 1));
    p.setBrush(AppTheme::isDark ? QColor(0x1A, 0x1A, 0x1A) : QColor(Qt::white));
    p.drawEllipse(circle);
    {
        // Limits the clip to the logo; without the restore, the badge and the texts below would be
        // cut off by it.
        p.save();
        const QRectF logo = circle.adjusted(logoD * 0.18, logoD * 0.18, -logoD * 0.18, -logoD * 0.18);
        QPainterPath clip;
        clip.addEllipse(logo.adjusted(-1, -1, 1, 1));
        p.setClipPath(clip);
        PlatformLogo::paint(p, logo, _platform);
        p.restore();
    }
    if (_pinned) {
        // At least 12 across, and 30 percent of it reaches past the circle's top and right edges.
        const qreal b = std::max(12.0, logoD * 0.38);
        const QRectF badge(circle.right() - b * 0.7, circle.top() - b * 0.3, b, b);
        p.setPen(QPen(t.card, 1.5));
        p.setBrush(c);
        p.drawEllipse(badge);
        GlyphIcon::paint(p, badge.adjusted(b * 0.2, b * 0.2, -b * 0.2, -b * 0.2), GlyphIcon::Kind::check, Qt::white);
    }

    // Name, one line.
    const QFont nameFont = AppTheme::font(12, QFont::Bold);
    p.setFont(nameFont);
    p.setPen(t.mainText);
    const QFontMetrics fm(nameFont);
    const QRectF nameRect(box.left() + 6, circle.bottom() + box.height() * 0.08, box.width() - 12, fm.height());
    p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignVCenter,
               fm.elidedText(_platform.name, Qt::ElideRight, int(nameRect.width())));

    // Status label; its colour carries the status.
    const QString label = statusText();
    const QFont chipFont = AppTheme::font(10, QFont::DemiBold);
    const QFontMetrics cm(chipFont);
    QColor text, chipFill;
    switch (_platform.status) {
    case PlatformStatus::account:
        text = linkStateColor(_link.value_or(LinkState::notConnected), AppTheme::isDark);
        chipFill = withAlpha(text, 0.14);
        break;
    case PlatformStatus::comingSoon:
        text = t.secondaryText;
        chipFill = withAlpha(t.secondaryText, 0.12);
        break;
    case PlatformStatus::external:
        // The platform's own colour is lightened for the text on a dark theme, while the chip's
        // fill keeps the plain colour.
        text = AppTheme::isDark ? c.lighter(150) : c;
        chipFill = withAlpha(c, 0.12);
        break;
    }
    // Seven pixels of room on each side of the text.
    const qreal cw = cm.horizontalAdvance(label) + 14;
    const QRectF chip(box.center().x() - cw / 2, nameRect.bottom() + 4, cw, cm.height() + 4);
    p.setPen(Qt::NoPen);
    p.setBrush(chipFill);
    p.drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
    p.setFont(chipFont);
    p.setPen(text);
    p.drawText(chip, Qt::AlignCenter, label);
}

// ---- ConnectorPickerSheet

ConnectorPickerSheet::ConnectorPickerSheet(ZarvoProvider &provider, QWidget *parent)
    : BarrierDialog(parent)
    , _provider(provider)
    , _pinned(provider.pinnedPlatformIds())
    , _categories(PlatformCatalog::categories())
{
    setObjectName(QStringLiteral("connectorPickerSheet"));
    const ThemeData t = theme();
    // Only the top corners are rounded, since cardRect() sets the card against the window's
    // bottom. The id selector keeps the border off the widgets inside.
    card()->setStyleSheet(QStringLiteral("#dialogCard { background: %1; border: 1px solid %2; "
                                         "border-top-left-radius: 18px; border-top-right-radius: 18px; }")
                              .arg(t.card.name(), t.cardBorder.name()));
    auto *v = new QVBoxLayout(card());
    v->setContentsMargins(18, 14, 18, 12);
    v->setSpacing(10);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon = new TapBox(card());
    icon->setFixedSize(28, 28);
    icon->setInteractive(false);
    icon->setPainter([](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(AppTheme::accentBlue, 0.12));
        p.drawEllipse(QRectF(box.rect()));
        GlyphIcon::paint(p, QRectF(box.rect()).adjusted(7, 7, -7, -7), GlyphIcon::Kind::grid, AppTheme::accentBlue);
    });
    header->addWidget(icon);
    const S s = _provider.s();
    header->addWidget(textLabel(s.tx("ConnectorPickerSheet", "Connectors"), 16, QFont::Bold, t.mainText, card()));
    _pill = textLabel(QString(), 11, QFont::DemiBold, AppTheme::accentBlue, card());
    _pill->setObjectName(QStringLiteral("pinnedPill"));
    // HexArgb keeps the alpha in the colour string; the plain name would drop it and make the pill
    // solid.
    _pill->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 9px; padding: 2px 8px; }")
                             .arg(withAlpha(AppTheme::accentBlue, 0.12).name(QColor::HexArgb)));
    header->addWidget(_pill);
    header->addStretch(1);
    auto *close = iconButton(GlyphIcon::Kind::close, s.tx("ConnectorPickerSheet", "Close"), card());
    close->setObjectName(QStringLiteral("pickerClose"));
    close->setOnTap([this] { reject(); });
    _close = close;
    header->addWidget(close);
    v->addLayout(header);

    // Body: a group per category, in first-occurrence order.
    _scroll = new QScrollArea(card());
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    auto *bv = new QVBoxLayout(body);
    bv->setContentsMargins(0, 0, 4, 0);
    bv->setSpacing(8);
    for (const QString &category : std::as_const(_categories)) {
        bv->addWidget(textLabel(categoryText(category, s), 11, QFont::Bold, t.secondaryText, body));
        auto *grid = new QGridLayout;
        grid->setSpacing(kTileGap);
        // The tiles are only collected here, with their category as a property; layoutGrid() puts
        // them into cells later, once the column count is known.
        for (const PlatformMeta &row : PlatformCatalog::rows()) {
            if (row.category != category)
                continue;
            // A copy of its own for the callback, which runs long after this loop has ended.
            const QString id = row.id;
            auto *tile = new ConnectorTile(row, [this, id] { toggle(id); }, body);
            tile->setProperty("category", category);
            _tiles.append(tile);
        }
        // One grid per category in the order of _categories, since layoutGrid() pairs the two by
        // position.
        _grids.append(grid);
        bv->addLayout(grid);
    }
    bv->addStretch(1);
    _scroll->setWidget(body);
    // The signal reports later changes only, so the first states are fetched by hand.
    refreshStates();
    connect(&_provider, &ZarvoProvider::changed, this, &ConnectorPickerSheet::refreshStates);
    // setWidget turns the body's fill on: the card's colour shows through instead.
    body->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    v->addWidget(_scroll, 1);

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    auto *swap = new TapBox(card());
    swap->setFixedSize(16, 16);
    swap->setInteractive(false);
    swap->setPainter([](QPainter &p, const TapBox &box) {
        GlyphIcon::paint(p, QRectF(box.rect()), GlyphIcon::Kind::repeat, theme().secondaryText);
    });
    footer->addWidget(swap);
    auto *hint = textLabel(s.tx("ConnectorPickerSheet", "Press and hold a pinned button, then drag it sideways to reorder."), 11,
                           QFont::Normal, t.secondaryText, card());
    hint->setWordWrap(true);
    footer->addWidget(hint, 1);
    auto *reset = new QPushButton(s.tx("ConnectorPickerSheet", "Reset"), card());
    reset->setObjectName(QStringLiteral("pickerReset"));
    reset->setFlat(true);
    reset->setCursor(Qt::PointingHandCursor);
    reset->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; border: none; padding: 4px 8px; }")
                             .arg(AppTheme::accentBlue.name()));
    connect(reset, &QPushButton::clicked, this, &ConnectorPickerSheet::reset);
    _reset = reset;
    footer->addWidget(reset);
    v->addLayout(footer);

    // These come last because they need the pill, the tiles and the grids to exist.
    refreshMarks();
    layoutGrid();
}

int ConnectorPickerSheet::columnsFor(int windowWidth)
{
    // A window 559 wide gets 3 columns, 560 gets 4 and 880 gets 5.
    if (windowWidth < 560)
        return 3;
    return windowWidth < 880 ? 4 : 5;
}

ConnectorTile *ConnectorPickerSheet::tile(const QString &id) const
{
    // Returns null for an id that has no tile, so callers have to check.
    for (ConnectorTile *t : _tiles)
        if (t->platform().id == id)
            return t;
    return nullptr;
}

QString ConnectorPickerSheet::pillText() const
{
    return _provider.s().tx("ConnectorPickerSheet", "%1 pinned").arg(_pinned.size());
}

void ConnectorPickerSheet::toggle(const QString &id)
{
    // A new pin goes to the end, so the list keeps the order of pinning; removeAll() also clears
    // an id that is in it twice.
    if (_pinned.contains(id))
        _pinned.removeAll(id);
    else
        _pinned.append(id);
    refreshMarks();
    // The store takes its own cleaned copy; the picker keeps its list as is.
    _provider.setPinnedPlatformIds(_pinned);
}

void ConnectorPickerSheet::reset()
{
    _provider.setPinnedPlatformIds({});
    // Read back after the write, unlike in toggle(), so the marks show what the provider holds
    // after being given an empty list.
    _pinned = _provider.pinnedPlatformIds();
    refreshMarks();
}

void ConnectorPickerSheet::refreshStates()
{
    // A tile ignores a state it already has, so a provider change that does not concern it causes
    // no repaint.
    for (ConnectorTile *t : std::as_const(_tiles))
        t->setLinkState(IntegrationStatus::of(_provider, t->platform().id), _provider.s());
}

void ConnectorPickerSheet::refreshMarks()
{
    for (ConnectorTile *t : std::as_const(_tiles))
        t->setPinned(_pinned.contains(t->platform().id));
    _pill->setText(pillText());
}

void ConnectorPickerSheet::layoutGrid()
{
    const int cols = columnsFor(width());
    // The card's width less its margins and the scroll bar's room.
    const int avail = std::max(120, std::min(kSheetMaxWidth, width()) - 36 - 16);
    // The gaps come off before the width is shared out. For windows of 960 and wider, avail is 960
    // - 52 = 908, split over 5 columns. The lower limits keep the sizes positive in a very narrow
    // window.
    const int tileW = std::max(40, (avail - (cols - 1) * kTileGap) / cols);
    const int tileH = int(tileW / ConnectorTile::kAspect);
    for (ConnectorTile *t : std::as_const(_tiles))
        t->setFixedSize(tileW, tileH);
    // Sizes follow every resize, but the cells need filling again only when the column count
    // changes.
    if (cols == _columns)
        return;
    _columns = cols;
    int g = 0;
    for (const QString &category : std::as_const(_categories)) {
        QGridLayout *grid = _grids.at(g++);
        int i = 0;
        for (ConnectorTile *t : std::as_const(_tiles)) {
            if (t->property("category").toString() != category)
                continue;
            // On the first pass the tile is in no grid yet, and the removal has no effect.
            grid->removeWidget(t);
            // i counts this category's tiles only, so each group starts at row 0; with 4 columns,
            // index 6 lands in row 1, column 2.
            grid->addWidget(t, i / cols, i % cols, Qt::AlignLeft | Qt::AlignTop);
            ++i;
        }
        for (int c = 0; c < 5; ++c)
            grid->setColumnStretch(c, 0);
        // The empty column after the last tile takes up spare width, so the tiles stay together at
        // the left.
        grid->setColumnStretch(cols, 1);
    }
}

QRect ConnectorPickerSheet::cardRect() const
{
    const int w = std::min(kSheetMaxWidth, width());
    // The card is as high as its content asks, up to a share of the window; beyond that the scroll
    // area has to give way. In a window of 1200 by 800, a card 500 high gets x = 120, y = 300 and
    // width 960.
    const int wanted = card()->sizeHint().height();
    const int h = std::min(wanted, int(height() * kMaxHeightShare));
    return QRect((width() - w) / 2, height() - h, w, h);
}

void ConnectorPickerSheet::resizeEvent(QResizeEvent *event)
{
    BarrierDialog::resizeEvent(event);
    // Column count and tile size both derive from the window's width, so they are worked out again
    // here.
    layoutGrid();
}
