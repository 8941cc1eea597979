#include "widgets/home/browser_agent_drop_zone.h"

#include "providers/browser/browser_agent_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/board/task_drag.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

namespace {

constexpr int kLookMs = 200;
constexpr int kTextMs = 240;

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// An open tray with an arrow falling into it, on the 24 x 24 grid.
void paintTray(QPainter &p, const QRectF &rect, const QColor &color)
{
    p.save();
    p.translate(rect.topLeft());
    p.scale(rect.width() / 24.0, rect.height() / 24.0);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tray;
    tray.moveTo(4, 13);
    tray.lineTo(4, 19);
    tray.lineTo(20, 19);
    tray.lineTo(20, 13);
    p.drawPath(tray);
    p.drawLine(QPointF(12, 4), QPointF(12, 14));
    QPainterPath head;
    head.moveTo(8, 10.5);
    head.lineTo(12, 14.5);
    head.lineTo(16, 10.5);
    p.drawPath(head);
    p.restore();
}

} // namespace

BrowserAgentDropZone::BrowserAgentDropZone(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _lookAnim(new QVariantAnimation(this))
    , _textAnim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("browserAgentDropZone"));
    setAcceptDrops(true);
    setMinimumWidth(kMinWidth);
    setMaximumHeight(kMaxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _lookAnim->setDuration(kLookMs);
    _lookAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_lookAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _look = v.toReal();
        update();
    });
    _textAnim->setDuration(kTextMs);
    _textAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_textAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _textFade = v.toReal();
        update();
    });
    _previousText = titleText() + detailText();
    connect(&_provider, &ZarvoProvider::changed, this, [this] {
        const BrowserAgentController &agent = _provider.browser();
        const AgentState next{agent.activeBrowserRunCount(), int(agent.browserQueue().size()),
                              agent.browserAgentDropZoneFlashLine()};
        if (next.running != _state.running || next.waiting != _state.waiting || next.line != _state.line)
            setAgentState(next);
    });
}

QString BrowserAgentDropZone::explanationText() const
{
    return _provider.s()
        .tx("BrowserAgentDropZone",
            "Drag a task card here and a browser agent carries it out. Up to %1 run at once; the rest wait their turn.")
        .arg(kRunLimit);
}

void BrowserAgentDropZone::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    _shownExplanation = explanationText();
    QToolTip::showText(mapToGlobal(QPoint(0, height())), _shownExplanation, this);
}

QString BrowserAgentDropZone::counterText(int running, int waiting)
{
    QString text = QString::number(running) + QLatin1Char('/') + QString::number(kRunLimit);
    if (waiting > 0)
        text += QStringLiteral(" · ") + QString::number(waiting);
    return text;
}

QString BrowserAgentDropZone::titleText() const
{
    const S s = _provider.s();
    return _hovered ? s.tx("BrowserAgentDropZone", "DROP TASK HERE") : s.tx("BrowserAgentDropZone", "MULTI AGENT ZONE");
}

QString BrowserAgentDropZone::detailText() const
{
    if (_state.line)
        return QStringLiteral("  ·  ") + *_state.line;
    return QStringLiteral("  ·  ") + _provider.s().tx("BrowserAgentDropZone", "Browser-Use parallel runner");
}

void BrowserAgentDropZone::setAgentState(const AgentState &state)
{
    _state = state;
    animateLook();
}

void BrowserAgentDropZone::setHovered(bool hovered)
{
    if (hovered == _hovered)
        return;
    _hovered = hovered;
    animateLook();
}

void BrowserAgentDropZone::animateLook()
{
    const qreal target = _hovered ? 1.0 : 0.0;
    if (_look != target) {
        _lookAnim->stop();
        _lookAnim->setStartValue(_look);
        _lookAnim->setEndValue(target);
        _lookAnim->start();
    }
    const QString text = titleText() + detailText();
    if (text != _previousText) {
        _previousText = text;
        _textAnim->stop();
        _textAnim->setStartValue(0.0);
        _textAnim->setEndValue(1.0);
        _textAnim->start();
    }
    update();
}

void BrowserAgentDropZone::dragEnterEvent(QDragEnterEvent *event)
{
    if (!TaskDrag::carriesTask(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setHovered(true);
}

void BrowserAgentDropZone::dragMoveEvent(QDragMoveEvent *event)
{
    if (TaskDrag::carriesTask(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BrowserAgentDropZone::dragLeaveEvent(QDragLeaveEvent *event)
{
    setHovered(false);
    QWidget::dragLeaveEvent(event);
}

void BrowserAgentDropZone::dropEvent(QDropEvent *event)
{
    setHovered(false);
    const std::optional<TaskItem> task = TaskDrag::fromMimeData(event->mimeData());
    if (!task) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The browser agent queues past three runs and refuses a second run of
    // one task, each with its own notice.
    _provider.browser().runBrowserAgentForTask(*task);
}

const QPixmap &BrowserAgentDropZone::frame(const QColor &fill, const QPen &outline)
{
    // An antialiased dashed outline is hundreds of short spans, which Qt's
    // raster engine hands to its thread pool in pieces at every paint (each
    // frame of the home's fade-in, every repaint of the top bar): the frame
    // is drawn once for its look and size and then only copied.
    const qreal ratio = devicePixelRatioF();
    const QString key = QStringLiteral("%1x%2@%3 %4 %5 %6 %7")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(fill.rgba(), 0, 16)
                            .arg(outline.color().rgba(), 0, 16)
                            .arg(outline.widthF())
                            .arg(int(outline.style()));
    if (key == _frameKey && !_frame.isNull())
        return _frame;
    _frameKey = key;
    _frame = QPixmap(size() * ratio);
    _frame.setDevicePixelRatio(ratio);
    _frame.fill(Qt::transparent);
    QPainter p(&_frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    p.setPen(outline);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    return _frame;
}

void BrowserAgentDropZone::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    const QColor accent = AppTheme::accentBlue;
    const bool busy = isBusy();
    const qreal t = _look;

    // A place to drop things, not a field to type in: no filled box at rest,
    // a dashed outline, and a tray the card falls into. The outline turns
    // solid and the box fills while a card is held over it.
    const QColor restFill = busy ? withAlpha(accent, 0.06) : withAlpha(accent, 0.0);
    const QColor hotFill = withAlpha(accent, 0.12);
    const auto mix = [t](const QColor &a, const QColor &b) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t),
                                float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    const QColor restBorder = withAlpha(accent, busy ? 0.45 : 0.38);
    const QColor hotBorder = withAlpha(accent, 0.75);
    QPen outline(mix(restBorder, hotBorder), 1.2 + 0.3 * t);
    if (t < 0.5) {
        outline.setStyle(Qt::CustomDashLine);
        outline.setDashPattern({4, 3});
    }
    p.drawPixmap(0, 0, frame(mix(restFill, hotFill), outline));

    // The tray.
    const QRectF box(10, (height() - 22) / 2.0, 22, 22);
    if (busy) {
        // A still arc stands for the spinner in a painted frame.
        p.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(box.adjusted(5, 5, -5, -5), 90 * 16, -270 * 16);
    } else {
        paintTray(p, box, accent);
    }

    // Counter pill.
    QFont cf = font();
    cf.setPixelSize(11);
    cf.setWeight(QFont::DemiBold);
    p.setFont(cf);
    const QString counter = counterText(_state.running, _state.waiting);
    const int cw = QFontMetrics(cf).horizontalAdvance(counter) + 16;
    const QRectF pill(width() - 10 - cw, (height() - 20) / 2.0, cw, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(accent, busy ? 0.16 : 0.08));
    p.drawRoundedRect(pill, 10, 10);
    p.setPen(busy ? accent : theme.secondaryText);
    p.drawText(pill, Qt::AlignCenter, counter);

    // Title and detail on one line, cut with an ellipsis; a new text slides
    // down from above while it fades in.
    const QRectF textRect(box.right() + 8, 0, pill.left() - box.right() - 16, height());
    QFont tf = font();
    tf.setPixelSize(11);
    tf.setWeight(QFont::Black);
    QFont df = font();
    df.setPixelSize(10);
    df.setWeight(QFont::DemiBold);
    p.save();
    p.setClipRect(textRect);
    p.setOpacity(_textFade);
    p.translate(0, -(1 - _textFade) * height() * 0.45);
    const QString title = titleText();
    const QFontMetrics tm(tf);
    // A pixel of room beyond the measure: a fallback font for Hangul can
    // draw a hair wider than measured, which cut the title to "…".
    const int titleW = std::min(int(textRect.width()), tm.horizontalAdvance(title) + 2);
    p.setFont(tf);
    p.setPen(_hovered ? accent : theme.mainText);
    p.drawText(QRectF(textRect.left(), 0, titleW, height()), Qt::AlignVCenter | Qt::AlignLeft,
               tm.elidedText(title, Qt::ElideRight, titleW));
    // A run's live line is cut with an ellipsis; the resting caption shows
    // whole or not at all, as cut it read as a fragment of a word ("Brows…").
    const qreal rest = textRect.width() - titleW;
    const QFontMetrics dm(df);
    const QString detail = detailText();
    if (rest > 8 && (_state.line || dm.horizontalAdvance(detail) <= rest)) {
        p.setFont(df);
        p.setPen(_state.line ? accent : theme.secondaryText);
        p.drawText(QRectF(textRect.left() + titleW, 0, rest, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   dm.elidedText(detail, Qt::ElideRight, int(rest)));
    }
    p.restore();
}
