#pragma once

#include "services/core/preference_database.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// The preference store's writer thread. The UI thread hands it the changed
// values (a swap under a lock, never a wait on the disk); the thread writes
// each batch in one transaction. Changes handed over while a batch is being
// written are merged and go in the next one. A failed batch is kept and
// written with the next one, newer values winning.
class PreferenceWriter
{
public:
    // report runs on the writer thread after every batch.
    using Report = std::function<void(bool ok, const QString &error)>;
    // Runs on the writer thread when the file at the path was found replaced,
    // removed or no longer a database at a write: it was moved aside (aside
    // is where; empty when nothing stood there) and a new store begun with
    // the batch at hand. The owner writes everything it holds again.
    using Renewed = std::function<void(const QString &aside)>;

    PreferenceWriter(QString databasePath, Report report, Renewed renewed = {});
    // Writes what was handed over, then ends the thread.
    ~PreferenceWriter();

    void submit(const PreferenceChanges &changes);
    // Blocks until everything handed over so far has been tried. True when
    // the last attempt succeeded.
    bool waitIdle(QString *error = nullptr);

private:
    void run();

    QString _path;
    Report _report;
    Renewed _renewed;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    PreferenceChanges _pending;
    quint64 _submitted = 0;
    quint64 _done = 0;
    bool _stopping = false;
    bool _lastOk = true;
    QString _lastError;
    std::unique_ptr<QThread> _thread;
};
