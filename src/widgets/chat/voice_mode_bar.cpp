/*
 * Shows what a voice session is doing and offers a way to end it. refresh() reads the voice
 * controller, picks one state from its flags and stores it with the theme and language; the
 * painters and paintEvent() read those stored values later, so a change in the controller shows
 * only after another refresh(). Tapping the end control only asks the controller to stop, and the
 * bar hides itself at the next refresh() that finds voice mode off.
 */
#include "widgets/chat/voice_mode_bar.h"

#include "providers/voice/voice_mode_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/chat/chat_glyphs.h"
#include "widgets/chat/chat_indicators.h"
#include "widgets/common/spinner.h"
#include "widgets/common/tap_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kVoiceBlue(0x4F, 0x7D, 0xF3);
const QColor kEndRed(0xEF, 0x44, 0x44);

// A small loudspeaker with two sound waves, on the 16 x 16 box of rect.
void paintSpeaker(QPainter &p, const QRectF &r, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The scale comes from the width alone, so the rect should be square: at 16 pixels wide s is
    // 1, at 32 it is 2 and every offset and the pen width double.
    const qreal s = r.width() / 16.0;
    QPainterPath body;
    body.moveTo(r.left() + 2 * s, r.top() + 6 * s);
    body.lineTo(r.left() + 5 * s, r.top() + 6 * s);
    body.lineTo(r.left() + 9 * s, r.top() + 2.5 * s);
    body.lineTo(r.left() + 9 * s, r.top() + 13.5 * s);
    body.lineTo(r.left() + 5 * s, r.top() + 10 * s);
    body.lineTo(r.left() + 2 * s, r.top() + 10 * s);
    body.closeSubpath();
    p.fillPath(body, color);
    p.setPen(QPen(color, 1.4 * s, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree. Starting at -60 and spanning 120 degrees
    // leaves just the right-hand side of each ellipse, bulging away from the speaker body.
    p.drawArc(QRectF(r.left() + 7 * s, r.top() + 5 * s, 5 * s, 6 * s), -60 * 16, 120 * 16);
    p.drawArc(QRectF(r.left() + 7 * s, r.top() + 2.5 * s, 8 * s, 11 * s), -60 * 16, 120 * 16);
    p.restore();
}

} // namespace

VoiceModeBar::VoiceModeBar(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("voiceModeBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 10, 6);
    row->setSpacing(8);

    _pulse = new IndicatorMark(IndicatorMark::Kind::voicePulse, 12, this);
    _pulse->setFixedSize(16, 16);
    row->addWidget(_pulse, 0, Qt::AlignVCenter);
    _spinner = new Spinner(14, kVoiceBlue, this);
    row->addWidget(_spinner, 0, Qt::AlignVCenter);
    _icon = new TapBox(this);
    _icon->setInteractive(false);
    _icon->setFixedSize(16, 16);
    // The glyph is chosen when the box paints, not when the state changes, so refresh() has to
    // request a repaint.
    _icon->setPainter([this](QPainter &p, const TapBox &box) {
        if (_state == State::speaking)
            paintSpeaker(p, QRectF(box.rect()), kVoiceBlue);
        else
            ChatGlyph::paint(p, QRectF(box.rect()), ChatGlyph::Kind::mic, kVoiceBlue);
    });
    row->addWidget(_icon, 0, Qt::AlignVCenter);

    _label = new QLabel(this);
    _label->setFont(AppTheme::font(12, QFont::Medium));
    _label->setMinimumWidth(20);
    // With the width hint ignored, a long status text cannot force the bar wider; the label takes
    // whatever the marks and the end control leave.
    _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The controller may supply this text, so any markup in it is shown literally.
    _label->setTextFormat(Qt::PlainText);
    row->addWidget(_label, 1);

    _end = new TapBox(this);
    _end->setObjectName(QStringLiteral("voiceModeEnd"));
    _end->setCursor(Qt::PointingHandCursor);
    _end->setPainter([this](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = kEndRed;
        fill.setAlphaF(box.isHovered() ? 0.22f : 0.12f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        p.setPen(kEndRed);
        p.setFont(AppTheme::font(12, QFont::DemiBold));
        p.drawText(box.rect(), Qt::AlignCenter, S::of(_korean).tx("VoiceModeBar", "End"));
    });
    _end->setOnTap([this] { _provider.voiceMode().stopVoiceMode(); });
    row->addWidget(_end, 0, Qt::AlignVCenter);
    setVisible(false);
}

QString VoiceModeBar::statusText() const
{
    return _label->text();
}

void VoiceModeBar::refresh(bool dark)
{
    const VoiceModeController &v = _provider.voiceMode();
    if (!v.voiceModeActive()) {
        setVisible(false);
        return;
    }
    _dark = dark;
    _korean = _provider.locale() == AppLocale::ko;
    QString text;
    // The order is a priority: the first flag that is true wins, so listening hides the other two
    // even if they are also set.
    if (v.voiceListening()) {
        _state = State::listening;
        text = v.voiceStatusText().isEmpty() ? S::of(_korean).tx("VoiceModeBar", "Listening...") : v.voiceStatusText();
    } else if (v.voiceSpeaking()) {
        _state = State::thinking;
        text = S::of(_korean).tx("VoiceModeBar", "AI thinking...");
    } else if (v.isSpeaking()) {
        _state = State::speaking;
        text = S::of(_korean).tx("VoiceModeBar", "AI speaking...");
    } else {
        _state = State::idle;
        text = S::of(_korean).tx("VoiceModeBar", "Voice mode");
    }
    // The three visibility tests cover all four states without overlap, so exactly one mark takes
    // up room in the row.
    _pulse->setVisible(_state == State::listening);
    _pulse->setDark(dark);
    _pulse->setColor(kVoiceBlue);
    _spinner->setVisible(_state == State::thinking);
    _icon->setVisible(_state == State::speaking || _state == State::idle);
    _label->setText(text);
    const ThemeData theme = AppTheme::current(dark);
    _label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme.mainText.name()));
    const QFontMetrics fm(AppTheme::font(12, QFont::DemiBold));
    // Must use the same font and word as the end control's painter. The extra 24 leaves 12 pixels
    // on each side: a word 30 pixels wide gives a 54 by 24 control.
    _end->setFixedSize(fm.horizontalAdvance(S::of(_korean).tx("VoiceModeBar", "End")) + 24, 24);
    setVisible(true);
    // Going from speaking to idle leaves the icon visible, so without this the old glyph could
    // stay.
    _icon->update();
    _end->update();
    update();
}

void VoiceModeBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Opaque first: the label's colour follows the theme, so the bar must
    // not show whatever lies behind it.
    p.fillRect(rect(), AppTheme::current(_dark).surface);
    QColor tint = kVoiceBlue;
    tint.setAlphaF(_dark ? 0.16f : 0.08f);
    p.fillRect(rect(), tint);
    QColor line = kVoiceBlue;
    line.setAlphaF(0.35f);
    p.fillRect(QRect(0, 0, width(), 1), line);
}
