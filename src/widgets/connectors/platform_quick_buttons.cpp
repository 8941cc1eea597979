/*
 * Shows the pinned platforms as a row of round buttons with an add button at its end, and lets a
 * long press pick a dot up for reordering. The bar listens to the provider and builds a new row
 * when the pinned ids differ; otherwise it only refreshes marks and tooltips. A press that
 * outlasts the timer becomes a drag: the dot signals the row, the row takes over that dot's mouse
 * events, and a drop hands the new id order to the provider. While the row holds a dragging id, a
 * rebuild leaves it in place.
 */
#include "widgets/connectors/platform_quick_buttons.h"

#include "providers/integrations/integration_status.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/connectors/connector_picker_sheet.h"
#include "widgets/connectors/platform_latest_sheet.h"
#include "widgets/connectors/link_state_style.h"
#include "widgets/connectors/platform_logo.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

namespace {
// Each button is this much larger than its circle, for the hover scale and glow.
constexpr int kPad = 2;
constexpr int kBox = QuickRoundButton::kDiameter + 2 * kPad;
constexpr int kRowMargin = 3;
// Distance between the left edges of neighbouring circles, 26 + 6 = 32 px. Layout, hit testing and
// the drop highlight share it, so they stay aligned.
constexpr int kPitch = QuickRoundButton::kDiameter + PinnedPlatformsRow::kSlotGap;
const QColor kNeutralGrey(0x9C, 0xA3, 0xAF);

// Replaces the colour's alpha rather than multiplying it; callers that fade a colour must work out
// the product themselves.
QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

QColor faceFill() { return AppTheme::isDark ? QColor(0x1A, 0x1A, 0x1A) : QColor(Qt::white); }

void paintGlow(QPainter &p, const QRectF &circle, const QColor &color)
{
    p.setPen(Qt::NoPen);
    // Widest ring first, and the fill grows stronger inwards: a colour of alpha 0.3 is laid down
    // at 0.075, 0.1 and 0.15. The rings overlap, which makes the glow densest next to the circle.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(withAlpha(color, color.alphaF() / (i + 1)));
        p.drawEllipse(circle.adjusted(-i, -i, i, i));
    }
}

// The image of a dragged dot: larger, ringed and glowing in the brand colour.
class DragFeedback : public QWidget
{
public:
    static constexpr int kSize = 30;
    static constexpr qreal kScale = 1.18;
    DragFeedback(const PlatformMeta &platform, QWidget *parent)
        : QWidget(parent)
        , _platform(platform)
    {
        // The image lies under the pointer during a drag, so it must not become a target for mouse
        // events itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Leaves room for the scaled circle and its glow: (30 + 2 * 3) * 1.18 is about 42.5 px.
        setFixedSize(48, 48);
    }
    const PlatformMeta &platform() const { return _platform; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(kScale, kScale);
        const QRectF circle(-kSize / 2.0, -kSize / 2.0, kSize, kSize);
        paintGlow(p, circle, withAlpha(_platform.color, 0.45));
        p.setBrush(AppTheme::current(AppTheme::isDark).background);
        p.setPen(QPen(withAlpha(_platform.color, 0.7), 1.2));
        p.drawEllipse(circle);
        QPainterPath clip;
        clip.addEllipse(circle.adjusted(5, 5, -5, -5));
        p.setClipPath(clip);
        PlatformLogo::paint(p, circle.adjusted(5, 5, -5, -5), _platform);
    }

private:
    PlatformMeta _platform;
};
} // namespace

// ---- QuickRoundButton

QuickRoundButton::QuickRoundButton(QWidget *parent)
    : QWidget(parent)
    , _scaleAnim(new QVariantAnimation(this))
    , _opacityAnim(new QVariantAnimation(this))
    , _tipTimer(new QTimer(this))
    , _longPress(new QTimer(this))
{
    setFixedSize(kBox, kBox);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    _scaleAnim->setDuration(kScaleMs);
    _scaleAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_scaleAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _scale = v.toReal();
        update();
    });
    _opacityAnim->setDuration(kOpacityMs);
    _opacityAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_opacityAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _opacity = v.toReal();
        update();
    });
    _tipTimer->setSingleShot(true);
    _tipTimer->setInterval(kTooltipMs);
    connect(_tipTimer, &QTimer::timeout, this, [this] {
        if (_hovered && !_tip.isEmpty())
            QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), _tip, this);
    });
    _longPress->setSingleShot(true);
    _longPress->setInterval(PlatformDot::kLongPressMs);
    // Clearing the press and setting the fired flag here keeps the later release from counting as
    // a tap. The position sent is where the press began, in the button's own coordinates.
    connect(_longPress, &QTimer::timeout, this, [this] {
        if (!_pressed)
            return;
        _longPressFired = true;
        _pressed = false;
        animateScale();
        Q_EMIT longPressed(_pressPos);
    });
}

qreal QuickRoundButton::targetScale() const
{
    if (_pressed)
        return 0.9;
    return _hovered ? 1.07 : 1.0;
}

// Starts from the scale shown at this moment, so a press or leave in the middle of an animation
// turns round without a jump.
void QuickRoundButton::animateScale()
{
    _scaleAnim->stop();
    _scaleAnim->setStartValue(_scale);
    _scaleAnim->setEndValue(targetScale());
    _scaleAnim->start();
}

// Fades from the current opacity, and an unchanged value returns early so that it does not restart
// a running fade.
void QuickRoundButton::setDimmed(bool dimmed)
{
    if (dimmed == _dimmed)
        return;
    _dimmed = dimmed;
    _opacityAnim->stop();
    _opacityAnim->setStartValue(_opacity);
    _opacityAnim->setEndValue(dimmed ? 0.55 : 1.0);
    _opacityAnim->start();
}

void QuickRoundButton::setPlaceholder(bool placeholder)
{
    _placeholder = placeholder;
    update();
}

void QuickRoundButton::tap()
{
    if (_placeholder)
        return;
    if (_onTap)
        _onTap();
}

void QuickRoundButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    _hovered = true;
    _tipTimer->start();
    animateScale();
}

void QuickRoundButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    _tipTimer->stop();
    QToolTip::hideText();
    animateScale();
}

// A press cancels the pending tooltip, and only the next enter starts its timer again. The
// long-press timer runs just for buttons that opted in.
void QuickRoundButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _pressed = true;
    _longPressFired = false;
    _pressPos = event->position().toPoint();
    _tipTimer->stop();
    QToolTip::hideText();
    if (_longPressEnabled)
        _longPress->start();
    animateScale();
}

void QuickRoundButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    _longPress->stop();
    const bool wasPressed = _pressed;
    _pressed = false;
    animateScale();
    // A tap needs a press that did not turn into a long press and a release inside the button;
    // dragging off the button cancels it. It comes last because the handler may open a sheet or
    // change the state.
    if (wasPressed && !_longPressFired && rect().contains(event->position().toPoint()))
        tap();
}

void QuickRoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The placeholder's fixed opacity overrides the animated one, so a dragged dot looks faint
    // whatever its dimming.
    p.setOpacity(_placeholder ? 0.25 : _opacity);
    // The origin moves to the centre before scaling, so the face grows and shrinks around its
    // middle. At 1.07 the 26 px circle is about 27.8 px wide and still fits the 30 px widget.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(_scale, _scale);
    const qreal r = kDiameter / 2.0;
    paintFace(p, QRectF(-r, -r, kDiameter, kDiameter));
}

// ---- PlatformDot

PlatformDot::PlatformDot(const PlatformMeta &platform, QWidget *parent)
    : QuickRoundButton(parent)
    , _platform(platform)
{
    // Opts in to the long press that starts a drag; the add button leaves this off and therefore
    // stays at its place.
    _longPressEnabled = true;
    setObjectName(QStringLiteral("platformDot_") + platform.id);
    setTip(platform.name + QStringLiteral("  ·  ") + _s.tx("PlatformQuickButtons", "hold & drag to reorder"));
}

void PlatformDot::paintFace(QPainter &p, const QRectF &circle)
{
    if (hovered())
        paintGlow(p, circle, withAlpha(_platform.color, 0.3));
    // The half-pixel inset below keeps the 1 px outline inside the circle.
    p.setBrush(faceFill());
    p.setPen(QPen(hovered() ? withAlpha(_platform.color, 0.55) : withAlpha(kNeutralGrey, 0.6), 1));
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF logo = circle.adjusted(4, 4, -4, -4);
    // The clip is a circle 1 px wider on each side than the logo's square, which trims the corners
    // of square logos.
    QPainterPath clip;
    clip.addEllipse(logo.adjusted(-1, -1, 1, 1));
    p.setClipPath(clip);
    PlatformLogo::paint(p, logo, _platform);
    // The mark reaches past the logo's clip circle, so clipping has to end before it is drawn.
    p.setClipping(false);
    if (_link && *_link != LinkState::notConnected) {
        // A small mark at the lower right: green, red or amber as in the sheet.
        const qreal d = circle.width() * 0.3;
        const QRectF mark(circle.right() - d, circle.bottom() - d, d, d);
        p.setPen(QPen(faceFill(), 1.2));
        p.setBrush(linkStateColor(*_link, AppTheme::isDark));
        p.drawEllipse(mark);
    }
}

void PlatformDot::setLinkState(std::optional<LinkState> link, const S &s)
{
    // Called for every dot on each provider change, so an unchanged link and locale skip the new
    // tooltip and the repaint.
    if (link == _link && s.locale == _s.locale && !tip().isEmpty())
        return;
    _link = link;
    _s = s;
    QString tip = _platform.name;
    if (_link)
        tip += QStringLiteral("  ·  ") + linkStateLabel(*_link, s.isKo());
    setTip(tip + QStringLiteral("  ·  ") + s.tx("PlatformQuickButtons", "hold & drag to reorder"));
    update();
}

// ---- AddConnectorButton

AddConnectorButton::AddConnectorButton(QWidget *parent)
    : QuickRoundButton(parent)
{
    setObjectName(QStringLiteral("addConnectorButton"));
    setTip(S{}.tx("PlatformQuickButtons", "Add connector"));
}

void AddConnectorButton::paintFace(QPainter &p, const QRectF &circle)
{
    const QColor &blue = AppTheme::accentBlue;
    if (hovered())
        paintGlow(p, circle, withAlpha(blue, 0.28));
    p.setBrush(hovered() ? withAlpha(blue, 0.10) : faceFill());
    p.setPen(QPen(hovered() ? withAlpha(blue, 0.7) : withAlpha(kNeutralGrey, 0.6), 1));
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    GlyphIcon::paint(p, circle.adjusted(6, 6, -6, -6), GlyphIcon::Kind::plus, hovered() ? blue : kNeutralGrey);
}

// ---- PinnedPlatformsRow

PinnedPlatformsRow::PinnedPlatformsRow(QList<PlatformMeta> platforms, QWidget *parent)
    : QWidget(parent)
    , _platforms(std::move(platforms))
    , _add(new AddConnectorButton(this))
    , _hoverAnim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("pinnedPlatformsRow"));
    for (const PlatformMeta &meta : std::as_const(_platforms)) {
        auto *dot = new PlatformDot(meta, this);
        // The lambda looks up the row's callback at tap time, which lets the owner assign it after
        // construction.
        dot->setOnTap([this, meta] {
            if (onTap)
                onTap(meta);
        });
        connect(dot, &QuickRoundButton::longPressed, this, [this, dot](QPoint grab) { startDrag(dot, grab); });
        // Qt keeps sending mouse moves and the release to the widget that was pressed, here the
        // dot. The filter lets the row see them and steer the drag.
        dot->installEventFilter(this);
        _dots.append(dot);
    }
    _add->setOnTap([this] {
        if (onAdd)
            onAdd();
    });
    _hoverAnim->setDuration(160);
    _hoverAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_hoverAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _hoverAmount = v.toReal();
        update();
    });
    layoutDots();
}

QStringList PinnedPlatformsRow::reorderedIds(QStringList ids, const QString &dropped, int slot)
{
    const int from = ids.indexOf(dropped);
    if (from < 0)
        return ids;
    ids.removeAt(from);
    // The index refers to the list without the dropped id. With a, b, c, dropping a onto slot 2
    // gives b, c, a, and dropping c onto slot 0 gives c, a, b.
    ids.insert(std::clamp(slot, 0, int(ids.size())), dropped);
    return ids;
}

// Places each circle by its own edge and shifts the widget back by its padding. With three dots
// the circles start at 3, 35 and 67, the add button's at 101, and the row is 130 px wide. Without
// dots the extra gap is left out and the add button starts at 3.
void PinnedPlatformsRow::layoutDots()
{
    int x = kRowMargin;
    for (PlatformDot *dot : std::as_const(_dots)) {
        dot->move(x - kPad, kRowMargin - kPad);
        x += kPitch;
    }
    if (!_dots.isEmpty())
        x += kAddGap - kSlotGap;
    _add->move(x - kPad, kRowMargin - kPad);
    setFixedSize(x + QuickRoundButton::kDiameter + kRowMargin, QuickRoundButton::kDiameter + 2 * kRowMargin);
}

// Each slot takes half the gap on both sides, so neighbouring slots touch: slot 0 covers 0 to 31,
// slot 1 covers 32 to 63. Positions before the first or past the last slot, such as the add
// button, give -1.
int PinnedPlatformsRow::slotAt(int x) const
{
    for (int i = 0; i < _dots.size(); ++i) {
        const int left = kRowMargin + i * kPitch - kSlotGap / 2;
        if (x >= left && x < left + kPitch)
            return i;
    }
    return -1;
}

void PinnedPlatformsRow::startDrag(PlatformDot *dot, QPoint grabOffset)
{
    _draggingId = dot->platform().id;
    _grabOffset = grabOffset;
    for (PlatformDot *d : std::as_const(_dots)) {
        if (d == dot)
            d->setPlaceholder(true);
        else
            d->setDimmed(true);
    }
    // The 48 px image is taller than the row, so it is a child of the window, where the row's
    // bounds do not cut it off.
    QWidget *host = window();
    auto *feedback = new DragFeedback(dot->platform(), host);
    _feedback = feedback;
    feedback->show();
    feedback->raise();
    // Places the image over the dot at once, before the first mouse move arrives.
    moveDrag(dot->mapTo(this, grabOffset));
    update();
}

void PinnedPlatformsRow::moveDrag(QPoint rowPos)
{
    if (!_draggingId)
        return;
    if (_feedback) {
        // Along the row only: the image keeps the row's height.
        const QPoint dotTopLeft(rowPos.x() - _grabOffset.x(), kRowMargin - kPad);
        const QPoint centre = mapTo(_feedback->parentWidget(), dotTopLeft + QPoint(kBox / 2, kBox / 2));
        _feedback->move(centre - QPoint(_feedback->width() / 2, _feedback->height() / 2));
    }
    int slot = slotAt(rowPos.x());
    // The dragged dot's own slot does not accept, so letting go there leaves the order alone.
    if (slot >= 0 && _platforms.at(slot).id == *_draggingId)
        slot = -1;
    if (slot != _hoverSlot) {
        _hoverSlot = slot;
        _hoverAnim->stop();
        // Each newly entered slot starts its highlight from zero; leaving all slots removes it
        // without a fade.
        _hoverAmount = 0;
        if (slot >= 0) {
            _hoverAnim->setStartValue(0.0);
            _hoverAnim->setEndValue(1.0);
            _hoverAnim->start();
        }
        update();
    }
}

void PinnedPlatformsRow::endDrag(bool drop)
{
    if (!_draggingId)
        return;
    const QString dragged = *_draggingId;
    const int slot = _hoverSlot;
    // The drag state is cleared before the signal and the callback, because a rebuild that still
    // finds a dragging id would keep the old row. The id and slot were copied above for the drop.
    _draggingId.reset();
    _hoverSlot = -1;
    _hoverAmount = 0;
    if (_feedback)
        _feedback->deleteLater();
    for (PlatformDot *d : std::as_const(_dots)) {
        d->setDimmed(false);
        d->setPlaceholder(false);
    }
    update();
    Q_EMIT dragFinished();
    if (drop && slot >= 0 && onReorder) {
        QStringList ids;
        for (const PlatformMeta &m : std::as_const(_platforms))
            ids.append(m.id);
        // Last: storing the order may replace this row.
        onReorder(reorderedIds(ids, dragged, slot));
    }
}

PinnedPlatformsRow::~PinnedPlatformsRow()
{
    // The drag image lives on the window, not in the row.
    delete _feedback.data();
}

bool PinnedPlatformsRow::eventFilter(QObject *watched, QEvent *event)
{
    auto *dot = qobject_cast<PlatformDot *>(watched);
    // Without a drag the events pass through untouched, so ordinary taps and hovering work as
    // usual.
    if (dot && _draggingId) {
        if (event->type() == QEvent::MouseMove) {
            moveDrag(dot->mapTo(this, static_cast<QMouseEvent *>(event)->position().toPoint()));
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            // Updates the slot from the release point first, so the drop goes where the button was
            // let go even if no move was reported there.
            moveDrag(dot->mapTo(this, static_cast<QMouseEvent *>(event)->position().toPoint()));
            endDrag(true);
            return false; // the dot still clears its press mark

        }
    }
    return QWidget::eventFilter(watched, event);
}

void PinnedPlatformsRow::mouseMoveEvent(QMouseEvent *event)
{
    // Does nothing outside a drag, since the called method returns when no id is being dragged;
    // the release handler below relies on the same check.
    moveDrag(event->position().toPoint());
}

void PinnedPlatformsRow::mouseReleaseEvent(QMouseEvent *)
{
    endDrag(true);
}

// Painted by the row itself, so the highlight lies behind the dots. Fully grown over slot 1 it
// starts at x 30 and is 36 px wide, tinted with the colour of the platform in that slot.
void PinnedPlatformsRow::paintEvent(QPaintEvent *)
{
    if (_hoverSlot < 0 || _hoverAmount <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal widen = kHoverWidenPx * _hoverAmount;
    const QRectF slot(kRowMargin + _hoverSlot * kPitch - widen, 0, QuickRoundButton::kDiameter + 2 * widen,
                      height());
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(_platforms.at(_hoverSlot).color, 0.10 * _hoverAmount));
    p.drawRoundedRect(slot, 20, 20);
}

// ---- PlatformQuickButtons

PlatformQuickButtons::PlatformQuickButtons(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("platformQuickButtons"));
    connect(&_provider, &ZarvoProvider::changed, this, &PlatformQuickButtons::rebuild);
    rebuild();
}

void PlatformQuickButtons::refreshStates()
{
    if (!_row)
        return;
    const S s = _provider.s();
    for (PlatformDot *dot : _row->dots())
        dot->setLinkState(IntegrationStatus::of(_provider, dot->platform().id), s);
    if (auto *add = _row->addButton())
        add->setTip(s.tx("PlatformQuickButtons", "Add connector"));
}

void PlatformQuickButtons::rebuild()
{
    const QStringList ids = _provider.pinnedPlatformIds();
    // A drag in progress keeps its row; a rebuild with the same list only
    // updates the connection marks.
    if (_row && (ids == _shown || _row->draggingId())) {
        refreshStates();
        return;
    }
    // Holds the ids as the provider gave them, including those the catalog does not know and that
    // get no dot, so the next comparison is like with like.
    _shown = ids;
    QList<PlatformMeta> rows;
    for (const QString &id : ids)
        if (auto meta = PlatformCatalog::byId(id))
            rows.append(*meta);
    if (_row) {
        // A drop stores the new order from inside the old row's own mouse
        // handling, and the store notifies at once: that row and its dots are
        // still on the stack, so they go only after the event is done.
        _row->hide();
        _row->deleteLater();
    }
    _row = new PinnedPlatformsRow(rows, this);
    _row->onReorder = [this](const QStringList &order) { _provider.setPinnedPlatformIds(order); };
    _row->onTap = [this](const PlatformMeta &meta) { openDetail(meta); };
    _row->onAdd = [this] { openConnectorPicker(); };
    // Changes that came in while a dot was dragged show once it is let go.
    connect(_row, &PinnedPlatformsRow::dragFinished, this, &PlatformQuickButtons::rebuild, Qt::QueuedConnection);
    refreshStates();
    // A child created after its parent is already on screen stays hidden until shown. The bar then
    // takes over the row's fixed size and tells its layout about it.
    _row->show();
    setFixedSize(_row->size());
    updateGeometry();
}

void PlatformQuickButtons::openDetail(const PlatformMeta &platform)
{
    // The sheet belongs to the bar and not to the row, so a rebuild that replaces the row leaves
    // an open sheet alone. It deletes itself on closing.
    auto *sheet = new PlatformLatestSheet(_provider, platform, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

ConnectorPickerSheet *PlatformQuickButtons::openConnectorPicker()
{
    auto *sheet = new ConnectorPickerSheet(_provider, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}
