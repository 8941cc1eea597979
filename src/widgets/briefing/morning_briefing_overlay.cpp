/*
 * Shows the morning briefing as a card over a dimmed layer, fading and sliding it in and fading it
 * out when dismissed. The constructor builds the widgets, then runs refresh and place before
 * starting both animations. On provider changes refresh re-reads the briefing, task and calendar
 * state, and calls applyTheme only when the theme tone or the speaking state differs from the
 * stored look. The fade drives the dim and the card's opacity through _fade; the slide drives
 * _slide, which place turns into the card's offset.
 */
#include "widgets/briefing/morning_briefing_overlay.h"

#include "widgets/common/modal_keys.h"

#include "models/task_item.h"
#include "providers/briefing/briefing_controller.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "utils/clock.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/spinner.h"
#include "widgets/common/style_sheet.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr int kFadeMs = 500;
constexpr int kSlideMs = 600;
constexpr int kCardWidth = 460;
constexpr int kCardMaxHeight = 500;
constexpr int kCardRadius = 18;
constexpr int kMargin = 16;
// Share of the card's height by which it starts below its resting place; place multiplies it by
// the part of the slide still to go.
constexpr double kSlideFraction = 0.08;

const QColor kActiveBlue(0x25, 0x63, 0xEB);
const QColor kUrgentRed(0xDC, 0x26, 0x26);
const QColor kEventsGreen(0x16, 0xA3, 0x4A);

QColor highlight(bool dark)
{
    return dark ? QColor(0x8B, 0x9C, 0xF8) : QColor(0x63, 0x66, 0xF1);
}

// The listen button's speaker and the stop button's square, on the same 24-unit grid as the glyphs.
QIcon speechIcon(bool stop, const QColor &color)
{
    // 36 device pixels at a ratio of 2 give an 18 by 18 logical icon, the size applyTheme sets on
    // the button. Painting is in logical units, so the 18/24 scale fits the 24-unit grid: x = 12
    // lands at 9.
    QPixmap pm(36, 36);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(18.0 / 24.0, 18.0 / 24.0);
    if (stop) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
    } else {
        QPainterPath body;
        body.moveTo(3, 9);
        body.lineTo(7, 9);
        body.lineTo(12, 4);
        body.lineTo(12, 20);
        body.lineTo(7, 15);
        body.lineTo(3, 15);
        body.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(body);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // each wave runs from -60 to +60 degrees and bulges to the right, away from the speaker
        // body.
        p.drawArc(QRectF(10, 8, 6, 8), -60 * 16, 120 * 16);
        p.drawArc(QRectF(10, 5, 10, 14), -60 * 16, 120 * 16);
    }
    return QIcon(pm);
}

} // namespace

// One counter: an icon, a bold number and a small label on a light fill of its colour.
struct MorningBriefingOverlay::StatChip : QWidget
{
    StatChip(GlyphIcon::Kind icon, QColor color, QWidget *parent)
        : QWidget(parent)
        , icon(icon)
        , color(std::move(color))
    {
        setFixedHeight(74);
        setMinimumWidth(80);
    }
    GlyphIcon::Kind icon;
    QColor color;
    int number = 0;
    QString label;
    bool dark = false;

    void set(int n, const QString &text, bool isDark)
    {
        number = n;
        label = text;
        dark = isDark;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = color;
        fill.setAlphaF(dark ? 0.16 : 0.08);
        QColor border = color;
        border.setAlphaF(0.22);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        GlyphIcon::paint(p, QRectF(width() / 2.0 - 9, 8, 18, 18), icon, color);
        p.setPen(color);
        p.setFont(AppTheme::font(18, QFont::Bold));
        p.drawText(QRect(0, 27, width(), 24), Qt::AlignCenter, QString::number(number));
        const ThemeData t = AppTheme::current(dark);
        p.setPen(t.secondaryText);
        p.setFont(AppTheme::font(11));
        p.drawText(QRect(0, 51, width(), 16), Qt::AlignCenter, label);
    }
};

QString MorningBriefingOverlay::_greeting(int hour, bool korean)
{
    const S s = S::of(korean);
    if (hour < 12)
        return s.tx("MorningBriefingOverlay", "Good morning");
    if (hour < 18)
        return s.tx("MorningBriefingOverlay", "Good afternoon");
    return s.tx("MorningBriefingOverlay", "Good evening");
}

MorningBriefingOverlay::MorningBriefingOverlay(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _card(new QWidget(this))
    , _greetingLabel(new QLabel(_card))
    , _timeLabel(new QLabel(_card))
    , _pill(new QLabel(QStringLiteral("ZARVO AI"), _card))
    , _loading(new QWidget(_card))
    , _spinner(new Spinner(28, highlight(false), _loading))
    , _loadingText(new QLabel(_loading))
    , _scroll(new QScrollArea(_card))
    , _loaded(new QWidget)
    , _text(new QLabel(_loaded))
    , _listen(new QPushButton(_card))
    , _confirm(new QPushButton(_card))
    , _fadeCtrl(new QVariantAnimation(this))
    , _slideCtrl(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("morningBriefingOverlay"));
    _card->setObjectName(QStringLiteral("briefingCard"));
    _card->setAttribute(Qt::WA_StyledBackground, true);
    _pill->setObjectName(QStringLiteral("briefingPill"));
    _listen->setObjectName(QStringLiteral("briefingListen"));
    _confirm->setObjectName(QStringLiteral("briefingConfirm"));
    _text->setObjectName(QStringLiteral("briefingText"));
    _text->setWordWrap(true);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    for (QPushButton *b : {_listen, _confirm}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(44);
    }

    auto *column = new QVBoxLayout(_card);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(16);

    // Header: greeting and time on the left, the brand pill on the right.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(_greetingLabel);
    titles->addWidget(_timeLabel);
    header->addLayout(titles, 1);
    header->addWidget(_pill, 0, Qt::AlignTop);
    column->addLayout(header);

    // Body: the spinner while loading, else the text and the counters (scrollable).
    auto *loadingColumn = new QVBoxLayout(_loading);
    loadingColumn->setContentsMargins(0, 24, 0, 24);
    loadingColumn->setSpacing(14);
    loadingColumn->addWidget(_spinner, 0, Qt::AlignHCenter);
    _loadingText->setAlignment(Qt::AlignCenter);
    _loadingText->setWordWrap(true);
    loadingColumn->addWidget(_loadingText);
    column->addWidget(_loading, 1);

    auto *loadedColumn = new QVBoxLayout(_loaded);
    loadedColumn->setContentsMargins(0, 0, 0, 0);
    loadedColumn->setSpacing(14);
    auto *textBox = new QWidget(_loaded);
    textBox->setObjectName(QStringLiteral("briefingTextBox"));
    textBox->setAttribute(Qt::WA_StyledBackground, true);
    auto *boxLayout = new QVBoxLayout(textBox);
    boxLayout->setContentsMargins(16, 14, 16, 14);
    boxLayout->addWidget(_text);
    loadedColumn->addWidget(textBox);
    auto *stats = new QHBoxLayout;
    stats->setSpacing(10);
    // The position in this list is the chip's meaning: 0 active, 1 urgent, 2 events. refresh fills
    // the chips by index, so a reordering here must change refresh too.
    _stats = {new StatChip(GlyphIcon::Kind::checkCircle, kActiveBlue, _loaded),
              new StatChip(GlyphIcon::Kind::bolt, kUrgentRed, _loaded),
              new StatChip(GlyphIcon::Kind::calendar, kEventsGreen, _loaded)};
    for (StatChip *chip : _stats)
        stats->addWidget(chip, 1);
    loadedColumn->addLayout(stats);
    loadedColumn->addStretch(1);
    // setWidget gives _loaded, created without a parent, to the scroll area. Being resizable, it
    // follows the viewport's width, so the text wraps, the horizontal bar can stay off and long
    // briefings scroll vertically.
    _scroll->setWidget(_loaded);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    // setWidget switches this flag on for the widget it receives, so it has to be cleared after
    // that call; otherwise the widget would fill its own background over the card's colour.
    _loaded->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    footer->addWidget(_listen, 1);
    footer->addWidget(_confirm, 1);
    column->addLayout(footer);

    connect(_listen, &QPushButton::clicked, this, &MorningBriefingOverlay::onListen);
    connect(_confirm, &QPushButton::clicked, this, &MorningBriefingOverlay::_dismiss);
    // Confirm has the focus; Enter presses it and Escape closes the card too.
    _keys = new ModalKeys(this, {_listen, _confirm}, _confirm, [this] { _dismiss(); });
    connect(&provider, &ZarvoProvider::changed, this, &MorningBriefingOverlay::refresh);

    // The greeting and the time are those of the moment the card is made.
    const QDateTime now = Clock::now();
    const bool korean = provider.locale() == AppLocale::ko;
    _greetingLabel->setText(_greeting(now.time().hour(), korean));
    _timeLabel->setText(now.time().toString(QStringLiteral("H:mm")) + QStringLiteral(" · ")
                        + provider.s().tx("MorningBriefingOverlay", "Today's Briefing"));

    // The layer fades as a whole: its dim is painted at the fade's share,
    // and the card carries the same opacity.
    auto *effect = new QGraphicsOpacityEffect(_card);
    // setGraphicsEffect passes ownership to _card, so the pointer captured by the fade handler
    // lives as long as the card. Opacity starts at 0, matching the start of the fade.
    effect->setOpacity(0.0);
    _card->setGraphicsEffect(effect);
    _fadeCtrl->setDuration(kFadeMs);
    _fadeCtrl->setStartValue(0.0);
    _fadeCtrl->setEndValue(1.0);
    _fadeCtrl->setEasingCurve(QEasingCurve::OutQuad);
    connect(_fadeCtrl, &QVariantAnimation::valueChanged, this, [this, effect](const QVariant &v) {
        _fade = v.toDouble();
        effect->setOpacity(_fade);
        update();
    });
    _slideCtrl->setDuration(kSlideMs);
    _slideCtrl->setStartValue(0.0);
    _slideCtrl->setEndValue(1.0);
    _slideCtrl->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slideCtrl, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _slide = v.toDouble();
        place();
    });

    if (parent)
        setGeometry(parent->rect());
    // refresh comes first, because place reads the card's size hint, which depends on the texts
    // and on which parts are visible. It also needs _stats filled. Both run before the animations
    // start, so the first frame already has its content and position.
    refresh();
    place();
    _fadeCtrl->start();
    _slideCtrl->start();
}

bool MorningBriefingOverlay::showsLoading() const
{
    // isHidden reports the flag that refresh set, even before the overlay itself is on screen,
    // when isVisible would still be false.
    return !_loading->isHidden();
}

QList<QPair<QString, int>> MorningBriefingOverlay::visibleStats() const
{
    // Goes by each chip's own hidden flag, so hiding the scroll area around the chips while
    // loading does not by itself empty the list.
    QList<QPair<QString, int>> out;
    for (const StatChip *chip : _stats)
        if (!chip->isHidden())
            out.append({chip->label, chip->number});
    return out;
}

void MorningBriefingOverlay::refresh()
{
    const BriefingController &b = _provider.briefing();
    const S s = _provider.s();
    const bool dark = _provider.isDarkMode();
    const bool loading = b.briefingLoading();

    _loading->setVisible(loading);
    _scroll->setVisible(!loading);
    _loadingText->setText(s.tx("MorningBriefingOverlay", "AI is preparing your daily briefing..."));
    const QString text = b.morningBriefingText();
    if (text.isEmpty())
        _text->setText(s.tx("MorningBriefingOverlay", "No tasks scheduled for today. Start writing!"));
    else
        _text->setText(text);
    // Keeps markup-like characters in the briefing literal; a QLabel would otherwise detect rich
    // text by itself.
    _text->setTextFormat(Qt::PlainText);

    int active = 0;
    int urgent = 0;
    // Completed tasks are skipped. An open task is active, and also urgent when its deadline is at
    // most one day away, overdue ones included. Open tasks at dDay -2, 1 and 5 plus one without a
    // deadline give 4 active and 2 urgent.
    for (const TaskItem &t : _provider.memo()._allProjectsTasks()) {
        if (t.isCompleted)
            continue;
        ++active;
        if (t.dDay && *t.dDay <= 1)
            ++urgent;
    }
    _stats[0]->set(active, s.tx("MorningBriefingOverlay", "Active"), dark);
    _stats[1]->set(urgent, s.tx("MorningBriefingOverlay", "Urgent"), dark);
    _stats[1]->setVisible(urgent > 0);
    _stats[2]->set(int(_provider.calendar().googleEvents().size()), s.tx("MorningBriefingOverlay", "Events"),
                   dark);

    // Listening is offered only when voice is on and the controller has text. The fallback
    // sentence for an empty briefing exists only in the label, so the button stays hidden for it.
    _listen->setVisible(b.voiceBriefing() && !text.isEmpty() && !loading);
    const bool speaking = b.isSpeaking();
    _listen->setText(speaking ? s.tx("MorningBriefingOverlay", "Stop") : s.tx("MorningBriefingOverlay", "Listen"));
    _listen->setProperty("speaking", speaking);
    _confirm->setText(s.tx("MorningBriefingOverlay", "Got it"));

    // Packs what applyTheme depends on into bits: 0 is light and silent, 1 dark, 2 speaking in
    // light, 3 speaking in dark. Changes that leave both alone skip the restyling, so a further
    // input to applyTheme needs its own bit here.
    const int look = (dark ? 1 : 0) | (speaking ? 2 : 0);
    if (look != _look) {
        _look = look;
        applyTheme();
    }
}

void MorningBriefingOverlay::applyTheme()
{
    // Reads the state from _look rather than from the provider, so refresh has to store the new
    // value before calling.
    const bool dark = _look & 1;
    const bool speaking = _look & 2;
    const ThemeData t = AppTheme::current(dark);
    const QColor accent = highlight(dark);
    const QColor cardBg = dark ? QColor(0x1F, 0x23, 0x2B) : QColor(Qt::white);
    const QColor boxBg = dark ? QColor(0x2A, 0x2F, 0x3A) : QColor(0xF5, 0xF7, 0xFB);
    const QColor boxBorder = dark ? QColor(0x36, 0x3C, 0x48) : QColor(0xE3, 0xE8, 0xF0);
    setStyleSheetIfChanged(_card, QStringLiteral("#briefingCard { background: %1; border-radius: %2px; }"
                                                 "#briefingTextBox { background: %3; border: 1px solid %4;"
                                                 " border-radius: 12px; }")
                                      .arg(cardBg.name())
                                      .arg(kCardRadius)
                                      .arg(boxBg.name(), boxBorder.name()));
    _greetingLabel->setFont(AppTheme::font(22, QFont::Bold));
    _greetingLabel->setStyleSheet(QStringLiteral("color: %1;").arg(t.mainText.name()));
    _timeLabel->setFont(AppTheme::font(13));
    _timeLabel->setStyleSheet(QStringLiteral("color: %1;").arg(t.secondaryText.name()));
    QColor pillBg = accent;
    pillBg.setAlphaF(dark ? 0.22 : 0.12);
    _pill->setFont(AppTheme::font(11, QFont::Bold));
    // name() alone would drop the alpha; HexArgb writes it first, in the form Qt style sheets
    // read.
    _pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 4px 10px;")
                             .arg(accent.name(), pillBg.name(QColor::HexArgb)));
    _text->setFont(AppTheme::font(14));
    _text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(t.mainText.name()));
    _loadingText->setFont(AppTheme::font(13));
    _loadingText->setStyleSheet(QStringLiteral("color: %1;").arg(t.secondaryText.name()));
    _spinner->setColor(accent);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _listen->setFont(AppTheme::font(14, QFont::DemiBold));
    _confirm->setFont(AppTheme::font(14, QFont::DemiBold));
    // Filled buttons keep the deep tone in both themes, so white text stays readable.
    const QColor fill = highlight(false);
    const QColor listenFg = speaking ? QColor(Qt::white) : accent;
    _listen->setIcon(speechIcon(speaking, listenFg));
    _listen->setIconSize(QSize(18, 18));
    // The focused button carries a ring in the card's text colour, dark on
    // the light card and light on the dark one, so a keyboard user sees
    // which button Enter presses.
    const QString focusRing = QStringLiteral(" QPushButton:focus { border: 2px solid %1; }").arg(t.mainText.name());
    _listen->setStyleSheet((speaking ? QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                                      " border-radius: 12px; }")
                                           .arg(fill.name())
                                     : QStringLiteral("QPushButton { color: %1; background: transparent;"
                                                      " border: 1.5px solid %1; border-radius: 12px; }")
                                           .arg(accent.name()))
                           + focusRing);
    _confirm->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                           " border-radius: 12px; } QPushButton:pressed { background: %2; }")
                                .arg(fill.name(), fill.darker(115).name())
                            + focusRing);
    update();
}

void MorningBriefingOverlay::place()
{
    // Up to 460 wide with 16 free on each side: a 400-wide layer gives 368. The inner max keeps a
    // layer narrower than the margins from giving a negative width.
    const int width = std::min(kCardWidth, std::max(0, this->width() - 2 * kMargin));
    const int available = std::max(0, height() - 2 * kMargin);
    // The size hint is raised to at least 320, then capped, so a low window wins over that
    // minimum. With a hint of 280, a 600-high layer gives min(500, 568, 320) = 320 and a 300-high
    // one gives 268.
    const int height = std::min({kCardMaxHeight, available, std::max(_card->sizeHint().height(), 320)});
    // For a 320-high card the offset is 25 pixels at _slide 0, 12 at 0.5 and 0 at 1. A resize
    // during the slide keeps the current progress, since it comes through here too.
    const int offset = int(height * kSlideFraction * (1.0 - _slide));
    _card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2 + offset, width, height);
}

void MorningBriefingOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Black at an alpha of up to 128, about half: at _fade 0.5 it is 64. The card's own opacity
    // comes from its effect.
    p.fillRect(rect(), QColor(0, 0, 0, int(128 * _fade)));
}

void MorningBriefingOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// The dimmed layer absorbs every press and wheel turn: nothing behind it
// reacts, and only the confirm button closes the card.
void MorningBriefingOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void MorningBriefingOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void MorningBriefingOverlay::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void MorningBriefingOverlay::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void MorningBriefingOverlay::onListen()
{
    BriefingController &b = _provider.briefing();
    // Toggles on the controller's state, not on the button's label, which refresh derives from the
    // same isSpeaking value.
    if (b.isSpeaking())
        b.stopSpeaking();
    else
        b.speakBriefing();
}

void MorningBriefingOverlay::_dismiss()
{
    // The button and Escape can both arrive during the fade-out; a second pass would connect the
    // finished handler again and report the dismissal twice.
    if (_dismissing)
        return;
    _dismissing = true;
    // Stopping the slide leaves the card at its current offset while it fades.
    _slideCtrl->stop();
    _fadeCtrl->stop();
    // Starts from the present opacity, so a card dismissed during its entrance does not jump: at
    // 0.4 it fades from 0.4 to 0, still over the full 500 ms.
    _fadeCtrl->setStartValue(_fade);
    _fadeCtrl->setEndValue(0.0);
    _fadeCtrl->setDuration(kFadeMs);
    QPointer<MorningBriefingOverlay> self(this);
    // Connected only here, so the end of the entrance fade does not count as a dismissal. The
    // controller is told once the fade-out has finished, not at the click.
    connect(_fadeCtrl, &QVariantAnimation::finished, this, [this, self] {
        if (self)
            _provider.briefing().dismissMorningBriefing();
    });
    _fadeCtrl->start();
}
