/*
 * Announces a newly added cycle with a small animated card that floats over the window. The
 * overlay listens to the provider: each change runs refresh, which compares the current effect
 * with the card on show and fades cards in or out to match. The card keeps its own copy of the
 * cycle and draws itself from that and from one progress value, _t. A click only asks the provider
 * to dismiss the effect; the card goes when a later refresh finds the effect gone. Whenever _card
 * or the overlay's size changes, updateMask must follow, as it decides where presses land.
 */
#include "widgets/cycles/cycle_add_effect_overlay.h"

#include "providers/cycles/cycle_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/cycles/cycle_icons.h"
#include "widgets/cycles/cycle_parts.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

using CycleParts::kBlue;

namespace {

constexpr int kPad = 16;
// Margin left free on all four sides of the box, so that the soft shadow is not cut off at the
// widget's edge.
constexpr int kShadow = 10;

// Shared by sizeHint and paintEvent: both must break the name with the same font, or the drawn
// lines would not fit the height reserved for them.
QFont nameFont()
{
    return AppTheme::font(15, QFont::Bold);
}

} // namespace

CycleAddEffectCard::CycleAddEffectCard(ZarvoProvider &provider, const CycleTask &cycle, bool dark, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _cycle(cycle)
    , _dark(dark)
    , _anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("cycleAddEffectCard"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    _anim->setDuration(kAnimMs);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    // The animation is linear, so _t is simply the share of kAnimMs that has passed; the refresh
    // mark and the lit chip are both worked out from it at paint time.
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _t = v.toReal();
        update();
    });
    _anim->start();
    resize(sizeHint());
}

// The enum value serves directly as the chip index, so hourly, daily and weekly must keep the
// values 0, 1 and 2 in step with the chips array in paintEvent. With kLightAt at 0.45 of 700 ms
// the chip lights after about 315 ms.
int CycleAddEffectCard::litChip() const
{
    if (_t < kLightAt || _cycle.frequency == CycleFrequency::custom)
        return -1;
    return int(_cycle.frequency);
}

// Empty for an hourly cycle, which has no time of day, and for a missing or empty time; sizeHint
// and paintEvent then both leave the clock row out.
QString CycleAddEffectCard::timeText() const
{
    if (_cycle.frequency == CycleFrequency::everyHour || _cycle.dailyTime.value_or(QString()).isEmpty())
        return {};
    return *_cycle.dailyTime;
}

// Adds up the same steps by which paintEvent moves y down, so a change to one needs the same
// change in the other. The fixed parts make 156 px; a one-line name with a line spacing of 20 and
// a time row give 156 + 20 + 24 = 200.
QSize CycleAddEffectCard::sizeHint() const
{
    const int nameLines = int(ElidedLabel::elideLines(_cycle.name, nameFont(), kWidth - 2 * kPad, 2).size());
    const int nameH = std::max(1, nameLines) * QFontMetrics(nameFont()).lineSpacing();
    const int timeH = timeText().isEmpty() ? 0 : 24;
    return {kWidth + 2 * kShadow, 2 * kShadow + kPad + 24 + 10 + nameH + 12 + 28 + timeH + 12 + 18 + kPad};
}

void CycleAddEffectCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    p.setPen(Qt::NoPen);
    // Five faint layers lie over each other, so the shadow is densest next to the box. The widest
    // reaches 5 px to the sides and 10 px down, which just stays within kShadow.
    for (int i = kShadow; i >= 1; i -= 2) {
        p.setBrush(QColor(kBlue.red(), kBlue.green(), kBlue.blue(), 8));
        p.drawRoundedRect(box.adjusted(-i / 2.0, -i / 4.0, i / 2.0, i), 16 + i / 2.0, 16 + i / 2.0);
    }
    p.setBrush(_dark ? QColor(0x18, 0x18, 0x18) : QColor(Qt::white));
    p.setPen(QPen(QColor(kBlue.red(), kBlue.green(), kBlue.blue(), 150), 1.5));
    p.drawRoundedRect(box, 16, 16);
    const ThemeData theme = AppTheme::current(_dark);

    qreal y = box.top() + kPad;
    const qreal left = box.left() + kPad;
    const qreal right = box.right() - kPad;
    // The refresh mark turns once, overshooting a little at the end.
    const qreal turn = QEasingCurve(QEasingCurve::OutBack).valueForProgress(_t) * 360.0;
    p.save();
    p.translate(left + 10, y + 12);
    p.rotate(turn);
    GlyphIcon::paint(p, QRectF(-10, -10, 20, 20), GlyphIcon::Kind::refresh, kBlue);
    p.restore();
    p.setFont(AppTheme::font(13, QFont::Bold));
    p.setPen(kBlue);
    const S s = _provider.s();
    p.drawText(QRectF(left + 28, y, right - left - 56, 24), Qt::AlignVCenter | Qt::AlignLeft,
               s.tx("CycleAddEffectOverlay", "Added as a recurring cycle"));
    GlyphIcon::paint(p, QRectF(right - 20, y + 2, 20, 20), GlyphIcon::Kind::checkCircle, QColor(0x16, 0xA3, 0x4A));
    y += 24 + 10;

    p.setFont(nameFont());
    p.setPen(theme.mainText);
    const QStringList lines = ElidedLabel::elideLines(_cycle.name, nameFont(), int(right - left), 2);
    const int lh = QFontMetrics(nameFont()).lineSpacing();
    for (const QString &line : lines) {
        // The wrapping width here is 340 - 20 - 32 = 288, the same as kWidth - 2 * kPad in
        // sizeHint, so both get the same number of lines.
        p.drawText(QRectF(left, y, right - left, lh), Qt::AlignVCenter | Qt::AlignLeft, line);
        y += lh;
    }
    if (lines.isEmpty())
        y += lh;
    y += 12;

    static const char *const chips[] = {QT_TRANSLATE_NOOP("CycleAddEffectOverlay", "Hourly"),
                                        QT_TRANSLATE_NOOP("CycleAddEffectOverlay", "Daily"),
                                        QT_TRANSLATE_NOOP("CycleAddEffectOverlay", "Weekly")};
    qreal x = left;
    const QFont chipFont = AppTheme::font(12, QFont::DemiBold);
    const QFont chipBold = AppTheme::font(12, QFont::Bold);
    for (int i = 0; i < 3; ++i) {
        const bool lit = litChip() == i;
        const QString text = s.tx("CycleAddEffectOverlay", chips[i]);
        // Measured with the font that will be drawn: a chip that lights turns bold, may grow a
        // little and then moves the chips after it.
        const qreal w = QFontMetrics(lit ? chipBold : chipFont).horizontalAdvance(text) + 24;
        const QRectF chip(x, y, w, 28);
        p.setPen(QPen(lit ? kBlue : theme.cardBorder, lit ? 1.5 : 1));
        p.setBrush(lit ? QColor(kBlue.red(), kBlue.green(), kBlue.blue(), 30) : QColor(Qt::transparent));
        p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.setFont(lit ? chipBold : chipFont);
        p.setPen(lit ? kBlue : theme.secondaryText);
        p.drawText(chip, Qt::AlignCenter, text);
        x += w + 6;
    }
    y += 28;
    const QString time = timeText();
    if (!time.isEmpty()) {
        // 8 above and 16 for the row make the 24 that sizeHint adds for a time.
        y += 8;
        CycleIcons::paint(p, QRectF(left, y + 1, 14, 14), CycleIcons::Kind::clock, theme.secondaryText);
        p.setFont(AppTheme::font(12, QFont::DemiBold));
        p.setPen(theme.secondaryText);
        p.drawText(QRectF(left + 20, y - 2, right - left - 20, 20), Qt::AlignVCenter | Qt::AlignLeft, time);
        y += 16;
    }
    y += 12;
    const QString more = s.tx("CycleAddEffectOverlay", "View in Cycle");
    const QFont moreFont = AppTheme::font(12, QFont::Bold);
    const qreal moreW = QFontMetrics(moreFont).horizontalAdvance(more);
    p.setFont(moreFont);
    p.setPen(kBlue);
    p.drawText(QRectF(right - 18 - moreW, y, moreW, 18), Qt::AlignVCenter | Qt::AlignRight, more);
    GlyphIcon::paint(p, QRectF(right - 14, y + 2, 14, 14), GlyphIcon::Kind::arrowRight, kBlue);
}

// Accepted because QWidget's default ignores a press, which would then go on to the parent.
void CycleAddEffectCard::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

// Counts as a click only if the left button is let go within the card; dragging off it first
// cancels.
void CycleAddEffectCard::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _provider.cycles().dismissCycleAddEffect();
}

// ---------------------------------------------------------------------------

CycleAddEffectOverlay::CycleAddEffectOverlay(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("cycleAddEffectSlot"));
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&_provider, &ZarvoProvider::changed, this, &CycleAddEffectOverlay::refresh);
    refresh();
}

// Takes the size from sizeHint rather than the current geometry. In an overlay of 1000 x 800 a
// card of 340 x 200 gets x = 330 and y = 600 * 1.55 / 2 = 465.
QRect CycleAddEffectOverlay::placeFor(QWidget *card) const
{
    const QSize s = card->sizeHint();
    // Centred across, and 55 % of the way from the middle to the bottom.
    const int x = (width() - s.width()) / 2;
    const int y = int((height() - s.height()) * (1 + 0.55) / 2);
    return {QPoint(x, y), s};
}

// Can run on any provider change: while the effect keeps its id the card is left alone and its
// animation does not start again. With a new id the old card is handed to leave and _card is
// cleared first, so the new one enters while the old still fades.
void CycleAddEffectOverlay::refresh()
{
    const std::optional<CycleTask> effect = _provider.cycles().cycleAddEffect();
    if (_card && (!effect || effect->id != _card->cycle().id)) {
        leave(_card);
        _card = nullptr;
    }
    if (effect && !_card) {
        _card = new CycleAddEffectCard(_provider, *effect, _provider.isDarkMode(), this);
        enter(_card);
    }
    updateMask();
}

void CycleAddEffectOverlay::enter(CycleAddEffectCard *card)
{
    const QRect place = placeFor(card);
    card->setGeometry(place);
    // The widget takes ownership of the effect and deletes it when another is set or the card
    // dies.
    auto *opacity = new QGraphicsOpacityEffect(card);
    opacity->setOpacity(0);
    card->setGraphicsEffect(opacity);
    card->show();
    raise();
    // The animation lives with its effect: a leave replaces the effect and
    // so ends the entry.
    auto *anim = new QVariantAnimation(opacity);
    anim->setDuration(kTransitionMs);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<CycleAddEffectCard> guard(card);
    connect(anim, &QVariantAnimation::valueChanged, card, [this, guard, opacity](const QVariant &v) {
        if (!guard)
            return;
        const qreal t = v.toReal();
        opacity->setOpacity(t);
        // Worked out afresh at each step, so the entry follows a window resized meanwhile. A card
        // 200 high starts 30 px below its place and rises to it.
        const QRect place = placeFor(guard);
        guard->move(place.x(), place.y() + qRound((1 - t) * 0.15 * place.height()));
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    show();
}

// The caller drops _card right after this, so the fading card is kept only by its parent and has
// to delete itself at the end.
void CycleAddEffectOverlay::leave(QWidget *card)
{
    // It no longer takes presses while it fades away.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *opacity = new QGraphicsOpacityEffect(card);
    card->setGraphicsEffect(opacity);
    auto *anim = new QVariantAnimation(opacity);
    anim->setDuration(kTransitionMs);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    anim->setEasingCurve(QEasingCurve::InCubic);
    connect(anim, &QVariantAnimation::valueChanged, card, [opacity](const QVariant &v) { opacity->setOpacity(v.toReal()); });
    connect(anim, &QVariantAnimation::finished, card, [this, card] {
        card->deleteLater();
        // Runs from the event loop and reads _card as it is then, which may already be a newer
        // card.
        QTimer::singleShot(0, this, [this] { updateMask(); });
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void CycleAddEffectOverlay::updateMask()
{
    // Presses beside the card reach the views below; with no card the layer
    // takes none at all.
    if (!_card) {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        clearMask();
        return;
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // A mask limits drawing as well as presses. The extra sixth of the height covers the 15 % by
    // which an entering card starts lower: for 200 px, 33 against 30, so its lower edge is not
    // cut.
    setMask(QRegion(placeFor(_card).adjusted(0, 0, 0, placeFor(_card).height() / 6)));
}

// Puts the card at its final place; if it is still entering, the next animation step sets the
// offset again.
void CycleAddEffectOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_card)
        _card->setGeometry(placeFor(_card));
    updateMask();
}
