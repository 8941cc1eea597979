#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// The user's own Chrome, restarted so that the hybrid engine can drive it
// for one run. Remote debugging is never on a fixed port: Chrome picks a free
// loopback port (port 0), writes it to "DevToolsActivePort" in its profile,
// and the port goes to that run's engine only; when the run ends Chrome is
// started again without it.
class ChromeSession : public QObject
{
    Q_OBJECT
public:
    // Settings with Linux defaults; tests point them at a fake.
    static inline QStringList chromePaths = {
        QStringLiteral("/opt/google/chrome/chrome"), QStringLiteral("/usr/bin/google-chrome-stable"),
        QStringLiteral("/usr/bin/google-chrome"), QStringLiteral("/usr/bin/chromium")};
    // The profile folder; empty: Chrome's own (~/.config/google-chrome or
    // ~/.config/chromium by the program found).
    static inline QString profileDir;
    static inline int settleMs = 1400;     // after ending Chrome, before starting it again
    static inline int portWaitMs = 15'000; // how long Chrome has to write its port
    static inline int pollMs = 100;

    using QObject::QObject;

    std::optional<QString> _findChromeExe() const;
    QString profileFolder(const QString &exe) const;
    // Where the browser engine keeps the profiles of the browsers it starts
    // itself: "<XDG data home>/Zarvo/browser-profiles/".
    static QString engineProfileRoot();
    // Ends this user's processes of that program, by process id, except the
    // engine's own browsers (profiles under engineProfileRoot), and every
    // Chrome started here that still runs.
    static int endProcessesOf(const QString &exe);
    // The same, answering the ids of the processes it ended.
    static QList<qint64> endProcesses(const QString &exe);
    // Whether the process runs (an exited one not yet reaped does not).
    static bool processAlive(qint64 pid);
    // Ends Chrome and starts it with a loopback debugging port for one run;
    // the port, or none when Chrome is missing or wrote none in time.
    QCoro::Task<std::optional<int>> restartWithDebugPort();
    // Ends Chrome and starts it as the user knows it, without a port.
    QCoro::Task<bool> restartWithoutPort();
    // "ok", "no-chrome" or "error:" and the reason.
    QCoro::Task<QString> openForZarvo();

private:
    // A Chrome started here: its id and its start time, so that an id
    // taken over by another program after that Chrome exited is left alone.
    struct Started
    {
        qint64 pid = 0;
        QByteArray startTime;
    };
    // Shared by every session: the chat's runs and the recorder each have one.
    static inline QList<Started> _started;
    static QByteArray startTimeOf(qint64 pid);

    QCoro::Task<> endAndSettle(const QString &exe);
    bool startDetached(const QString &exe, const QStringList &extra, QString *error, qint64 *pid = nullptr);
};
