#include "services/sync/push_body_device.h"

#include "services/sync/cloud_sync_service.h"
#include "services/sync/push_body_writer.h"
#include "utils/log.h"

#include <QMutex>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

// What one turn of the writer adds before it hands it over: about the
// network stack's own read (32 KB), so the reader rarely waits for a piece.
constexpr qsizetype kPieceBytes = 32 * 1024;

} // namespace

// What the writer on the pool and the reader share. The writer lives here,
// not in the device, so that a turn still writing when the device goes (or
// starts over) ends on its own without touching it.
struct PushBodyDevice::Feed
{
    Feed(std::shared_ptr<const SyncState> s, qint64 n, PushBodyDevice *device)
        : state(std::move(s))
        , writer(*state)
        , length(n)
        , owner(device)
    {
    }

    const std::shared_ptr<const SyncState> state;
    PushBodyWriter writer; // only the one turn writing touches it
    const qint64 length;

    QMutex mutex;
    // Everything below is guarded by mutex.
    PushBodyDevice *owner; // null once the device let go of this feed
    std::deque<QByteArray> ready;
    qsizetype readyBytes = 0;
    qsizetype frontRead = 0; // bytes of ready.front() already read
    qint64 written = 0;
    qint64 delivered = 0;
    bool writing = false;
    bool ended = false;
    bool wrongLength = false;
    bool readerWaits = false;
};

PushBodyDevice::PushBodyDevice(std::shared_ptr<const SyncState> state, qint64 length, QObject *parent)
    : QIODevice(parent)
    , _state(std::move(state))
    , _length(length)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    _feed = std::make_shared<Feed>(_state, _length, this);
    startFeed();
}

PushBodyDevice::~PushBodyDevice()
{
    QMutexLocker lock(&_feed->mutex);
    _feed->owner = nullptr;
}

void PushBodyDevice::startFeed()
{
    {
        QMutexLocker lock(&_feed->mutex);
        if (_feed->writing || _feed->ended)
            return;
        _feed->writing = true;
    }
    QThreadPool::globalInstance()->start([feed = _feed] { writeAhead(feed); });
}

void PushBodyDevice::writeAhead(std::shared_ptr<Feed> feed)
{
    for (;;) {
        QByteArray piece;
        feed->writer.writeTo(piece, kPieceBytes);
        const bool end = feed->writer.atEnd();
        QMutexLocker lock(&feed->mutex);
        if (!feed->owner) {
            feed->writing = false;
            return;
        }
        feed->written += piece.size();
        if (!piece.isEmpty()) {
            feed->readyBytes += piece.size();
            feed->ready.push_back(std::move(piece));
        }
        feed->ended = end;
        if (feed->written > feed->length || (end && feed->written != feed->length))
            feed->wrongLength = true;
        const bool stop = end || feed->wrongLength || feed->readyBytes >= kAheadBytes;
        if (stop)
            feed->writing = false;
        if (std::exchange(feed->readerWaits, false) || feed->wrongLength) {
            // Posted while the device still holds the lock's other side: it
            // cannot be gone before the call is queued, and a queued call
            // dies with it.
            QMetaObject::invokeMethod(feed->owner, &PushBodyDevice::onWritten, Qt::QueuedConnection);
        }
        if (stop)
            return;
    }
}

void PushBodyDevice::onWritten()
{
    bool wrong = false;
    {
        QMutexLocker lock(&_feed->mutex);
        wrong = _feed->wrongLength;
    }
    if (wrong && !std::exchange(_failedSignalled, true)) {
        zlog("CloudSync", QStringLiteral("The push body did not come out at the ") + QString::number(_length)
                              + QStringLiteral(" bytes counted; it is not sent"));
        setErrorString(QStringLiteral("the push body changed length while it was written"));
        Q_EMIT failed();
        return;
    }
    Q_EMIT readyRead();
}

qint64 PushBodyDevice::readData(char *data, qint64 maxSize)
{
    Feed &feed = *_feed;
    QMutexLocker lock(&feed.mutex);
    if (feed.wrongLength) {
        lock.unlock();
        QMetaObject::invokeMethod(this, &PushBodyDevice::onWritten, Qt::QueuedConnection);
        return -1;
    }
    // The last byte waits until the writer has ended at the length counted,
    // so a body of another length never leaves whole.
    qint64 allowed = feed.ended ? feed.readyBytes : std::min<qint64>(feed.readyBytes, feed.length - 1 - feed.delivered);
    allowed = std::clamp<qint64>(allowed, 0, maxSize);
    qint64 copied = 0;
    while (copied < allowed) {
        const QByteArray &front = feed.ready.front();
        const qint64 n = std::min<qint64>(allowed - copied, front.size() - feed.frontRead);
        std::memcpy(data + copied, front.constData() + feed.frontRead, size_t(n));
        copied += n;
        feed.frontRead += n;
        if (feed.frontRead == front.size()) {
            feed.ready.pop_front();
            feed.frontRead = 0;
        }
    }
    feed.readyBytes -= copied;
    feed.delivered += copied;
    if (copied == 0 && feed.ended && feed.readyBytes == 0)
        return -1;
    if (copied == 0)
        feed.readerWaits = true;
    const bool more = !feed.writing && !feed.ended && feed.readyBytes < kAheadBytes / 2;
    lock.unlock();
    if (more)
        startFeed();
    return copied;
}

qint64 PushBodyDevice::writeData(const char *, qint64)
{
    return -1;
}

qint64 PushBodyDevice::bytesAvailable() const
{
    QMutexLocker lock(&_feed->mutex);
    const qint64 held = _feed->ended ? _feed->readyBytes
                                     : std::min<qint64>(_feed->readyBytes, _feed->length - 1 - _feed->delivered);
    return std::max<qint64>(held, 0) + QIODevice::bytesAvailable();
}

bool PushBodyDevice::reset()
{
    {
        QMutexLocker lock(&_feed->mutex);
        _feed->owner = nullptr;
    }
    _feed = std::make_shared<Feed>(_state, _length, this);
    _failedSignalled = false;
    startFeed();
    return true;
}
