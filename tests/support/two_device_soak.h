#pragma once

// Two desktops signed in to one account against the stand-in, edited at
// random (lines added, changed and removed, pages renamed, added and removed,
// pulls at random moments, the editor's focus moving) while the stand-in
// fails requests at random (401, 5xx, delays, dropped connections, answers
// lost after the work was done). Every edit is recorded; after a quiet period
// both desktops and the server must hold the same pages, nothing that no later
// edit replaced may be gone, and no line a desktop removed may stand again.
// The CI test runs it short; bench/bench_sync_soak runs it long.

#include <QString>
#include <QStringList>

class DevServerFixture;

struct SoakOptions
{
    quint32 seed = 1;
    int rounds = 300;
    int maxPauseMs = 12;      // events run for up to this long between two steps
    bool faults = true;
    int faultPercent = 6;     // share of steps that arm a fault
    // Short timings: the real ones (0.7 s, 12 s, 30 s) scaled down.
    int debounceMs = 25;
    int guardWindowMs = 200;
    int pullIntervalMs = 150;
    int requestTimeoutMs = 3000;
    int quietRounds = 30;     // pull rounds allowed to settle at the end
    // How far the second desktop's clock runs ahead of the first one's
    // (behind when negative); each desktop's edits are stamped by its own.
    qint64 clockSkewMs = 0;
};

struct SoakReport
{
    int rounds = 0;
    int edits = 0;
    int faultsArmed = 0;
    int lostPages = 0;
    int lostLines = 0;
    int lostRenames = 0;
    int doubledLines = 0;
    int broughtBackLines = 0; // lines a device removed that stand again at the end
    bool converged = false;   // both desktops and the server hold the same pages
    QStringList problems;     // what was lost or differs, one line each

    bool ok() const
    {
        return converged && lostPages == 0 && lostLines == 0 && lostRenames == 0 && broughtBackLines == 0;
    }
    QString summary() const;
};

// Runs the soak in the calling thread's event loop; stores go under storeDir.
SoakReport runTwoDeviceSoak(DevServerFixture &server, const QString &storeDir, const SoakOptions &options);
