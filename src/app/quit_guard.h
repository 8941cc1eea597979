#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class MainWindow;
class QSessionManager;
class QuitSignalWatcher;
class SaveRound;
class ZarvoProvider;

// The longest the process waits, on its way out, for the pushes of the
// detached path to come back.
inline constexpr int kQuitPushLimitMs = 2'000;

// Every way out of the process runs through here: the window closing,
// SIGTERM or SIGINT, the desktop session ending, or the event loop ending for
// any other reason. Each runs the detached path (the pause path, then at once
// saveAll; both write the local stores before their first wait) and gives
// their pushes a bounded time to reach the back-end before the process ends.
class QuitGuard : public QObject
{
    Q_OBJECT
public:
    explicit QuitGuard(ZarvoProvider &provider, QObject *parent = nullptr);
    ~QuitGuard() override;

    // Takes over the ways out: the window's close, SIGTERM and SIGINT, the
    // session's end and the end of the event loop. From then on the
    // application quits through quit(), not when its last window closes.
    void install(MainWindow *window);

    // Starts the detached path once; the event loop ends when its pushes have
    // come back or the limit has passed, whichever is first.
    void quit(const QString &reason);
    // Runs the detached path and waits for it here, bounded: whoever asked
    // (the session manager) may end the process as soon as this returns.
    // True when the pushes came back within the limit.
    bool saveAndWait(const QString &reason);
    bool isQuitting() const { return _quitting; }

    int pushLimitMs() const { return _pushLimitMs; }
    void setPushLimitMs(int ms) { _pushLimitMs = ms; }

Q_SIGNALS:
    // The detached path of a quit is done; inTime is false when the limit
    // came first.
    void saved(bool inTime);

private:
    SaveRound *startRound(const QString &reason);
    void beginQuit(const QString &reason);
    // Turns the event loop until the round is done (bounded by its limit).
    bool waitFor(SaveRound *round);
    void onAboutToQuit();
    void onCommitData(QSessionManager &manager);

    ZarvoProvider &_provider;
    QuitSignalWatcher *_signals = nullptr;
    QPointer<SaveRound> _quitRound;
    bool _quitting = false;
    int _pushLimitMs = kQuitPushLimitMs;
};
