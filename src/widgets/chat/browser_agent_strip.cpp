/*
 * Lays out a status strip for browser runs and brings it up to date on request. refresh() is where
 * the controller's state enters: it copies the theme, live-view and stopping flags into members,
 * and the painter lambdas, the stop handler and paintEvent() work from these copies. The strip
 * sets no timer for its texts, so the elapsed time moves only when a caller runs refresh() again.
 * While a stop is under way, spinners replace the dot and the stop button, and the toggle and the
 * time are hidden.
 */
#include "widgets/chat/browser_agent_strip.h"

#include "providers/browser/browser_agent_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/chat/ai_chat_bar.h"
#include "widgets/chat/chat_indicators.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/plain_tooltip.h"
#include "widgets/common/spinner.h"
#include "widgets/common/tap_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

const QColor kRed(0xEF, 0x44, 0x44);
const QColor kGrey(0x9C, 0xA3, 0xAF);

QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

// An open eye, or one struck through, on a 14 px square.
void paintEye(QPainter &p, const QRectF &r, bool off, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath eye;
    const QPointF c = r.center();
    eye.moveTo(r.left(), c.y());
    // A quadratic curve reaches only halfway to its control point, which is why the control points
    // may lie outside r. For r = (6, 7, 14, 10) the centre is at y = 12 and the control point at y
    // = 6, so the upper lid peaks at y = 9; the lower lid mirrors it at y = 15. The pupil's radius
    // of 14 * 0.14 = 1.96 fits between them.
    eye.quadTo(c.x(), r.top() - 1, r.right(), c.y());
    eye.quadTo(c.x(), r.bottom() + 1, r.left(), c.y());
    p.drawPath(eye);
    p.drawEllipse(c, r.width() * 0.14, r.width() * 0.14);
    if (off)
        p.drawLine(QPointF(r.left() + 1, r.bottom() - 1), QPointF(r.right() - 1, r.top() + 1));
    p.restore();
}

} // namespace

BrowserAgentStrip::BrowserAgentStrip(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("browserAgentStrip"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 10, 7);
    column->setSpacing(3);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    column->addLayout(row);

    // The dot and the lead spinner are neighbours in the row, but refresh() shows one or the
    // other, never both.
    _dot = new IndicatorMark(IndicatorMark::Kind::browserAgent, 10, this);
    row->addWidget(_dot);
    _leadSpinner = new Spinner(10, kRed, this);
    _leadSpinner->hide();
    row->addWidget(_leadSpinner);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("browserStripTitle"));
    _title->setFont(AppTheme::font(12, QFont::DemiBold));
    // Narrow panels cut the texts, never the controls beside them.
    _title->setMinimumWidth(20);
    // With the Ignored policy the length of the title no longer asks for room; the stretch of 1 on
    // the text column hands it the width that the controls leave over.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(_title);
    _target = new ElidedLabel(1, this);
    _target->setObjectName(QStringLiteral("browserStripTarget"));
    _target->setFont(AppTheme::font(11));
    _target->setMinimumWidth(20);
    texts->addWidget(_target);
    row->addLayout(texts, 1);

    _live = new TapBox(this);
    _live->setObjectName(QStringLiteral("browserLiveToggle"));
    _live->setFixedSize(58, 24);
    _live->setPainter([this](QPainter &p, const TapBox &box) {
        const QColor blue = ChatIndicators::agentBlue(_dark);
        p.setRenderHint(QPainter::Antialiasing);
        if (box.isHovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(blue, 0.1));
            p.drawRoundedRect(QRectF(box.rect()), 6, 6);
        }
        paintEye(p, QRectF(6, 7, 14, 10), _liveVisible, blue);
        // resizeEvent() makes the box either 58 or 26 px wide, and 40 tells the two apart. At 58
        // px the label gets 58 - 26 = 32 px, starting at x = 24.
        if (box.width() < 40)
            return; // the eye alone on a narrow panel
        p.setPen(blue);
        p.setFont(AppTheme::font(11, QFont::DemiBold));
        p.drawText(QRectF(24, 0, box.width() - 26, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   _liveVisible ? _provider.s().tx("BrowserAgentStrip", "Hide")
                                : _provider.s().tx("BrowserAgentStrip", "Live"));
    });
    _live->setOnTap([this] {
        if (onToggleLiveView)
            onToggleLiveView();
    });
    row->addWidget(_live);

    _elapsed = new QLabel(this);
    _elapsed->setObjectName(QStringLiteral("browserStripElapsed"));
    // Figures of one width, so the time does not jitter as it counts.
    QFont figures = AppTheme::font(12, QFont::DemiBold);
    figures.setStyleHint(QFont::Monospace);
    _elapsed->setFont(figures);
    _elapsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(_elapsed);

    _stop = new TapBox(this);
    _stop->setObjectName(QStringLiteral("browserStopButton"));
    _stop->setFixedSize(26, 26);
    _stop->setToolTip(_provider.s().tx("BrowserAgentStrip", "Stop"));
    _stop->setPainter([this](QPainter &p, const TapBox &box) {
        // The spinner laid out inside this box takes the place of the drawn button while stopping.
        if (_stopping)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(kRed, box.isHovered() ? 0.16 : 0.08));
        p.drawEllipse(QRectF(box.rect()).adjusted(1, 1, -1, -1));
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(8.5, 8.5, 9, 9), 2, 2);
    });
    _stop->setOnTap([this] {
        // The flag dates from the last refresh(), so further taps are dropped once a refresh has
        // seen the stop under way.
        if (_stopping)
            return;
        // Not awaited: the runs post their own stop messages.
        _provider.browser().stopBrowserAgent();
    });
    auto *stopLayout = new QHBoxLayout(_stop);
    // Margins of 7 px in the 26 px box leave 26 - 14 = 12 px, the size given to the spinner.
    stopLayout->setContentsMargins(7, 7, 7, 7);
    _stopSpinner = new Spinner(12, kRed, _stop);
    _stopSpinner->hide();
    stopLayout->addWidget(_stopSpinner);
    row->addWidget(_stop);

    _notice = new QLabel(this);
    _notice->setObjectName(QStringLiteral("browserAssistNotice"));
    _notice->setFont(AppTheme::font(11));
    _notice->setWordWrap(true);
    _notice->hide();
    column->addWidget(_notice);
}

// Takes over the controller's current state. The three flags are stored first, because the
// visibility, texts and colours below and the later paint calls depend on them. It only sets
// widget properties, so it can be called as often as the time or the state changes.
void BrowserAgentStrip::refresh(bool dark, bool liveViewVisible)
{
    const BrowserAgentController &agent = _provider.browser();
    const S s = _provider.s();
    _dark = dark;
    _liveVisible = liveViewVisible;
    _stopping = agent.browserAgentStopping();
    const QColor blue = ChatIndicators::agentBlue(dark);
    _dot->setDark(dark);
    _dot->setVisible(!_stopping);
    _leadSpinner->setVisible(_stopping);
    _title->setText(_stopping ? s.tx("BrowserAgentStrip", "Stopping agent...")
                              : s.tx("BrowserAgentStrip", "Browser agent running"));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg((_stopping ? kRed : blue).name()));
    // Without a target the label is hidden and gives up its line in the layout; its old text stays
    // in it unseen until the next target replaces it.
    const std::optional<QString> target = agent.browserAgentTargetTask();
    _target->setVisible(target.has_value());
    if (target) {
        _target->setText(*target);
        _target->setToolTip(plainToolTip(*target));
    }
    _target->setColor(kGrey);
    _live->setVisible(!_stopping);
    // The toggle's painter reads _dark and _liveVisible only when it runs, so changed flags need
    // an explicit repaint. The same holds for _stop and _stopping below.
    _live->update();
    _elapsed->setVisible(!_stopping);
    _elapsed->setText(AiChatBar::_formatElapsed(agent.browserAgentElapsed(), s));
    _elapsed->setStyleSheet(QStringLiteral("color: %1;").arg(blue.name()));
    _stopSpinner->setVisible(_stopping);
    _stop->update();
    const bool waiting = agent.anyBrowserRunAwaitingUser();
    // A hidden notice takes no room in the column, so the strip needs its second line only while a
    // run waits.
    _notice->setVisible(waiting);
    if (waiting) {
        _notice->setText(s.tx("BrowserAgentStrip", "Browser agent is waiting for input. Answer on the highlighted task card in the AI "
                                "Scheduler panel."));
        _notice->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(0xF5, 0x9E, 0x0B).name()));
    }
    // The strip's own background depends on _stopping and _dark, and repainting the children does
    // not cover it.
    update();
}

void BrowserAgentStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the toggle's width changes at the limit: a strip of 319 px gives it 26 px, one of 320
    // px gives it 58. Its painter reads that width to decide whether the word is drawn.
    _live->setFixedWidth(width() < kNarrowWidth ? 26 : 58);
}

void BrowserAgentStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor tint = _stopping ? withAlpha(kRed, 0.04) : withAlpha(ChatIndicators::agentBlue(_dark), 0.05);
    p.fillRect(rect(), tint);
    p.setPen(AppTheme::current(_dark).divider);
    // The divider runs along the middle of the last pixel row, inside the strip.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}
