/*
 * Lays out two panes by a share of the width, with a divider between them or a narrow strip in
 * place of the left one. _ratio and _collapsed are the state; drags, collapse(), expand() and
 * setRatio() change them and then call place(), which alone turns them into geometry and
 * visibility. _restoreRatio carries the share across a collapse. The button on the strip is
 * painted at _buttonScale, which its own animation drives.
 */
#include "widgets/common/resizable_split_view.h"

#include "theme/app_theme.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/resize_handle.h"
#include "widgets/common/tap_box.h"
#include "widgets/board/task_palette.h"

#include <QEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

#include <cmath>


// Members are initialised in the order the header declares them: _strip has to stay ahead of
// _button, which takes it as its parent.
ResizableSplitView::ResizableSplitView(QWidget *left, QWidget *right, qreal initialRatio, qreal minRatio,
                                       qreal maxRatio, qreal collapseThreshold, QWidget *parent)
    : QWidget(parent)
    , _left(left)
    , _right(right)
    , _initialRatio(initialRatio)
    , _minRatio(minRatio)
    , _maxRatio(maxRatio)
    , _collapseThreshold(collapseThreshold)
    , _ratio(initialRatio)
    , _restoreRatio(initialRatio)
    , _divider(new ResizeHandle({.idleBarHeight = 20, .activeBarHeight = 36, .animationMs = 120,
                                 .activeWhileDragging = false},
                                this))
    , _strip(new QWidget(this))
    , _button(new TapBox(_strip))
    , _buttonAnim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("resizableSplitView"));
    _left->setParent(this);
    _right->setParent(this);
    _divider->setObjectName(QStringLiteral("splitDivider"));
    _divider->onDragUpdate = [this](qreal dx) { dragDivider(dx); };
    // A drag that ended in a collapse reports nothing, so the share remembered outside stays the
    // last open one.
    _divider->onDragEnd = [this] {
        if (!_collapsed && onRatioChosen)
            onRatioChosen(_ratio);
    };
    _strip->setObjectName(QStringLiteral("collapsedStrip"));
    _strip->hide();

    _button->setObjectName(QStringLiteral("expandButton"));
    _button->setFixedSize(kButtonSize + 8, kButtonSize + 8); // room for the shadow
    applyTexts();
    _button->installEventFilter(this);
    _button->setOnTap([this] { expand(); });
    _button->setPainter([this](QPainter &p, const TapBox &box) {
        if (_buttonScale <= 0)
            return;
        const bool dark = AppTheme::isDark;
        const QColor accent = TaskPalette::accent(dark);
        const QPointF c = QRectF(box.rect()).center();
        // Moving the origin to the centre and back makes the button grow from its middle, not from
        // the corner.
        p.translate(c);
        p.scale(_buttonScale, _buttonScale);
        p.translate(-c);
        const QRectF circle(c.x() - kButtonSize / 2.0, c.y() - kButtonSize / 2.0, kButtonSize, kButtonSize);
        p.setPen(Qt::NoPen);
        // Three translucent discs, widest first and shifted 1.5 px down, overlap into a shadow
        // that is darkest next to the circle.
        for (int i = 3; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, dark ? 22 : 10));
            p.drawEllipse(circle.adjusted(-i, -i + 1.5, i, i + 1.5));
        }
        p.setBrush(AppTheme::current(dark).surface);
        p.drawEllipse(circle);
        p.setBrush(TaskPalette::withAlpha(accent, box.isHovered() ? 0.16 : 0.1));
        p.setPen(QPen(accent, 1.5));
        p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        GlyphIcon::paint(p, QRectF(c.x() - 7.5, c.y() - 7.5, 15, 15), GlyphIcon::Kind::memo, accent);
    });

    _buttonAnim->setDuration(kButtonAnimMs);
    _buttonAnim->setStartValue(0.0);
    _buttonAnim->setEndValue(1.0);
    // This curve overshoots its end value before settling, so the button briefly grows past full
    // size; the extra room around it helps here too.
    _buttonAnim->setEasingCurve(QEasingCurve::OutElastic);
    connect(_buttonAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // A negative scale would paint the button mirrored, hence the floor at 0.
        _buttonScale = qMax(0.0, v.toReal());
        _button->update();
    });
    place();
}

void ResizableSplitView::dragDivider(qreal dx)
{
    if (_collapsed || width() <= 0)
        return;
    // In a view 1000 wide with a share of 0.4, a dx of -50 gives 0.35. The threshold is tested
    // before the bounds are applied, since a clamped value could hide that the divider went below
    // it.
    const qreal x = _ratio + dx / width();
    if (x >= _collapseThreshold) {
        _ratio = qBound(_minRatio, x, _maxRatio);
        place();
    } else {
        collapse();
    }
}

void ResizableSplitView::setRatio(qreal ratio)
{
    // NaN would slip through the comparisons in qBound and spoil every later layout.
    if (!std::isfinite(ratio))
        return;
    // The lower bound is the larger of the two limits, so a stored share cannot land where a drag
    // would have collapsed the pane. While collapsed, the view stays collapsed and this share is
    // used by expand().
    _ratio = qBound(std::max(_minRatio, _collapseThreshold), ratio, _maxRatio);
    _restoreRatio = _ratio;
    place();
}

void ResizableSplitView::collapse()
{
    // A share already below the threshold is not worth returning to; the initial one replaces it.
    _restoreRatio = _ratio >= _collapseThreshold ? _ratio : _initialRatio;
    _collapsed = true;
    place();
    _buttonAnim->stop();
    _buttonAnim->setDirection(QAbstractAnimation::Forward);
    _buttonAnim->start();
}

void ResizableSplitView::expand()
{
    _collapsed = false;
    _ratio = qBound(_minRatio, _restoreRatio, _maxRatio);
    place();
    // place() has hidden the strip by now, so the backward run is not seen; it brings _buttonScale
    // back to 0 for the next collapse.
    _buttonAnim->stop();
    _buttonAnim->setDirection(QAbstractAnimation::Backward);
    _buttonAnim->start();
}

void ResizableSplitView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool ResizableSplitView::eventFilter(QObject *watched, QEvent *event)
{
    // The expand button's tooltip sits above it.
    if (watched == _button && event->type() == QEvent::ToolTip) {
        const QPoint above = _button->mapToGlobal(QPoint(_button->width() / 2, -4));
        QToolTip::showText(above - QPoint(0, 24), _button->toolTip(), _button);
        // Handled here, so the default tooltip does not appear as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ResizableSplitView::place()
{
    const int w = width();
    const int h = height();
    if (_collapsed) {
        _left->hide();
        _divider->hide();
        _strip->setGeometry(0, 0, kStripWidth, h);
        _strip->show();
        _button->move((kStripWidth - _button->width()) / 2, (h - _button->height()) / 2);
        _right->setGeometry(kStripWidth, 0, qMax(0, w - kStripWidth), h);
    } else {
        _strip->hide();
        // Only lw is adjusted below, not _ratio, so the chosen share returns when the view widens.
        // Suppose a handle 10 wide, a share of 0.7 and a least right width of 400. At w 1000, lw
        // goes from 700 to 590. At w 700 the right pane would need lw 290, but the half-width
        // limit holds it at 350.
        int lw = qRound(w * _ratio);
        // The right pane keeps its least width while the left one can give
        // it up without falling below half of the view.
        if (_rightMinWidth > 0)
            lw = std::max(std::min(lw, w - ResizeHandle::kWidth - _rightMinWidth), std::min(lw, w / 2));
        _left->setGeometry(0, 0, lw, h);
        _left->show();
        _divider->setGeometry(lw, 0, ResizeHandle::kWidth, h);
        _divider->show();
        _right->setGeometry(lw + ResizeHandle::kWidth, 0, qMax(0, w - lw - ResizeHandle::kWidth), h);
    }
    // Reparenting in the constructor hid both panes, so each needs an explicit show.
    _right->show();
}

void ResizableSplitView::applyTexts()
{
    // The view knows no provider: it reads the language the app has put in
    // effect, and is told again when it changes.
    _button->setToolTip(QCoreApplication::translate("ResizableSplitView", "Open memo pad"));
}

void ResizableSplitView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        applyTexts();
    QWidget::changeEvent(event);
}
