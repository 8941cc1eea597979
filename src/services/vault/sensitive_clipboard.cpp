/*
 * Puts a secret on the clipboard and arms a one-shot timer whose timeout runs checkExpiry(), which
 * either waits again or ends the watch. A non-empty _secret is what marks the watch as armed.
 */
#include "services/vault/sensitive_clipboard.h"

#include "utils/clock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <algorithm>

SensitiveClipboard &SensitiveClipboard::instance()
{
    static SensitiveClipboard *clipboard = new SensitiveClipboard(qApp);
    return *clipboard;
}

SensitiveClipboard::SensitiveClipboard(QObject *parent)
    : QObject(parent)
    , _timer(new QTimer(this))
{
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &SensitiveClipboard::checkExpiry);
}

void SensitiveClipboard::copy(const QString &secret)
{
    auto *data = new QMimeData;
    data->setText(secret);
    data->setData(QString::fromLatin1(kHintFormat), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data);
    _secret = secret;
    _deadline = Clock::now().addMSecs(kClearAfterMs);
    // Restarts a running timer, so a second copy gets its own full wait.
    _timer->start(kClearAfterMs);
}

void SensitiveClipboard::checkExpiry()
{
    if (_secret.isEmpty())
        return;
    const qint64 left = Clock::now().msecsTo(_deadline);
    if (left > 0) {
        // With 12 s left it waits 12 s more; if the clock was set back an hour, the cap keeps each
        // wait to 30 s.
        _timer->start(static_cast<int>(std::min<qint64>(left, kClearAfterMs)));
        return;
    }
    QClipboard *board = QGuiApplication::clipboard();
    if (board->text() == _secret)
        board->clear();
    _secret.clear();
    _timer->stop();
}
