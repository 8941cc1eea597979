#pragma once

#include <QIODevice>

#include <memory>

struct SyncState;

// A push's body as the network stack reads it, written on the shared thread
// pool a few hundred kilobytes ahead of the reader: the body of 20,000 tasks
// (10 MB) held whole on top of everything else set the app's highest memory
// at every push. The network stack must send the length first, so it is
// counted beforehand; a body that comes out at another length is refused
// before its last byte leaves (failed() and a read error), never sent cut
// or overlong. reset() starts the body over, for the network stack's own
// resend after a dropped connection.
class PushBodyDevice : public QIODevice
{
    Q_OBJECT
public:
    PushBodyDevice(std::shared_ptr<const SyncState> state, qint64 length, QObject *parent = nullptr);
    ~PushBodyDevice() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool reset() override;
    qint64 length() const { return _length; }

    // How far ahead of the reader the body is written.
    static constexpr qsizetype kAheadBytes = 256 * 1024;

Q_SIGNALS:
    void failed();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    struct Feed;
    static void writeAhead(std::shared_ptr<Feed> feed);
    void startFeed();
    void onWritten();

    std::shared_ptr<const SyncState> _state;
    qint64 _length = 0;
    std::shared_ptr<Feed> _feed;
    bool _failedSignalled = false;
};
