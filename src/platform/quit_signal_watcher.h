#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal on the thread that owns the
// watcher. The C handler only writes the signal number to a socket pair (the
// one thing that is safe there); a QSocketNotifier on the other end emits
// quitRequested from the event loop. One watcher per process.
class QuitSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignalWatcher(QObject *parent = nullptr);
    // Puts the previous handlers back.
    ~QuitSignalWatcher() override;

    // False when the socket pair or the handlers could not be set up.
    bool isWatching() const { return _notifier != nullptr; }

    static QString signalName(int signalNumber);
    // Whether SIGTERM or SIGINT arrived while a watcher was set: true from the
    // moment the signal arrived, before the event loop gives quitRequested
    // its turn (a busy loop may first run timers that were due).
    static bool quitSignalled();

Q_SIGNALS:
    void quitRequested(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *_notifier = nullptr;
};
