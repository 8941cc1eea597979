#include "services/core/preference_writer.h"

#include <QThread>

PreferenceWriter::PreferenceWriter(QString databasePath, Report report)
    : _path(std::move(databasePath))
    , _report(std::move(report))
{
    _thread.reset(QThread::create([this] { run(); }));
    _thread->setObjectName(QStringLiteral("PreferenceWriter"));
    _thread->start();
}

PreferenceWriter::~PreferenceWriter()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread->wait();
}

void PreferenceWriter::submit(const PreferenceChanges &changes)
{
    if (changes.isEmpty())
        return;
    {
        std::lock_guard lock(_mutex);
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            _pending.insert(it.key(), it.value());
        ++_submitted;
    }
    _wake.notify_one();
}

bool PreferenceWriter::waitIdle(QString *error)
{
    std::unique_lock lock(_mutex);
    _idle.wait(lock, [this] { return _done == _submitted; });
    if (error)
        *error = _lastError;
    return _lastOk;
}

void PreferenceWriter::run()
{
    // The connection belongs to this thread: made, used and closed here.
    PreferenceDatabase db(_path);
    PreferenceChanges failed;
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return !_pending.isEmpty() || _stopping; });
        if (_pending.isEmpty() && failed.isEmpty())
            break; // stopping with nothing left
        const bool last = _stopping;
        PreferenceChanges batch = std::move(failed);
        failed.clear();
        for (auto it = _pending.cbegin(); it != _pending.cend(); ++it)
            batch.insert(it.key(), it.value());
        _pending.clear();
        const quint64 upTo = _submitted;
        lock.unlock();

        bool ok = db.isOpen() || db.open();
        ok = ok && db.write(batch);
        const QString error = ok ? QString() : db.errorString();
        if (!ok)
            failed = std::move(batch);
        if (_report)
            _report(ok, error);

        lock.lock();
        _lastOk = ok;
        _lastError = error;
        _done = upTo;
        _idle.notify_all();
        if (last && _pending.isEmpty())
            break; // one last try on the way out; a store that cannot be written keeps failing
    }
    _done = _submitted;
    _idle.notify_all();
}
