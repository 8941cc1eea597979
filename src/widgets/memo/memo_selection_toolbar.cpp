/*
 * A small floating bar of three buttons that passes the tapped action to a callback. showAt()
 * stores the target position and starts one animation, whose value drives both the fade and the
 * slide up to that position; dismiss() stops it and hides the bar. setKorean() sizes the buttons
 * for their labels, while the painters look the labels up again on each paint, so both must use
 * the same language and font size.
 */
#include "widgets/memo/memo_selection_toolbar.h"

#include "widgets/common/style_sheet.h"
#include "widgets/common/tap_box.h"
#include "widgets/board/task_palette.h"
#include "l10n/strings.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {
const QColor kBar(0x1A, 0x1A, 0x2E);
constexpr int kIconPx = 15;

// The label is the untranslated source text. QT_TRANSLATE_NOOP only marks it for translation, and
// tx() looks it up when it is measured or drawn.
struct ButtonLook
{
    QColor color;
    const char *label;
};

ButtonLook lookOf(MemoSelectionToolbar::Action action)
{
    switch (action) {
    case MemoSelectionToolbar::Action::star:
        return {QColor(0xFB, 0xBF, 0x24), QT_TRANSLATE_NOOP("MemoSelectionToolbar", "Star")};
    case MemoSelectionToolbar::Action::search:
        return {QColor(0x81, 0x8C, 0xF8), QT_TRANSLATE_NOOP("MemoSelectionToolbar", "Search")};
    case MemoSelectionToolbar::Action::calendar:
        // Calendar leaves the switch for the return below, so the function returns a value on
        // every path.
        break;
    }
    return {QColor(0x34, 0xD3, 0x99), QT_TRANSLATE_NOOP("MemoSelectionToolbar", "Calendar")};
}

void paintIcon(QPainter &p, const QRectF &r, MemoSelectionToolbar::Action action, const QColor &color)
{
    p.save();
    p.translate(r.topLeft());
    // The shapes are drawn on a 24 x 24 grid and scaled to the icon: at 15 px the factor is 0.625,
    // so the pen of 2.0 comes out 1.25 px wide.
    p.scale(r.width() / 24.0, r.height() / 24.0);
    p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (action) {
    case MemoSelectionToolbar::Action::star: {
        QPainterPath star;
        // Ten points 36 degrees apart, alternating between the tips at radius 10 and the notches
        // at 4.2. The first is the top tip at (12, 2.5); the sixth is the bottom notch at (12,
        // 16.7).
        for (int i = 0; i < 10; ++i) {
            const double radius = i % 2 == 0 ? 10.0 : 4.2;
            const double angle = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(12 + radius * std::cos(angle), 12.5 + radius * std::sin(angle));
            i == 0 ? star.moveTo(pt) : star.lineTo(pt);
        }
        star.closeSubpath();
        p.setBrush(color);
        p.drawPath(star);
        break;
    }
    case MemoSelectionToolbar::Action::search:
        // A globe with a magnifier over its lower right.
        p.drawEllipse(QRectF(3, 3, 14, 14));
        p.drawLine(QPointF(3, 10), QPointF(17, 10));
        p.drawEllipse(QRectF(7, 3, 6, 14));
        p.drawEllipse(QRectF(13, 13, 6, 6));
        p.drawLine(QPointF(18, 18), QPointF(21.5, 21.5));
        break;
    case MemoSelectionToolbar::Action::calendar:
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
        p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        break;
    }
    // Undoes the move and the scale; without this the label drawn afterwards would be shifted and
    // shrunk too.
    p.restore();
}
} // namespace

MemoSelectionToolbar::MemoSelectionToolbar(QWidget *parent)
    : QWidget(parent)
    , _opacity(new QGraphicsOpacityEffect(this))
    , _enter(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("memoSelectionToolbar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(0);
    for (Action a : {Action::star, Action::search, Action::calendar}) {
        if (a != Action::star) {
            auto *divider = new QWidget(this);
            divider->setFixedSize(1, 18);
            setFillColor(divider, QColor(255, 255, 255, 40));
            row->addWidget(divider, 0, Qt::AlignVCenter);
        }
        _buttons[int(a)] = makeButton(a);
        row->addWidget(_buttons[int(a)]);
    }
    // The effect covers the bar together with its buttons, so they fade as one.
    setGraphicsEffect(_opacity);
    _enter->setDuration(kEnterMs);
    _enter->setEasingCurve(QEasingCurve::OutCubic);
    _enter->setStartValue(0.0);
    _enter->setEndValue(1.0);
    connect(_enter, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal t = v.toReal();
        _opacity->setOpacity(t);
        // The bar starts kRise below the target and the offset shrinks to 0 as t reaches 1, so it
        // ends exactly on the target.
        move(_target + QPoint(0, qRound(kRise * (1 - t))));
    });
    // Must follow the loop above, as it sizes every button and would otherwise reach ones that do
    // not exist yet.
    setKorean(false);
    hide();
}

TapBox *MemoSelectionToolbar::makeButton(Action action)
{
    auto *button = new TapBox(this);
    button->setObjectName(action == Action::star     ? QStringLiteral("toolbarStar")
                          : action == Action::search ? QStringLiteral("toolbarSearch")
                                                     : QStringLiteral("toolbarCalendar"));
    button->setOnTap([this, action] {
        // Checked at tap time, so the callback may be set after the buttons are made, or not at
        // all.
        if (_onAction)
            _onAction(action);
    });
    button->setPainter([this, action](QPainter &p, const TapBox &box) {
        const ButtonLook look = lookOf(action);
        if (box.isHovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(TaskPalette::withAlpha(look.color, 0.15));
            p.drawRoundedRect(QRectF(box.rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        const qreal cy = box.height() / 2.0;
        paintIcon(p, QRectF(8, cy - kIconPx / 2.0, kIconPx, kIconPx), action, look.color);
        QFont font = p.font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(Qt::white);
        // The text starts at 28 px, past the icon and its gaps. The rectangle runs beyond the
        // button's right edge, which does no harm to left-aligned text.
        p.drawText(QRectF(8 + kIconPx + 5, 0, box.width(), box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   S::of(_korean).tx("MemoSelectionToolbar", look.label));
    });
    return button;
}

void MemoSelectionToolbar::setKorean(bool korean)
{
    _korean = korean;
    for (Action a : {Action::star, Action::search, Action::calendar}) {
        const ButtonLook look = lookOf(a);
        QFont font = this->font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        const int textW = QFontMetrics(font).horizontalAdvance(S::of(korean).tx("MemoSelectionToolbar", look.label));
        // Left margin 8, icon 15, gap 5, text, right margin 10: a label 40 px wide makes a button
        // of 78 px. The first three must match the offsets used in the button's painter.
        _buttons[int(a)]->setFixedSize(8 + kIconPx + 5 + textW + 10, 30);
        _buttons[int(a)]->update();
    }
    adjustSize();
}

TapBox *MemoSelectionToolbar::button(Action action) const
{
    return _buttons[int(action)];
}

void MemoSelectionToolbar::showAt(QPoint pos)
{
    _target = pos;
    adjustSize();
    // Ends a run still under way before the start state is set. Opacity and position are then put
    // in place before show(), so the bar does not flash at full strength on its target.
    _enter->stop();
    _opacity->setOpacity(0);
    move(pos + QPoint(0, kRise));
    show();
    // Puts the bar above its sibling widgets, which might otherwise cover it.
    raise();
    _enter->start();
}

void MemoSelectionToolbar::dismiss()
{
    // The opacity stays wherever the animation stopped; showAt() sets it back to 0 before the next
    // showing.
    _enter->stop();
    hide();
}

void MemoSelectionToolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBar);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}
