/*
 * Slides a sheet up from the bottom of its parent for a shared image, with a countdown and a field
 * for an extra command. The countdown itself lives in the capture controller; each change it
 * reports runs refresh(), which updates bar and status and restyles the rest only when the held
 * state, theme or language differs. Focus in the field pauses the countdown, and leaving the field
 * blank resumes it. Return and the send button both end in _submit(). The slide animation drives
 * place(), which positions the sheet and masks the window down to the sheet and its shadow.
 */
#include "widgets/capture/share_command_overlay.h"

#include "providers/capture/capture_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/glyph_icon.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLinearGradient>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kSlideMs = 300;
constexpr int kRadius = 18;
constexpr int kThumb = 56;
// Height of the shadow band above the sheet. place() keeps this band in the window mask and
// paintEvent() fills it, so both have to use the same value or the shadow is cut off.
constexpr int kShadow = 12;
const QColor kHeldBlue(0x25, 0x63, 0xEB);

QColor accent(bool dark)
{
    return dark ? QColor(0x8B, 0x9C, 0xF8) : QColor(0x63, 0x66, 0xF1);
}
} // namespace

// The 3-pixel track and its fill.
class ShareProgressBar : public QWidget
{
public:
    explicit ShareProgressBar(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(3);
    }
    void set(double progress, const QColor &fill, const QColor &track)
    {
        // Clamped so that the fill never runs past the track: at 0.25 a bar 200 wide is filled for
        // 50 pixels.
        _progress = std::clamp(progress, 0.0, 1.0);
        _fill = fill;
        _track = track;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_track);
        p.drawRoundedRect(rect(), 1.5, 1.5);
        p.setBrush(_fill);
        p.drawRoundedRect(QRectF(0, 0, width() * _progress, height()), 1.5, 1.5);
    }

private:
    double _progress = 0.0;
    QColor _fill, _track;
};

// The circular send button with its paper plane.
class ShareSendButton : public QAbstractButton
{
public:
    explicit ShareSendButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    // Assigning the colour does not repaint the button; the caller has to call update()
    // afterwards, as refresh() does.
    QColor colour = kHeldBlue;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? colour.darker(115) : colour);
        p.drawEllipse(rect());
        // A paper plane pointing right, on a 24-unit grid centred in the circle.
        const qreal s = 18.0 / 24.0;
        // The grid shrinks to 18 pixels, so in the 40-pixel button its corner lies at 12, 11,
        // including 1 pixel of shift to the right. The plane's tip at 22, 12 then lands at 28.5,
        // 20, level with the circle's centre.
        p.translate(width() / 2.0 - 12 * s + 1, height() / 2.0 - 12 * s);
        p.scale(s, s);
        QPainterPath plane;
        plane.moveTo(3, 3);
        plane.lineTo(22, 12);
        plane.lineTo(3, 21);
        plane.lineTo(6, 12);
        plane.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(plane);
        // The crease is drawn in the button's colour over the white plane. The scale applies to
        // the pen too, so 1.6 units come out 1.2 pixels wide.
        p.setPen(QPen(colour, 1.6));
        p.drawLine(QPointF(6, 12), QPointF(14, 12));
    }
};

// The child widgets take _sheet as parent, so the class has to declare _sheet ahead of them:
// members are initialised in declaration order, not in the order written here.
ShareCommandOverlay::ShareCommandOverlay(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _sheet(new QWidget(this))
    , _image(new QLabel(_sheet))
    , _title(new QLabel(_sheet))
    , _examples(new QLabel(_sheet))
    , _bar(new ShareProgressBar(_sheet))
    , _status(new QLabel(_sheet))
    , _tapHint(new QLabel(_sheet))
    , _field(new QLineEdit(_sheet))
    , _send(new ShareSendButton(_sheet))
    , _slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("shareCommandOverlay"));
    // The style sheet in applyTheme() selects the sheet, the handle and the field by their object
    // names; a name changed here has to be changed there too.
    _sheet->setObjectName(QStringLiteral("shareSheet"));
    _sheet->setAttribute(Qt::WA_StyledBackground, true);
    _field->setObjectName(QStringLiteral("shareCommandField"));
    _status->setObjectName(QStringLiteral("shareStatusLine"));
    _examples->setWordWrap(true);
    _image->setFixedSize(kThumb, kThumb);


    auto *column = new QVBoxLayout(_sheet);
    column->setContentsMargins(20, 10, 20, 18);
    column->setSpacing(12);

    auto *handle = new QWidget(_sheet);
    handle->setObjectName(QStringLiteral("shareHandle"));
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground, true);
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto *imageRow = new QHBoxLayout;
    imageRow->setSpacing(12);
    imageRow->addWidget(_image, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(_title);
    texts->addWidget(_examples);
    texts->addStretch(1);
    imageRow->addLayout(texts, 1);
    column->addLayout(imageRow);

    column->addWidget(_bar);

    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(_status, 1);
    statusRow->addWidget(_tapHint);
    column->addLayout(statusRow);

    auto *commandRow = new QHBoxLayout;
    commandRow->setSpacing(8);
    commandRow->addWidget(_field, 1);
    commandRow->addWidget(_send);
    column->addLayout(commandRow);

    connect(&provider.capture(), &CaptureController::countdownChanged, this, &ShareCommandOverlay::refresh);
    // The filter is how focus entering or leaving the field reaches _onFocusChanged().
    _field->installEventFilter(this);
    connect(_field, &QLineEdit::returnPressed, this, &ShareCommandOverlay::_submit);
    connect(_send, &QAbstractButton::clicked, this, &ShareCommandOverlay::_submit);

    _slide->setDuration(kSlideMs);
    _slide->setStartValue(0.0);
    _slide->setEndValue(1.0);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    // The value runs from 0, sheet fully below the window, to 1, sheet at rest; every step lays
    // the sheet out again.
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _slideValue = v.toDouble();
        place();
    });
    _slide->start();

    if (parent)
        setGeometry(parent->rect());
    // refresh() sets the fonts and texts that decide the sheet's size hint, so it comes before
    // place(). place() is called directly because a widget that is still hidden gets its resize
    // event only when it is shown.
    refresh();
    place();
}

ShareCommandOverlay::~ShareCommandOverlay()
{
    // The field is a child and is destroyed only in the base destructor, after this class's own
    // part is gone; until then its events would still be sent here.
    _field->removeEventFilter(this);
}

int ShareCommandOverlay::secondsLeft(double progress)
{
    // The countdown spans three seconds, rounded up: progress 0 gives 3, 0.5 leaves 1.5 and gives
    // 2, and 1 gives 0. Without the slack, a progress just short of one third would still show 3.
    const double clamped = std::clamp(progress, 0.0, 1.0);
    // A hair of slack: sixty sums of 1/60 fall a little off the exact thirds.
    return int(std::ceil((1.0 - clamped) * 3.0 - 1e-9));
}

QString ShareCommandOverlay::statusText() const
{
    return _status->text();
}

QString ShareCommandOverlay::hintText() const
{
    return _field->placeholderText();
}

void ShareCommandOverlay::loadThumbnail(const QString &path)
{
    // The path is remembered even if reading fails, so an unreadable image is not decoded again at
    // every countdown tick.
    if (path == _thumbnailPath)
        return;
    _thumbnailPath = path;
    _thumbnail = QPixmap();
    QImageReader reader(path);
    const QImage image = reader.read();
    if (!image.isNull()) {
        const qreal dpr = devicePixelRatioF();
        const int side = int(kThumb * dpr);
        // Scaled until the shorter side fits, then cropped around the middle. At a pixel ratio of
        // 2 the side is 112, so a 400 by 200 image becomes 224 by 112 and loses 56 pixels at each
        // end.
        const QImage filled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QImage cropped = filled.copy((filled.width() - side) / 2, (filled.height() - side) / 2, side, side);
        QPixmap rounded(side, side);
        rounded.fill(Qt::transparent);
        QPainter p(&rounded);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, side, side), 10 * dpr, 10 * dpr);
        p.setClipPath(clip);
        p.drawImage(0, 0, cropped);
        p.end();
        // Set after painting, because everything above is in device pixels, the corner radius
        // included. From here on the pixmap measures 56 logical pixels.
        rounded.setDevicePixelRatio(dpr);
        _thumbnail = rounded;
    }
    // An empty label is the signal for refresh() to call applyTheme(), which puts in the new
    // thumbnail, or the placeholder if reading failed.
    _image->setPixmap(QPixmap());
}

void ShareCommandOverlay::refresh()
{
    const CaptureController &capture = _provider.capture();
    if (const auto path = capture.pendingSharedImage())
        loadThumbnail(*path);
    // The label starts out empty, so the first call applies the theme whatever value _dark has.
    // Later ticks skip this costly step unless the theme or the image changed.
    if (_dark != _provider.isDarkMode() || _image->pixmap().isNull())
        applyTheme();
    const bool held = capture.shareCountdownPaused();
    const double progress = capture.shareCountdown();
    static const ThemeData light = AppTheme::lightTheme();
    static const ThemeData darkTheme = AppTheme::darkTheme();
    const ThemeData &theme = _dark ? darkTheme : light;
    _bar->set(progress, held ? kHeldBlue : accent(_dark), _dark ? QColor(0x3F, 0x3F, 0x46) : QColor(0xE5, 0xE7, 0xEB));
    const S s = _provider.s();
    QString status;
    if (held)
        status = s.tx("ShareCommandOverlay", "⏸ Waiting — type a command, then send");
    else
        status = s.tx("ShareCommandOverlay", "Extracting 1 task automatically in %1 s").arg(secondsLeft(progress));
    if (_status->text() != status)
        _status->setText(status);
    // Every tick comes here: restyle only when the held state or the theme changed.
    const int look = (held ? 1 : 0) | (_dark ? 2 : 0) | (s.isKo() ? 4 : 0);
    // Held, dark and isKo() together give 1 + 2 + 4 = 7. Whatever is set below this point may
    // depend only on these three; a further condition needs its own bit, or its effect stays stale
    // until one of them changes.
    if (look == _look)
        return;
    _look = look;
    _title->setText(s.tx("ShareCommandOverlay", "Enter an extra command"));
    // Examples of commands the share receiver understands in this language.
    _examples->setText(s.tx("ShareCommandOverlay", "\"Save all dates to calendar\" · \"Pull out every task\" · \"Run with agent\""));
    _tapHint->setText(s.tx("ShareCommandOverlay", "Tap to hold"));
    _send->setAccessibleName(s.tx("ShareCommandOverlay", "Send"));
    _tapHint->setVisible(!held);
    const QColor statusColour = held ? kHeldBlue : theme.secondaryText;
    _status->setStyleSheet(QStringLiteral("color: %1; font-weight: %2;")
                               .arg(statusColour.name(), held ? QStringLiteral("600") : QStringLiteral("400")));
    _field->setPlaceholderText(held ? s.tx("ShareCommandOverlay", "Type a command → send")
                                    : s.tx("ShareCommandOverlay", "Type a command (none: handled automatically)..."));
    _send->colour = held ? kHeldBlue : accent(_dark);
    _send->update();
}

void ShareCommandOverlay::applyTheme()
{
    // Stored first, since the colours below and in refresh() and paintEvent() go by _dark, and
    // refresh() compares it with the provider to notice a theme change.
    _dark = _provider.isDarkMode();
    const ThemeData theme = AppTheme::current(_dark);
    const QColor sheetColour = _dark ? QColor(0x1F, 0x1F, 0x23) : QColor(Qt::white);
    const QColor fieldFill = _dark ? QColor(0x2A, 0x2A, 0x30) : QColor(0xF3, 0xF4, 0xF6);
    const QColor grey = _dark ? QColor(0x52, 0x52, 0x5B) : QColor(0xD1, 0xD5, 0xDB);
    // Each arg() call fills the lowest numbers left: the sheet colour, the radius for both
    // corners, then handle, field fill, text and focus border together. The transparent border is
    // as wide as the focused one, so the text does not shift when the field gains focus.
    _sheet->setStyleSheet(
        QStringLiteral("#shareSheet { background: %1; border-top-left-radius: %2px; border-top-right-radius: %2px; }"
                       "#shareHandle { background: %3; border-radius: 2px; }"
                       "#shareCommandField { background: %4; color: %5; border: 1.5px solid transparent;"
                       " border-radius: 20px; padding: 8px 14px; }"
                       "#shareCommandField:focus { border: 1.5px solid %6; }")
            .arg(sheetColour.name())
            .arg(kRadius)
            .arg(grey.name(), fieldFill.name(), theme.mainText.name(), kHeldBlue.name()));
    _title->setFont(AppTheme::font(15, QFont::Bold));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mainText.name()));
    _examples->setFont(AppTheme::font(11));
    _examples->setStyleSheet(QStringLiteral("color: %1;").arg(theme.secondaryText.name()));
    _status->setFont(AppTheme::font(12));
    _tapHint->setFont(AppTheme::font(11));
    _tapHint->setStyleSheet(QStringLiteral("color: %1;").arg(theme.secondaryText.name()));
    _field->setFont(AppTheme::font(13));
    _field->setMinimumHeight(40);
    if (_thumbnail.isNull()) {
        // Rounded up to a whole ratio, so 1.5 gives a pixmap of 112 pixels. The ratio is set
        // before painting here, which lets the drawing below use logical coordinates from 0 to 56.
        const int dpr = int(std::ceil(devicePixelRatioF()));
        QPixmap placeholder(kThumb * dpr, kThumb * dpr);
        placeholder.setDevicePixelRatio(dpr);
        placeholder.fill(Qt::transparent);
        QPainter p(&placeholder);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(grey);
        p.drawRoundedRect(QRectF(0, 0, kThumb, kThumb), 10, 10);
        GlyphIcon::paint(p, QRectF(16, 16, 24, 24), GlyphIcon::Kind::image, _dark ? QColor(0xA1, 0xA1, 0xAA) : QColor(0x6B, 0x72, 0x80));
        p.end();
        _image->setPixmap(placeholder);
    } else {
        _image->setPixmap(_thumbnail);
    }
}

void ShareCommandOverlay::place()
{
    const int h = _sheet->sizeHint().height();
    // In a window 800 high with a sheet of 260 the resting top is 540; at slide values 0, 0.5 and
    // 1 the sheet's top is at 800, 670 and 540. At rest the mask starts 12 pixels higher, at 528.
    const int rest = height() - h;
    const int y = rest + int(std::round((1.0 - _slideValue) * h));
    _sheet->setGeometry(0, y, width(), h);
    // Only the sheet takes the pointer; the window above it stays usable.
    const int top = std::max(0, y - kShadow);
    setMask(QRegion(0, top, width(), height() - top));
    update(0, top, width(), kShadow);
}

void ShareCommandOverlay::paintEvent(QPaintEvent *)
{
    // The soft shadow above the sheet, painted here once per move: a blur
    // effect on the sheet would redraw it at every countdown tick.
    const int y = _sheet->geometry().top();
    QPainter p(this);
    QLinearGradient fade(0, y - kShadow, 0, y);
    fade.setColorAt(0, QColor(0, 0, 0, 0));
    fade.setColorAt(1, QColor(0, 0, 0, _dark ? 90 : 38));
    p.fillRect(QRect(0, y - kShadow, width(), kShadow), fade);
}

void ShareCommandOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the current slide value, so a resize during the animation does not restart it.
    place();
}

bool ShareCommandOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only watches: the event is passed on and the field still handles its own focus
    // change.
    if (watched == _field) {
        if (event->type() == QEvent::FocusIn)
            _onFocusChanged(true);
        else if (event->type() == QEvent::FocusOut)
            _onFocusChanged(false);
    }
    return QWidget::eventFilter(watched, event);
}

void ShareCommandOverlay::_onFocusChanged(bool focused)
{
    CaptureController &capture = _provider.capture();
    // With no shared image pending there is no countdown to hold or resume.
    if (!capture.pendingSharedImage())
        return;
    // Text left in the field keeps the countdown held after focus is lost, so a command being
    // written is not overtaken by the automatic run. Spaces alone count as blank.
    if (focused)
        capture.pauseShareCommandTimer();
    else if (_field->text().trimmed().isEmpty())
        capture.resumeShareCommandTimer();
}

void ShareCommandOverlay::_submit()
{
    // If the field has focus, dropping it runs _onFocusChanged(false) before the command goes out:
    // a blank field resumes the countdown, a filled one leaves it held.
    _field->clearFocus();
    const QString text = _field->text().trimmed();
    // A blank field is passed as no value instead of an empty string, which keeps "no command"
    // distinct from a command.
    _provider.capture().submitShareCommand(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}
