/*
 * Shows a browser agent's view in a small panel, either the newest live frame or one screenshot of
 * the run. setInputs(), the paging buttons, the network replies and a change of width all end in
 * redraw(), which reads the stored state and sets the header, the badge and the picture. A
 * negative _selectedIndex means live; zero and up picks a screenshot. One network manager serves
 * two separate paths: a timer that polls the live frame, and a single fetch for each newly shown
 * screenshot address. Polling and the badge animation run only while the widget is visible, so
 * both are synced from the show and hide events.
 */
#include "widgets/browser/browser_live_view.h"

#include "theme/app_theme.h"
#include "widgets/chat/chat_indicators.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/filled_box.h"
#include "widgets/common/style_sheet.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionToolButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int kMaxPictureHeight = 200;
// Compared with the width of the whole view, not of the header: at 199 the position text is
// hidden, at 200 it shows.
constexpr int kPositionFrom = 200; // narrower panels page without the position text

// Colours both the dot and the word of the badge while a single step is shown.
const QColor kGrey(0x9C, 0xA3, 0xAF);

// Bytes that are no readable image leave the pixmap null, which redraw() shows as an empty strip.
QPixmap decode(const QByteArray &bytes)
{
    QPixmap p;
    p.loadFromData(bytes);
    return p;
}

// Four corner brackets: open the picture full-window.
QPixmap expandIcon(int size, const QColor &color, qreal dpr)
{
    // The pixmap holds device pixels but is painted in logical ones: size 14 at a ratio of 2 gives
    // 28 by 28 pixels, and the drawing below still works in 0 to 14.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    GlyphIcon::Grid grid(p, QRectF(0, 0, size, size), color, 2.0);
    p.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(4, 4), QPointF(9, 4)}));
    p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(20, 4), QPointF(20, 9)}));
    p.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(20, 20), QPointF(15, 20)}));
    p.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(4, 20), QPointF(4, 15)}));
    return pm;
}

// A header button: only its icon, on a rounded tint while the pointer is
// over it.
class HeaderButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

    void setHoverColor(const QColor &color)
    {
        // Skips the repaint when the colour is the one already set.
        if (color == _hover)
            return;
        _hover = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Only the label part of the tool button is drawn, so the style's own frame and raised
        // look never appear; the hover tint is painted first to lie under the icon.
        QStyleOptionToolButton option;
        initStyleOption(&option);
        QPainter p(this);
        if (option.state & QStyle::State_MouseOver)
            FilledBox::paint(p, rect(), _hover, {}, 6);
        style()->drawControl(QStyle::CE_ToolButtonLabel, &option, &p, this);
    }

private:
    QColor _hover;
};

// The three header buttons must come from here, because applyTheme() casts them back to
// HeaderButton.
HeaderButton *headerButton(const QString &name, QWidget *parent)
{
    auto *b = new HeaderButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFixedSize(24, 24);
    b->setIconSize(QSize(14, 14));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

BrowserLiveView::BrowserLiveView(QWidget *parent)
    : QWidget(parent)
    , _net(new QNetworkAccessManager(this))
    , _pulseCtrl(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("browserLiveView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(2);
    // The badge keeps its width; the title gives way on a narrow panel.
    _badge = new QLabel(this);
    _badge->setObjectName(QStringLiteral("liveBadge"));
    _badge->setTextFormat(Qt::RichText);
    _badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("liveTitle"));
    // With the Ignored policy the label's text has no say in its width, so fitTitle() can shorten
    // the text without causing another resize.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _title->setFont(AppTheme::font(12, QFont::DemiBold));
    _title->installEventFilter(this);
    _prev = headerButton(QStringLiteral("livePrevious"), this);
    _position = new QLabel(this);
    _position->setObjectName(QStringLiteral("livePosition"));
    _position->setAlignment(Qt::AlignCenter);
    _position->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    _next = headerButton(QStringLiteral("liveNext"), this);
    _full = headerButton(QStringLiteral("liveFull"), this);
    // Sets the tooltips of the three buttons, so it has to follow their creation.
    applyTexts();
    header->addWidget(_badge);
    header->addSpacing(4);
    header->addWidget(_title, 1);
    header->addWidget(_prev);
    header->addWidget(_position);
    header->addWidget(_next);
    header->addWidget(_full);
    column->addLayout(header);
    _picture = new QLabel(this);
    _picture->setObjectName(QStringLiteral("livePicture"));
    _picture->setAlignment(Qt::AlignCenter);
    // The scaled picture must never hold the panel wider than its window.
    _picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _picture->setMinimumWidth(1);
    column->addWidget(_picture);

    connect(_prev, &QToolButton::clicked, this, &BrowserLiveView::previous);
    connect(_next, &QToolButton::clicked, this, &BrowserLiveView::next);
    connect(_full, &QToolButton::clicked, this, [this] {
        // The callback is empty until the owner sets it; a click then does nothing.
        if (onOpenFull)
            onOpenFull(currentUrl());
    });

    // The LIVE dot breathes between 0.55 and 0.90 opacity.
    _pulseCtrl->setStartValue(0.55);
    _pulseCtrl->setEndValue(0.90);
    _pulseCtrl->setDuration(2000);
    _pulseCtrl->setLoopCount(-1);
    _pulseCtrl->setEasingCurve(QEasingCurve::InOutSine);
    // The dot's opacity is part of the badge's rich text, so each animation value means writing
    // the text again. A step's badge is plain grey and needs no update.
    connect(_pulseCtrl, &QVariantAnimation::valueChanged, this, [this] {
        if (isLive())
            updateBadge();
    });
    // The pulse and the frame polling start when the view is shown: a hidden
    // view costs no wake-ups.
    redraw();
}

BrowserLiveView::~BrowserLiveView() = default;

// QUrl gives the scheme and host in lower case, so plain comparisons are enough. An address
// without a host, such as a relative path, is refused first.
bool BrowserLiveView::fetchable(const QString &url)
{
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    if (u.scheme() == QLatin1String("https"))
        return true;
    if (u.scheme() != QLatin1String("http"))
        return false;
    if (u.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress host(u.host());
    return !host.isNull() && host.isLoopback();
}

void BrowserLiveView::setInputs(const QString &screenshotUrl, const QStringList &screenshots,
                                const std::optional<QString> &liveFrameUrl)
{
    // Compared before the members are overwritten; afterwards the two would always be equal.
    const bool urlChanged = liveFrameUrl != _liveFrameUrl;
    _screenshotUrl = screenshotUrl;
    _screenshots = screenshots;
    _liveFrameUrl = liveFrameUrl;
    if (urlChanged)
        _syncLiveTimer();
    redraw();
}

bool BrowserLiveView::liveTimerActive() const
{
    return _liveTimer && _liveTimer->isActive();
}

bool BrowserLiveView::pulsing() const
{
    return _pulseCtrl->state() == QAbstractAnimation::Running;
}

// Brings the timer in line with the address and the visibility, and can be called repeatedly. A
// running timer is left alone when the address changes, since each tick reads _liveFrameUrl
// afresh. An address that arrives while the view is hidden creates the timer but does not start
// it; showEvent() does that.
void BrowserLiveView::_syncLiveTimer()
{
    if (_liveFrameUrl && !_liveFrameUrl->isEmpty()) {
        if (!_liveTimer) {
            _liveTimer = new QTimer(this);
            _liveTimer->setInterval(BrowserLiveViewTimings::frameMs);
            connect(_liveTimer, &QTimer::timeout, this, &BrowserLiveView::_fetchLiveFrame);
        }
        // Frames are fetched only for a view that can be seen; showing it
        // again fetches at once.
        if (isVisible() && !_liveTimer->isActive()) {
            _liveTimer->start();
            _fetchLiveFrame();
        } else if (!isVisible()) {
            _liveTimer->stop();
        }
        return;
    }
    // No address, or an empty one, removes the timer altogether. Deleting a null pointer is
    // harmless, and the reset lets a later address create a new timer.
    delete _liveTimer;
    _liveTimer = nullptr;
}

void BrowserLiveView::syncPulse()
{
    // A forever-looping animation wakes the process on every frame: it runs
    // only while the LIVE badge is on screen.
    const bool wanted = isVisible() && isLive();
    if (wanted && _pulseCtrl->state() != QAbstractAnimation::Running)
        _pulseCtrl->start();
    else if (!wanted && _pulseCtrl->state() != QAbstractAnimation::Stopped)
        _pulseCtrl->stop();
}

void BrowserLiveView::showEvent(QShowEvent *event)
{
    // Qt has already updated isVisible() when the show and hide events arrive, so both sync
    // methods can simply read it.
    QWidget::showEvent(event);
    _syncLiveTimer();
    syncPulse();
}

void BrowserLiveView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _syncLiveTimer();
    syncPulse();
}

void BrowserLiveView::_fetchLiveFrame()
{
    // At most one frame request is under way. With ticks every 1100 ms and a server that sends
    // nothing, the ticks at 1100, 2200 and 3300 return here, the request is aborted at 4000, and
    // the tick at 4400 asks again.
    if (_fetching || !_liveFrameUrl || _liveFrameUrl->isEmpty())
        return;
    if (!fetchable(*_liveFrameUrl))
        return;
    _fetching = true;
    QNetworkRequest request{QUrl(*_liveFrameUrl)};
    request.setTransferTimeout(BrowserLiveViewTimings::limitMs);
    QNetworkReply *reply = _net->get(request);
    QPointer<BrowserLiveView> self(this);
    connect(reply, &QNetworkReply::finished, this, [this, self, reply] {
        reply->deleteLater();
        if (!self)
            return;
        // Cleared before any check of the result: finished also arrives after errors and timeouts,
        // and a flag left set would block every later frame.
        _fetching = false;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A failed or empty reply keeps the last good frame on screen instead of blanking the
        // picture.
        if (reply->error() != QNetworkReply::NoError || status != 200)
            return;
        const QByteArray body = reply->readAll();
        if (body.isEmpty())
            return;
        _liveFrame = body;
        redraw();
    });
}

// The upper bound matters because setInputs() may bring a shorter list while a later step is
// selected. Such an index, like the live state, falls back to the single screenshot address.
QString BrowserLiveView::currentUrl() const
{
    if (_selectedIndex >= 0 && _selectedIndex < _screenshots.size())
        return _screenshots.at(_selectedIndex);
    return _screenshotUrl;
}

// Live counts as the last position: with 5 screenshots it reads 5/5, and index 3 reads 4/5.
QString BrowserLiveView::positionText() const
{
    const QString count = QString::number(_screenshots.size());
    return (isLive() ? count : QString::number(_selectedIndex + 1)) + QLatin1Char('/') + count;
}

QString BrowserLiveView::badgeText() const
{
    return isLive() ? QCoreApplication::translate("BrowserLiveView", "LIVE")
                    : QCoreApplication::translate("BrowserLiveView", "Step %1").arg(_selectedIndex + 1);
}

void BrowserLiveView::previous()
{
    // Live stands in for the last screenshot, so one step back goes to the one before it: with 5
    // screenshots to index 3, shown as 4/5. With a single screenshot the result is -1 and the view
    // stays live. Index 0 stays where it is.
    if (isLive())
        _selectedIndex = int(_screenshots.size()) - 2;
    else if (_selectedIndex > 0)
        --_selectedIndex;
    redraw();
}

void BrowserLiveView::next()
{
    const int count = int(_screenshots.size());
    // With 5 screenshots, index 3 moves on to 4, and from 4 the view returns to live. When already
    // live it stays live.
    if (_selectedIndex >= 0 && _selectedIndex <= count - 2)
        ++_selectedIndex;
    else
        _selectedIndex = -1;
    redraw();
}

void BrowserLiveView::loadPicture(const QString &url)
{
    // redraw() calls this every time, also from the reply below. Remembering the address, even one
    // that is refused or fails, keeps it from being requested again on each redraw.
    if (url == _pictureUrl)
        return;
    _pictureUrl = url;
    _picturePixmap = QPixmap();
    // Inline images are decoded at once from the base64 text after the comma; redraw() reads the
    // pixmap right after this call, so no second redraw is needed.
    if (url.startsWith(QLatin1String("data:image"))) {
        const qsizetype comma = url.indexOf(QLatin1Char(','));
        _picturePixmap = decode(QByteArray::fromBase64(url.mid(comma + 1).toLatin1()));
        return;
    }
    if (!fetchable(url))
        return;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(BrowserLiveViewTimings::limitMs);
    QNetworkReply *reply = _net->get(request);
    QPointer<BrowserLiveView> self(this);
    connect(reply, &QNetworkReply::finished, this, [this, self, reply, url] {
        reply->deleteLater();
        // The user may have paged on while the request ran; a reply for an address no longer shown
        // is dropped so that it cannot replace the newer picture.
        if (!self || url != _pictureUrl)
            return;
        if (reply->error() == QNetworkReply::NoError)
            _picturePixmap = decode(reply->readAll());
        redraw();
    });
}

void BrowserLiveView::updateBadge()
{
    // The blue of the browser-agent strip just above.
    const QColor accent = ChatIndicators::agentBlue(AppTheme::isDark);
    const QString word = isLive() ? accent.name() : kGrey.name();
    const QString dot = isLive() ? QStringLiteral("rgba(%1,%2,%3,%4)")
                                       .arg(accent.red())
                                       .arg(accent.green())
                                       .arg(accent.blue())
                                       .arg(_pulseCtrl->currentValue().toDouble())
                                 : kGrey.name();
    // The three-argument form of arg() fills all places in one pass, so a percent sign in a
    // translated word is not taken for another place. Halfway through the pulse the dot's alpha is
    // 0.725.
    _badge->setText(QStringLiteral("<span style=\"color:%1\">●</span>&nbsp;<span style=\"color:%2;font-weight:700\">%3</span>")
                        .arg(dot, word, badgeText()));
}

void BrowserLiveView::applyTheme()
{
    // redraw() runs for every live frame, so icons and colours are rebuilt only when the theme
    // differs from the last one applied. _themed starts empty, which makes the first call go
    // through.
    const bool dark = AppTheme::isDark;
    if (_themed && *_themed == dark)
        return;
    _themed = dark;
    const QColor ink = dark ? QColor(0xE4, 0xE4, 0xE4) : QColor(0x1F, 0x29, 0x37);
    const QColor icon = dark ? QColor(0xC8, 0xC8, 0xC8) : QColor(0x4B, 0x55, 0x63);
    setTextColor(_title, ink);
    setTextColor(_position, icon);
    const qreal dpr = devicePixelRatioF();
    _prev->setIcon(GlyphIcon::pixmap(GlyphIcon::Kind::chevronLeft, 14, icon, dpr));
    _next->setIcon(GlyphIcon::pixmap(GlyphIcon::Kind::chevronRight, 14, icon, dpr));
    _full->setIcon(expandIcon(14, icon, dpr));
    // 10 % white on dark, 7 % slate on light.
    const QColor hover = dark ? QColor(255, 255, 255, 25) : QColor(15, 23, 42, 17);
    for (QToolButton *b : {_prev, _next, _full})
        static_cast<HeaderButton *>(b)->setHoverColor(hover);
}

// Only a change of width redraws. redraw() itself may change the height, and reacting to that
// would make it trigger itself.
void BrowserLiveView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The picture is scaled to the panel's width: follow it.
    if (event->oldSize().width() != width())
        redraw();
}

void BrowserLiveView::fitHeader()
{
    // On a narrow panel the title goes first, then the position text; the
    // badge and the buttons stay whole.
    const bool paging = _screenshots.size() > 1;
    _position->setVisible(paging && width() >= kPositionFrom);
    fitTitle();
}

void BrowserLiveView::fitTitle()
{
    const QString title = QCoreApplication::translate("BrowserLiveView", "Browser View");
    const QString shown = _title->fontMetrics().elidedText(title, Qt::ElideRight, _title->width());
    // Fewer than four characters are not worth showing: "Br…" becomes empty, "Bro…" stays. The
    // tooltip keeps the full title either way.
    _title->setText(shown.size() < 4 ? QString() : shown);
    _title->setToolTip(title);
}

bool BrowserLiveView::eventFilter(QObject *watched, QEvent *event)
{
    // The title's width is what the header leaves over once laid out.
    if (watched == _title && event->type() == QEvent::Resize)
        fitTitle();
    return QWidget::eventFilter(watched, event);
}

void BrowserLiveView::redraw()
{
    const bool paging = _screenshots.size() > 1;
    _prev->setVisible(paging);
    _next->setVisible(paging);
    _position->setText(positionText());
    fitHeader();
    applyTheme();
    syncPulse();
    updateBadge();

    QPixmap shown;
    // Until the first frame has arrived, the live state shows the screenshot address instead.
    if (isLive() && !_liveFrame.isEmpty()) {
        shown = decode(_liveFrame);
    } else {
        loadPicture(currentUrl());
        shown = _picturePixmap;
    }
    // The floor of 80 keeps the scaling from collapsing the picture when the label is almost
    // without width.
    const int width = qMax(80, _picture->width());
    if (shown.isNull()) {
        // The strip has a fixed height of 60 while there is no picture, so the panel keeps a
        // steady size during loading.
        _picture->setPixmap(QPixmap());
        _picture->setMinimumHeight(60);
        _picture->setMaximumHeight(60);
        return;
    }
    // The picture fits inside both limits: at a width of 300, a 1600 by 800 picture becomes 300 by
    // 150, and an 800 by 1600 one becomes 100 by 200.
    shown = shown.scaled(width, kMaxPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    _picture->setMinimumHeight(shown.height());
    // Lifts the limit of 60 that the empty strip may have left behind.
    _picture->setMaximumHeight(kMaxPictureHeight);
    _picture->setPixmap(shown);
}

// The view knows no provider: its words come from the language the app has
// put in effect, and again whenever that changes.
void BrowserLiveView::applyTexts()
{
    _prev->setToolTip(QCoreApplication::translate("BrowserLiveView", "Previous"));
    _next->setToolTip(QCoreApplication::translate("BrowserLiveView", "Next"));
    _full->setToolTip(QCoreApplication::translate("BrowserLiveView", "Full screen"));
}

void BrowserLiveView::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed. The position text holds only
    // digits and needs no renewal.
    if (event->type() == QEvent::LanguageChange) {
        applyTexts();
        updateBadge();
        fitTitle();
    }
    QWidget::changeEvent(event);
}
