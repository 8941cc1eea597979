#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QNetworkAccessManager;
class QTimer;
class QToolButton;
class QVariantAnimation;

// Named intervals of the live view; tests shorten them.
struct BrowserLiveViewTimings
{
    static inline int frameMs = 1100; // one live-frame request per tick
    static inline int limitMs = 4000; // a frame request gives up after this
};

// The chat bar's small window on the browser agent's browser: the cloud
// browser's live frame, refreshed about once a second, or the screenshots of
// the steps so far, paged and opened full-window.
class BrowserLiveView : public QWidget
{
    Q_OBJECT
public:
    explicit BrowserLiveView(QWidget *parent = nullptr);
    ~BrowserLiveView() override;

    // The run views of the moment; a changed live-frame address restarts the timer.
    void setInputs(const QString &screenshotUrl, const QStringList &screenshots,
                   const std::optional<QString> &liveFrameUrl);
    // Opens a picture full-window (the chat's screenshot view).
    std::function<void(const QString &)> onOpenFull;

    // Only https, or http to this machine; never file: or any other scheme.
    static bool fetchable(const QString &url);

    int selectedIndex() const { return _selectedIndex; }
    bool isLive() const { return _selectedIndex < 0; }
    QString currentUrl() const;
    QString positionText() const;
    QString badgeText() const;
    const QByteArray &liveFrame() const { return _liveFrame; }
    bool fetching() const { return _fetching; }
    bool liveTimerActive() const;
    // The LIVE dot breathes only while it can be seen.
    bool pulsing() const;
    void previous();
    void next();
    void _fetchLiveFrame();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _syncLiveTimer();
    void syncPulse();
    void applyTheme();
    void fitHeader();
    void fitTitle();
    void applyTexts();
    void redraw();
    void updateBadge();
    void loadPicture(const QString &url);

    QString _screenshotUrl;
    QStringList _screenshots;
    std::optional<QString> _liveFrameUrl;
    int _selectedIndex = -1;
    QTimer *_liveTimer = nullptr;
    QByteArray _liveFrame;
    bool _fetching = false;
    QNetworkAccessManager *_net;
    QVariantAnimation *_pulseCtrl;
    QLabel *_badge;
    QLabel *_title;
    QToolButton *_prev;
    QLabel *_position;
    QToolButton *_next;
    QToolButton *_full;
    QLabel *_picture;
    QString _pictureUrl;
    QPixmap _picturePixmap;
    std::optional<bool> _themed;
};
