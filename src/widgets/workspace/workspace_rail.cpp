/*
 * Paints a vertical rail with a brand button on top, a scrolling column of one tile per memo page
 * and an add button at the bottom. A common base class turns mouse events into two callbacks, a
 * tap and a secondary action by right press or long press, and animates a highlight that its
 * subclasses blend their colours with. Tiles pass these on to select, edit and delete callbacks
 * supplied by the rail. Each change of the provider runs refresh(), which feeds the current pages
 * into the tiles; user actions go out to the controllers or open a dialog, and never alter the
 * tiles directly.
 */
#include "widgets/workspace/workspace_rail.h"

#include "providers/home/home_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "theme/workspace_colors.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/plain_tooltip.h"
#include "widgets/workspace/workspace_dialog.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const QColor kGradientFrom(0x25, 0x63, 0xEB);
const QColor kGradientTo(0x8B, 0x5C, 0xF6);
constexpr int kBrandSize = 44;
constexpr int kFaceSize = 46;
constexpr int kLabelInset = 2; // the label's room from the tile's sides

// Blends each channel in a straight line, alpha included: 0.2 and 0.6 at t = 0.5 give 0.4. t must
// stay within 0 and 1, or a channel can leave its valid range.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

// ---------------------------------------------------------------- pressable

RailPressable::RailPressable(QWidget *parent)
    : QWidget(parent)
    , _longPress(new QTimer(this))
    , _anim(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    _longPress->setSingleShot(true);
    _longPress->setInterval(kLongPressMs);
    connect(_longPress, &QTimer::timeout, this, [this] {
        // Set before the callback runs, so that the release that follows is not taken for a tap as
        // well. The callback is looked up when the timer fires, which lets subclasses and owners
        // assign it after construction.
        _longPressed = true;
        if (onSecondary)
            onSecondary(mapToGlobal(_pressAt));
    });
    _anim->setDuration(kHighlightMs);
    // This curve does not overshoot, so _t stays between 0 and 1, as the blending and the alpha
    // values in the paint methods need.
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _t = v.toReal();
        update();
    });
}

void RailPressable::setHighlighted(bool on)
{
    // The rail calls this on each refresh; without the early return an unchanged state would
    // restart the animation every time.
    if (on == _highlighted)
        return;
    _highlighted = on;
    _anim->stop();
    // Nobody can see a hidden widget animate, so it jumps to the end value and is right when first
    // shown.
    if (!isVisible()) {
        _t = on ? 1 : 0;
        update();
        return;
    }
    // Starts from the current value, not from an end: switched off at 0.4 on the way up, the
    // highlight runs from 0.4 back to 0 without a jump.
    _anim->setStartValue(_t);
    _anim->setEndValue(on ? 1.0 : 0.0);
    _anim->start();
}

void RailPressable::mousePressEvent(QMouseEvent *event)
{
    // Accepting keeps the press from travelling on to the parent widgets.
    event->accept();
    _pressAt = event->position().toPoint();
    // The right button acts on the press itself and never starts the long-press timer.
    if (event->button() == Qt::RightButton) {
        if (onSecondary)
            onSecondary(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton) {
        _longPressed = false;
        _longPress->start();
    }
}

void RailPressable::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Has to be read before stop(), which makes the timer inactive. A timer still running means
    // the button was let go before the long press fired.
    const bool pending = _longPress->isActive();
    _longPress->stop();
    // Releasing outside the widget cancels the tap. onTap() comes last, with the timer already
    // stopped, because it may set off a refresh of the whole rail.
    if (pending && !_longPressed && rect().contains(event->position().toPoint()) && onTap)
        onTap();
}

void RailPressable::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void RailPressable::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// ---------------------------------------------------------------- brand

RailBrandButton::RailBrandButton(QWidget *parent)
    : RailPressable(parent)
{
    setObjectName(QStringLiteral("railBrand"));
    setFixedSize(sizeHint());
    // Gives the button a label and a tooltip from a default S until the rail's first refresh()
    // passes the real one.
    setLanguage(S{});
}

void RailBrandButton::setLanguage(const S &s)
{
    setToolTip(s.tx("WorkspaceRail", "View all (every project's schedule) · long-press for the detailed overview"));
    // Every notification passes the language: only a new label repaints.
    const QString label = s.tx("WorkspaceRail", "All");
    if (label == _label)
        return;
    _label = label;
    update();
}

void RailBrandButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = highlight();
    const QRectF square((width() - kBrandSize) / 2.0, 6, kBrandSize, kBrandSize);
    // Glow: stronger while highlighted.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        // Three nested shapes, the largest drawn first. Dividing by i makes the outer ones
        // fainter: at rest the alphas are about 0.017, 0.025 and 0.05, and fully highlighted about
        // 0.047, 0.07 and 0.14. Where they overlap they add up towards the square.
        p.setBrush(withAlpha(kGradientTo, (0.05 + 0.09 * t) / i));
        p.drawRoundedRect(square.adjusted(-i * 1.5, -i * 1.5 + 2, i * 1.5, i * 1.5 + 2), 14, 14);
    }
    QLinearGradient g(square.topLeft(), square.bottomRight());
    g.setColorAt(0, kGradientFrom);
    g.setColorAt(1, kGradientTo);
    p.setBrush(g);
    // The white outline fades in with the highlight; at 0 there is no pen at all.
    p.setPen(t > 0 ? QPen(withAlpha(Qt::white, t), 2) : Qt::NoPen);
    p.drawRoundedRect(square, 13, 13);
    GlyphIcon::paint(p, square.adjusted(11, 11, -11, -11), GlyphIcon::Kind::bolt, Qt::white);

    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    QFont f = font();
    f.setPixelSize(10);
    // A weight cannot fade, so it switches halfway, while the colour below blends smoothly.
    f.setBold(t > 0.5);
    p.setFont(f);
    p.setPen(mix(theme.secondaryText, AppTheme::accentBlue, t));
    p.drawText(QRectF(0, square.bottom() + 3, width(), 14), Qt::AlignHCenter | Qt::AlignTop, _label);
}

// ---------------------------------------------------------------- tile

WorkspaceTile::WorkspaceTile(const MemoPage &page, int index, QWidget *parent)
    : RailPressable(parent)
{
    setObjectName(QStringLiteral("workspaceTile"));
    setFixedSize(sizeHint());
    setPage(page, index);
    // The tile takes the two base callbacks for itself and offers onSelect, onEdit and onDelete
    // instead. They are checked at the time of the call, since the rail assigns them after
    // construction.
    onTap = [this] {
        if (onSelect)
            onSelect();
    };
    onSecondary = [this](QPoint at) { _showMenu(at); };
}

void WorkspaceTile::setPage(const MemoPage &page, int index)
{
    // Every notification re-feeds every tile: one repaints only when what
    // it shows changed (typing on a page changes only its text).
    const bool same = page.title == _page.title && page.emoji == _page.emoji;
    // Stored even if the tile looks the same, because the rail's callbacks read the id and the
    // other data from this copy.
    _page = page;
    const QColor accent = WorkspaceColors::accentFor(page, index);
    // The accent is compared too: it also depends on the index, so a tile that has moved may need
    // a repaint although title and icon are equal.
    if (same && accent == _accent)
        return;
    _accent = accent;
    setToolTip(plainToolTip(WorkspaceColors::displayName(page, _s)));
    update();
}

void WorkspaceTile::setLanguage(const S &s)
{
    if (s.locale == _s.locale)
        return;
    _s = s;
    // The display name depends on page and language alike, which is why setPage() sets the tooltip
    // as well.
    setToolTip(plainToolTip(WorkspaceColors::displayName(_page, _s)));
    update();
}

QString WorkspaceTile::face() const
{
    if (_page.emoji && !_page.emoji->isEmpty())
        return *_page.emoji;
    return WorkspaceColors::initialOf(WorkspaceColors::displayName(_page, _s));
}

QFont WorkspaceTile::labelFont(bool bold) const
{
    QFont lf = font();
    lf.setPixelSize(10);
    lf.setBold(bold);
    return lf;
}

QString WorkspaceTile::label() const
{
    // Cut by what fits under the face, not by a count of characters: six
    // characters cut "Project 2" to "Projec…" with room to spare, and six
    // wide ones would not fit. Measured in the selected tile's bold face,
    // so selecting a tile never moves its cut.
    const QFontMetrics fm(labelFont(true));
    // The width taken off on both sides must match labelRect in paintEvent(), or the text would be
    // cut for a different room than it is drawn in.
    return fm.elidedText(WorkspaceColors::displayName(_page, _s), Qt::ElideRight, width() - 2 * kLabelInset);
}

QMenu *WorkspaceTile::_showMenu(QPoint globalPos)
{
    // The menu is a child of the tile and deletes itself when closed. popup() does not wait for a
    // choice, so the returned pointer is good only while the menu is open.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setPalette(AppTheme::current(AppTheme::isDark).palette());
    QAction *edit = menu->addAction(_s.tx("WorkspaceRail", "Rename / change icon"));
    // The data names the action independently of the translated text.
    edit->setData(QStringLiteral("edit"));
    connect(edit, &QAction::triggered, this, [this] {
        if (onEdit)
            onEdit();
    });
    // The entry exists only if the rail has supplied onDelete, which it withdraws when fewer than
    // two pages are left.
    if (onDelete) {
        QAction *del = menu->addAction(_s.tx("WorkspaceRail", "Delete"));
        del->setData(QStringLiteral("delete"));
        // Checked a second time, as a refresh may have cleared the callback while the menu was
        // open.
        connect(del, &QAction::triggered, this, [this] {
            if (onDelete)
                onDelete();
        });
    }
    menu->popup(globalPos);
    return menu;
}

void WorkspaceTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    const qreal t = highlight();
    const QRectF square((width() - kFaceSize) / 2.0, 4, kFaceSize, kFaceSize);

    // Faint white on dark and faint navy on light, both translucent so that the rail's surface
    // shows through. Hovering strengthens the fill, except on the selected tile.
    QColor fill = AppTheme::isDark ? QColor(255, 255, 255, 14) : QColor(15, 23, 42, 10);
    if (isHovered() && !isSelected())
        fill = AppTheme::isDark ? QColor(255, 255, 255, 30) : QColor(15, 23, 42, 22);
    fill = mix(fill, withAlpha(_accent, 0.16), t);
    p.setBrush(fill);
    // The outline grows with the highlight from 1 to 2.2 pixels while its colour moves to the
    // accent.
    p.setPen(QPen(mix(theme.cardBorder, _accent, t), 1 + 1.2 * t));
    p.drawRoundedRect(square, 13, 13);
    if (t > 0) {
        // The bar just outside the face's left edge.
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(_accent, t));
        // The bar grows from its middle: at t = 0.5 it is 10 high, at 1 it is 20, centred on the
        // face both times. It is 4 wide and starts 8 to the left, which leaves a gap of 4.
        p.drawRoundedRect(QRectF(square.left() - 8, square.center().y() - 10 * t, 4, 20 * t), 2, 2);
    }

    const bool hasIcon = _page.emoji && !_page.emoji->isEmpty();
    QFont f = font();
    // An icon is drawn larger and not bold; the initial that stands in for it is smaller, bold and
    // tinted with the accent.
    f.setPixelSize(hasIcon ? 22 : 18);
    f.setBold(!hasIcon);
    p.setFont(f);
    p.setPen(hasIcon ? theme.mainText : mix(theme.secondaryText, _accent, t));
    p.drawText(square, Qt::AlignCenter, face());

    // Weight and colour of the label change at once with the selection and do not follow the
    // animation.
    p.setFont(labelFont(isSelected()));
    p.setPen(isSelected() ? theme.mainText : theme.secondaryText);
    const QRectF labelRect(kLabelInset, square.bottom() + 3, width() - 2 * kLabelInset, 14);
    p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, label());
}

// ---------------------------------------------------------------- add button

namespace {

// An outlined square with a plus sign. Hovering is the one state it shows, and the base class asks
// for the repaint when that changes; it does not draw the highlight.
class RailAddButton : public RailPressable
{
public:
    explicit RailAddButton(QWidget *parent)
        : RailPressable(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        const QColor tone = isHovered() ? AppTheme::accentBlue : theme.secondaryText;
        const QRectF square((width() - kFaceSize) / 2.0 + 0.5, 3.5, kFaceSize - 1, kFaceSize - 1);
        p.setPen(QPen(isHovered() ? AppTheme::accentBlue : theme.cardBorder, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(square, 13, 13);
        GlyphIcon::paint(p, square.adjusted(13, 13, -13, -13), GlyphIcon::Kind::plus, tone);
    }
};

} // namespace

// ---------------------------------------------------------------- rail

WorkspaceRail::WorkspaceRail(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("workspaceRail"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 10);
    column->setSpacing(0);

    _brand = new RailBrandButton(this);
    _brand->onTap = [this] { _provider.workspaces().enterAllProjects(); };
    _brand->onSecondary = [this](QPoint) { _provider.home().toggleWorkspaceOverview(); };
    column->addWidget(_brand, 0, Qt::AlignHCenter);

    auto *divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("railDivider"));
    // Only keeps the room and the position; paintEvent() of the rail draws the line at this
    // widget's geometry.
    divider->setFixedSize(40, 1);
    column->addSpacing(6);
    column->addWidget(divider, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->setAutoFillBackground(false);
    _list = new QWidget;
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(4);
    // Pushes the tiles to the top. It has to remain the last item, since refresh() inserts new
    // tiles just before it.
    _listLayout->addStretch(1);
    _scroll->setWidget(_list);
    // setWidget turns the list's background fill on, in the palette's window
    // colour, which is light whatever the theme: the rail's own surface shows
    // through instead.
    _list->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);

    _addButton = new RailAddButton(this);
    _addButton->setObjectName(QStringLiteral("railAddButton"));
    _addButton->setFixedSize(kWidth, kFaceSize + 6);
    // No page puts the dialog into add mode.
    _addButton->onTap = [this] { _showEditDialog(std::nullopt); };
    column->addSpacing(6);
    column->addWidget(_addButton, 0, Qt::AlignHCenter);

    connect(&_provider, &ZarvoProvider::changed, this, &WorkspaceRail::refresh);
    // Fills the rail without waiting for a notification. It must come last, because refresh() uses
    // the brand, the add button and the list layout unchecked.
    refresh();
}

void WorkspaceRail::refresh()
{
    // Only a reference to the controller's list, so nothing in this method may change the pages.
    const QList<MemoPage> &pages = _provider.memo().pages();
    const QString activeId = _provider.workspaces().activeWorkspaceId();
    // The last remaining page cannot be deleted from the rail.
    const bool canDelete = pages.size() >= 2;
    const S s = _provider.s();
    _brand->setLanguage(s);
    _addButton->setToolTip(s.tx("WorkspaceRail", "Add workspace"));

    // Tiles are kept (with their hover state) and only re-fed; the list
    // grows or shrinks at its end.
    while (_tiles.size() > pages.size())
        delete _tiles.takeLast();
    // Tile i shows page i, whatever it showed before. If B is removed from A, B, C, D, the fourth
    // tile goes, the second now shows C and the third D.
    for (int i = 0; i < pages.size(); ++i) {
        if (i < _tiles.size()) {
            _tiles[i]->setPage(pages[i], i);
            continue;
        }
        auto *tile = new WorkspaceTile(pages[i], i, _list);
        // The callbacks read the tile's current page when they run, so a
        // refresh never has to replace a callback that may be running.
        tile->onSelect = [this, tile] {
            // Copied first, because selecting may bring on a refresh that overwrites the tile's
            // page during the call.
            const QString id = tile->page().id;
            _provider.workspaces().setActiveWorkspace(id);
        };
        tile->onEdit = [this, tile] { _showEditDialog(tile->page()); };
        // The last index belongs to the stretch, so the tile lands after the other tiles and
        // before it.
        _listLayout->insertWidget(_listLayout->count() - 1, tile, 0, Qt::AlignHCenter);
        _tiles.append(tile);
    }
    // Runs after all tiles have their pages, as the selection is decided by comparing page ids. If
    // no id matches the active one, no tile is selected.
    for (WorkspaceTile *tile : std::as_const(_tiles)) {
        if (canDelete && !tile->onDelete)
            tile->onDelete = [this, tile] { _confirmDelete(tile->page()); };
        else if (!canDelete && tile->onDelete)
            tile->onDelete = nullptr;
        tile->setSelected(tile->page().id == activeId);
        tile->setLanguage(s);
    }
    // Lit for either of the two views it leads to, the one by tap and the one by long press.
    _brand->setHighlighted(_provider.workspaces().allProjectsMode() || _provider.home().showWorkspaceOverview());
    // The rail's own paint (and with it every tile's) follows the theme.
    if (_paintedDark != AppTheme::isDark) {
        _paintedDark = AppTheme::isDark;
        update();
    }
}

WorkspaceDialog *WorkspaceRail::_showEditDialog(std::optional<MemoPage> page)
{
    // The parent is the window, not the narrow rail. The dialog holds its own copy of the page, so
    // re-feeding the tile meanwhile does not change what is being edited.
    auto *dialog = new WorkspaceDialog(_provider, std::move(page), window());
    dialog->present();
    return dialog;
}

WorkspaceDeleteDialog *WorkspaceRail::_confirmDelete(const MemoPage &page)
{
    // This only asks: the page is copied into the dialog and nothing is removed here.
    auto *dialog = new WorkspaceDeleteDialog(_provider, page, window());
    dialog->present();
    return dialog;
}

void WorkspaceRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    p.fillRect(rect(), theme.surface);
    // The faint divider on the right edge and the one under the brand.
    p.fillRect(QRect(width() - 1, 0, 1, height()), withAlpha(theme.divider, 0.6));
    // Found by its object name, which must match the one set in the constructor. As a direct child
    // of the rail its geometry is already in the coordinates painted here.
    if (QWidget *divider = findChild<QWidget *>(QStringLiteral("railDivider")))
        p.fillRect(divider->geometry(), theme.divider);
}
