/*
 * A calendar button that toggles the calendar when clicked and, while hovered, shows a pill that
 * moves the panel to the other side. The pill is a child of the window, not of the button, so it
 * can lie outside the button's bounds; the button creates, places and deletes it. Both report
 * hovering through _overButton and _overPill, and refreshVisibility() shows the pill or starts the
 * hide timer from these two flags. While the pill is up, moves of the button and layout changes of
 * the window place it again.
 */
#include "widgets/calendar/calendar_reposition_button.h"

#include "providers/home/home_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/calendar/calendar_palette.h"
#include "widgets/common/glyph_icon.h"

#include <algorithm>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kRadius = 6;
constexpr int kPillHeight = 26;
constexpr int kPillPadding = 10;
constexpr int kSwapIcon = 12;
constexpr int kIconGap = 6;

QFont pillFont()
{
    return AppTheme::font(11, QFont::DemiBold);
}

// Two opposed arrows: the panel trades places.
void paintSwap(QPainter &p, const QRectF &r, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // In the 12 px square of the pill the shafts lie 3.84 and 8.16 below the top, and each arrow
    // head reaches 2.64 back from its tip.
    const qreal top = r.top() + r.height() * 0.32;
    const qreal bottom = r.top() + r.height() * 0.68;
    const qreal head = r.width() * 0.22;
    p.drawLine(QPointF(r.left() + 1, top), QPointF(r.right() - 1, top));
    p.drawPolyline(QPolygonF{QPointF(r.right() - 1 - head, top - head), QPointF(r.right() - 1, top),
                             QPointF(r.right() - 1 - head, top + head)});
    p.drawLine(QPointF(r.right() - 1, bottom), QPointF(r.left() + 1, bottom));
    p.drawPolyline(QPolygonF{QPointF(r.left() + 1 + head, bottom - head), QPointF(r.left() + 1, bottom),
                             QPointF(r.left() + 1 + head, bottom + head)});
    p.restore();
}
} // namespace

// The "move to the other side" pill, laid over every view of the window.
class CalendarMovePill : public QWidget
{
public:
    CalendarMovePill(CalendarRepositionButton &button, QWidget *parent)
        : QWidget(parent)
        , _button(button)
    {
        setObjectName(QStringLiteral("calendarMovePill"));
        setCursor(Qt::PointingHandCursor);
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 40));
        setGraphicsEffect(shadow);
    }

    void setText(const QString &text)
    {
        _text = text;
        const int w = QFontMetrics(pillFont()).horizontalAdvance(text);
        // The pill has no layout, so its size is set here: 10 + 12 + 6 + text + 10, or 98 for a
        // text 60 wide. The text must be measured in the font that paintEvent() uses, or it would
        // be cut off or leave a gap.
        resize(kPillPadding * 2 + kSwapIcon + kIconGap + w, kPillHeight);
        update();
    }
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = AppTheme::isDark;
        const QColor accent = CalendarPalette::accent(dark);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(CalendarPalette::alpha(accent, 0.35), 1));
        p.setBrush(AppTheme::current(dark).surface);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        paintSwap(p, QRectF(kPillPadding, (height() - kSwapIcon) / 2.0, kSwapIcon, kSwapIcon), accent);
        p.setPen(accent);
        p.setFont(pillFont());
        p.drawText(QRectF(kPillPadding + kSwapIcon + kIconGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, _text);
    }
    void enterEvent(QEnterEvent *event) override
    {
        QWidget::enterEvent(event);
        // Cancels the hide that began when the pointer left the button, which lets the pointer
        // cross the gap between the two.
        _button.setOverPill(true);
    }
    void leaveEvent(QEvent *event) override
    {
        QWidget::leaveEvent(event);
        _button.setOverPill(false);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the pill cancels the move.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _button.movePanel();
    }
    // An ignored press would go on to the parent, here the window that the pill lies over.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    CalendarRepositionButton &_button;
    QString _text;
};

// The timer is set up once here; refreshVisibility() restarts it whenever the pointer leaves the
// button or the pill.
CalendarRepositionButton::CalendarRepositionButton(ZarvoProvider &provider, qreal size, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _size(size)
{
    setObjectName(QStringLiteral("calendarRepositionButton"));
    setFixedSize(qRound(size), qRound(size));
    setCursor(Qt::PointingHandCursor);
    _hideTimer.setSingleShot(true);
    _hideTimer.setInterval(kHideDelayMs);
    connect(&_hideTimer, &QTimer::timeout, this, [this] {
        // The flags are checked again when the time is up, so the pill stays if the pointer has
        // come back to either widget.
        if (isVisible() && !_overButton && !_overPill)
            hidePill();
    });
    // Every notification reaches the button; it repaints only when the theme
    // or the calendar's being shown differ from what it last painted.
    connect(&_provider, &ZarvoProvider::changed, this, [this] {
        if (look() != _painted)
            update();
    });
}

CalendarRepositionButton::~CalendarRepositionButton()
{
    _hideTimer.stop();
    // The window owns the pill as its parent and could keep it after the button is gone, while the
    // pill holds a reference to the button. It therefore has to be deleted here.
    delete _pill.data();
}

QSize CalendarRepositionButton::sizeHint() const
{
    return {qRound(_size), qRound(_size)};
}

QWidget *CalendarRepositionButton::pill() const
{
    return _pill.data();
}

bool CalendarRepositionButton::isPillShown() const
{
    return _pill && _pill->isVisible();
}

// Names the place the panel would move to, not where it is, so the text depends on the current
// side and is fetched anew at each showing.
QString CalendarRepositionButton::pillText() const
{
    const S s = _provider.s();
    if (_provider.calendarOnRight())
        return s.tx("CalendarRepositionButton", "← To memo");
    return s.tx("CalendarRepositionButton", "Next to List →");
}

CalendarRepositionButton::Look CalendarRepositionButton::look() const
{
    return {AppTheme::isDark, _provider.home().showCalendar()};
}

void CalendarRepositionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Records what is being painted, and the colours below come from the same record. The change
    // handler compares against it to skip needless repaints.
    _painted = look();
    const bool dark = _painted->dark;
    const bool shown = _painted->calendarShown;
    const QColor accent = CalendarPalette::accent(dark);
    // Half a pixel inwards, so that the 1 px outline covers whole pixels and stays inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (shown) {
        p.setBrush(CalendarPalette::alpha(accent, 0.08));
        p.setPen(QPen(CalendarPalette::alpha(accent, 0.25), 1));
    } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(dark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xE5, 0xE7, 0xEB), 1));
    }
    p.drawRoundedRect(box, kRadius, kRadius);
    // The glyph takes half the button: for a size of 32 it is 16 wide and starts at 8.
    const qreal icon = _size / 2;
    const QRectF iconRect((width() - icon) / 2, (height() - icon) / 2, icon, icon);
    GlyphIcon::paint(p, iconRect, GlyphIcon::Kind::calendar, shown ? accent : CalendarPalette::grey());
}

void CalendarRepositionButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    _overButton = true;
    refreshVisibility();
}

void CalendarRepositionButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _overButton = false;
    refreshVisibility();
}

void CalendarRepositionButton::setOverPill(bool over)
{
    _overPill = over;
    refreshVisibility();
}

void CalendarRepositionButton::mousePressEvent(QMouseEvent *event)
{
    // Assigned on each press, so a press of another button also clears an earlier left press.
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CalendarRepositionButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs the left press and the release both on this button; sliding off before letting
    // go cancels it.
    const bool click = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (click)
        _provider.home().toggleCalendar();
}

void CalendarRepositionButton::movePanel()
{
    // The button may travel with the panel, away from the pointer. Hover state and timer are reset
    // before the side changes, so that nothing from the old place keeps the pill open or brings it
    // back.
    _overButton = false;
    _overPill = false;
    _hideTimer.stop();
    hidePill();
    _provider.setCalendarOnRight(!_provider.calendarOnRight());
}

// Run after every hover change of the button or the pill. A pending hide is dropped first; then
// either flag keeps the pill up, and with both clear the delay starts again from the beginning.
void CalendarRepositionButton::refreshVisibility()
{
    _hideTimer.stop();
    if (_overButton || _overPill) {
        if (!isPillShown())
            showPill();
        return;
    }
    _hideTimer.start();
}

void CalendarRepositionButton::showPill()
{
    QWidget *layer = window();
    // A button that is its own window has nothing to lay the pill over.
    if (!layer || layer == this)
        return;
    // The pill must be a child of the window the button is in now. When that has changed, the old
    // pill is deleted and a new one made.
    if (!_pill || _pill->parentWidget() != layer) {
        delete _pill.data();
        _pill = new CalendarMovePill(*this, layer);
    }
    // Follows the same change of window: the filter leaves the old window before it goes on the
    // new one, so only one window is watched.
    if (_watchedWindow != layer) {
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = layer;
        layer->installEventFilter(this);
    }
    // The text comes first because it sets the size that placePill() works with. Raising puts the
    // pill above its siblings in the window.
    _pill->setText(pillText());
    placePill();
    _pill->show();
    _pill->raise();
}

// Hides without deleting: movePanel() calls this from inside the pill's own release handler, which
// still needs the object.
void CalendarRepositionButton::hidePill()
{
    if (_pill)
        _pill->hide();
}

void CalendarRepositionButton::placePill()
{
    if (!_pill)
        return;
    // Beside the button, on its own row: below it the pill covered the row
    // under the header (the calendar's weekdays). On the side with room, and
    // never past the window's edge.
    QWidget *layer = _pill->parentWidget();
    _pill->adjustSize();
    // The button's rectangle in window coordinates, as the pill is positioned in the window.
    const QRect button(mapTo(layer, QPoint(0, 0)), size());
    const int y = button.center().y() - _pill->height() / 2;
    // Left of the button is preferred. With the button at x = 10 and a pill 98 wide the result is
    // negative, so the pill goes to the right; the + 1 is there because QRect::right() is the last
    // pixel inside.
    int x = button.left() - kPillGap - _pill->width();
    if (x < 0)
        x = button.right() + 1 + kPillGap;
    // std::clamp needs an upper bound no lower than the lower one. The inner max keeps it at 0
    // when the window is narrower than the pill, which then starts at the left edge.
    x = std::clamp(x, 0, std::max(0, layer->width() - _pill->width()));
    _pill->move(x, std::clamp(y, 0, std::max(0, layer->height() - _pill->height())));
}

void CalendarRepositionButton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Out of sight, the button starts afresh: no pending hide, no pill.
    _hideTimer.stop();
    // A button hidden under the pointer must not count as hovered when it is shown again.
    _overButton = false;
    _overPill = false;
    hidePill();
}

// Covers moves within the button's own parent; eventFilter() covers resizes and layout requests of
// the window.
void CalendarRepositionButton::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isPillShown())
        placePill();
}

bool CalendarRepositionButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _watchedWindow && isPillShown()
        && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placePill();
    // The event is only observed, and the window still handles it itself.
    return QWidget::eventFilter(watched, event);
}
