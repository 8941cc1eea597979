#include "app/quit_guard.h"

#include "app/main_window.h"
#include "platform/quit_signal_watcher.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

#include <qcoro/qcorotask.h>

// One run of the detached path: the pause path and saveAll, started together
// as the root gate starts them, and a limit on how long anyone waits for them.
class SaveRound : public QObject
{
    Q_OBJECT
public:
    SaveRound(ZarvoProvider &provider, int limitMs, QObject *parent)
        : QObject(parent)
    {
        _limit.setSingleShot(true);
        connect(&_limit, &QTimer::timeout, this, [this] { finish(false); });
        _limit.start(limitMs);
        // Each writes the stores at once and then waits for its push.
        QCoro::connect(provider.onAppPaused(), this, [this] { oneDone(); });
        QCoro::connect(provider.saveAll(), this, [this] { oneDone(); });
    }

    bool isDone() const { return _done; }
    bool inTime() const { return _inTime; }

Q_SIGNALS:
    void finished(bool inTime);

private:
    void oneDone()
    {
        if (--_pending == 0)
            finish(true);
    }

    void finish(bool inTime)
    {
        if (_done)
            return;
        _done = true;
        _inTime = inTime;
        _limit.stop();
        Q_EMIT finished(inTime);
    }

    QTimer _limit;
    int _pending = 2;
    bool _done = false;
    bool _inTime = false;
};

QuitGuard::QuitGuard(ZarvoProvider &provider, QObject *parent)
    : QObject(parent)
    , _provider(provider)
{
}

QuitGuard::~QuitGuard() = default;

void QuitGuard::install(MainWindow *window)
{
    if (window)
        connect(window, &MainWindow::closed, this, [this] { quit(QStringLiteral("Window closed")); });
    _signals = new QuitSignalWatcher(this);
    connect(_signals, &QuitSignalWatcher::quitRequested, this,
            [this](int signalNumber) { quit(QStringLiteral("Received ") + QuitSignalWatcher::signalName(signalNumber)); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QuitGuard::onAboutToQuit);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        connect(gui, &QGuiApplication::commitDataRequest, this, &QuitGuard::onCommitData, Qt::DirectConnection);
    }
}

SaveRound *QuitGuard::startRound(const QString &reason)
{
    _provider.holdRemovalsForQuit();
    zlog("Zarvo", QStringLiteral("%1 — saving and pushing before the process ends (waiting at most %2 ms)")
                      .arg(reason)
                      .arg(_pushLimitMs));
    auto *round = new SaveRound(_provider, _pushLimitMs, this);
    const auto report = [](bool inTime) {
        zlog("Zarvo", inTime ? QStringLiteral("Saved and pushed; the process may end")
                             : QStringLiteral("The push did not come back in time; the process may end"));
    };
    if (round->isDone())
        report(round->inTime());
    else
        connect(round, &SaveRound::finished, this, report);
    return round;
}

void QuitGuard::beginQuit(const QString &reason)
{
    _quitting = true;
    _quitRound = startRound(reason);
    const auto report = [this](bool inTime) { Q_EMIT saved(inTime); };
    if (_quitRound->isDone())
        report(_quitRound->inTime());
    else
        connect(_quitRound, &SaveRound::finished, this, report);
}

void QuitGuard::quit(const QString &reason)
{
    if (_quitting)
        return;
    beginQuit(reason);
    // Queued: a quit asked for before the event loop runs still ends it.
    const auto end = [] { QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); }); };
    if (_quitRound->isDone())
        end();
    else
        connect(_quitRound, &SaveRound::finished, this, end);
}

bool QuitGuard::saveAndWait(const QString &reason)
{
    bool inTime = false;
    if (_quitting && _quitRound) {
        inTime = waitFor(_quitRound);
    } else {
        SaveRound *round = startRound(reason);
        inTime = waitFor(round);
        round->deleteLater();
    }
    // The caller may end the process as soon as this returns: the store's
    // writer thread must have put everything on disk by then.
    if (_provider.storage().isAttached())
        _provider.storage().prefs().waitForWrites();
    return inTime;
}

bool QuitGuard::waitFor(SaveRound *round)
{
    // Not a nested QEventLoop: this also runs while the application is
    // leaving its loop, where a new loop may return at once. Processing events
    // works in every state, and the round's own limit wakes this up at the
    // latest.
    while (!round->isDone())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return round->inTime();
}

void QuitGuard::onAboutToQuit()
{
    // The loop ended without quit() (a plain quit from elsewhere, the session
    // manager): run the detached path now and wait for it here.
    if (!_quitting)
        beginQuit(QStringLiteral("Event loop ended"));
    if (_quitRound && !_quitRound->isDone())
        waitFor(_quitRound);
}

void QuitGuard::onCommitData(QSessionManager &)
{
    // The desktop session is ending; the process may be ended right after.
    saveAndWait(QStringLiteral("Desktop session ending"));
}

#include "quit_guard.moc"
