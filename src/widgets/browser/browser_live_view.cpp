#include "widgets/browser/browser_live_view.h"

#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int kMaxPictureHeight = 200;

QPixmap decode(const QByteArray &bytes)
{
    QPixmap p;
    p.loadFromData(bytes);
    return p;
}

} // namespace

BrowserLiveView::BrowserLiveView(QWidget *parent)
    : QWidget(parent)
    , _net(new QNetworkAccessManager(this))
    , _pulseCtrl(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("browserLiveView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    _badge = new QLabel(this);
    _badge->setObjectName(QStringLiteral("liveBadge"));
    _title = new QLabel(QStringLiteral("Browser View"), this);
    _prev = new QToolButton(this);
    _prev->setObjectName(QStringLiteral("livePrevious"));
    _prev->setText(QStringLiteral("‹"));
    _position = new QLabel(this);
    _position->setObjectName(QStringLiteral("livePosition"));
    _next = new QToolButton(this);
    _next->setObjectName(QStringLiteral("liveNext"));
    _next->setText(QStringLiteral("›"));
    _full = new QToolButton(this);
    _full->setObjectName(QStringLiteral("liveFull"));
    _full->setText(QStringLiteral("⛶"));
    header->addWidget(_badge);
    header->addWidget(_title, 1);
    header->addWidget(_prev);
    header->addWidget(_position);
    header->addWidget(_next);
    header->addWidget(_full);
    column->addLayout(header);
    _picture = new QLabel(this);
    _picture->setObjectName(QStringLiteral("livePicture"));
    _picture->setAlignment(Qt::AlignCenter);
    column->addWidget(_picture);

    connect(_prev, &QToolButton::clicked, this, &BrowserLiveView::previous);
    connect(_next, &QToolButton::clicked, this, &BrowserLiveView::next);
    connect(_full, &QToolButton::clicked, this, [this] {
        if (onOpenFull)
            onOpenFull(currentUrl());
    });

    // The LIVE dot breathes between 0.55 and 0.90 opacity.
    _pulseCtrl->setStartValue(0.55);
    _pulseCtrl->setEndValue(0.90);
    _pulseCtrl->setDuration(2000);
    _pulseCtrl->setLoopCount(-1);
    _pulseCtrl->setEasingCurve(QEasingCurve::InOutSine);
    connect(_pulseCtrl, &QVariantAnimation::valueChanged, this, [this] {
        if (isLive())
            updateBadge();
    });
    _pulseCtrl->start();
    redraw();
}

BrowserLiveView::~BrowserLiveView() = default;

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

void BrowserLiveView::_syncLiveTimer()
{
    if (_liveFrameUrl && !_liveFrameUrl->isEmpty()) {
        if (!_liveTimer) {
            _liveTimer = new QTimer(this);
            _liveTimer->setInterval(BrowserLiveViewTimings::frameMs);
            connect(_liveTimer, &QTimer::timeout, this, &BrowserLiveView::_fetchLiveFrame);
            _liveTimer->start();
            _fetchLiveFrame();
        }
        return;
    }
    delete _liveTimer;
    _liveTimer = nullptr;
}

void BrowserLiveView::_fetchLiveFrame()
{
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
        _fetching = false;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200)
            return;
        const QByteArray body = reply->readAll();
        if (body.isEmpty())
            return;
        _liveFrame = body;
        redraw();
    });
}

QString BrowserLiveView::currentUrl() const
{
    if (_selectedIndex >= 0 && _selectedIndex < _screenshots.size())
        return _screenshots.at(_selectedIndex);
    return _screenshotUrl;
}

QString BrowserLiveView::positionText() const
{
    const QString count = QString::number(_screenshots.size());
    return (isLive() ? count : QString::number(_selectedIndex + 1)) + QLatin1Char('/') + count;
}

QString BrowserLiveView::badgeText() const
{
    return isLive() ? QStringLiteral("LIVE") : QStringLiteral("Step ") + QString::number(_selectedIndex + 1);
}

void BrowserLiveView::previous()
{
    if (isLive())
        _selectedIndex = int(_screenshots.size()) - 2;
    else if (_selectedIndex > 0)
        --_selectedIndex;
    redraw();
}

void BrowserLiveView::next()
{
    const int count = int(_screenshots.size());
    if (_selectedIndex >= 0 && _selectedIndex <= count - 2)
        ++_selectedIndex;
    else
        _selectedIndex = -1;
    redraw();
}

void BrowserLiveView::loadPicture(const QString &url)
{
    if (url == _pictureUrl)
        return;
    _pictureUrl = url;
    _picturePixmap = QPixmap();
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
        if (!self || url != _pictureUrl)
            return;
        if (reply->error() == QNetworkReply::NoError)
            _picturePixmap = decode(reply->readAll());
        redraw();
    });
}

void BrowserLiveView::updateBadge()
{
    const QString accent = isLive()
        ? QStringLiteral("rgba(59,130,246,%1)").arg(_pulseCtrl->currentValue().toDouble())
        : QStringLiteral("#9ca3af");
    _badge->setText(QStringLiteral("<span style=\"color:%1\">●</span> %2").arg(accent, badgeText()));
}

void BrowserLiveView::redraw()
{
    const bool paging = _screenshots.size() > 1;
    _prev->setVisible(paging);
    _next->setVisible(paging);
    _position->setVisible(paging);
    _position->setText(positionText());
    updateBadge();

    QPixmap shown;
    if (isLive() && !_liveFrame.isEmpty()) {
        shown = decode(_liveFrame);
    } else {
        loadPicture(currentUrl());
        shown = _picturePixmap;
    }
    const int width = qMax(80, _picture->width());
    if (shown.isNull()) {
        _picture->setPixmap(QPixmap());
        _picture->setMinimumHeight(60);
        _picture->setMaximumHeight(60);
        return;
    }
    shown = shown.scaled(width, kMaxPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    _picture->setMinimumHeight(shown.height());
    _picture->setMaximumHeight(kMaxPictureHeight);
    _picture->setPixmap(shown);
}
