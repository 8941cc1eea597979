#include "services/core/preference_writer.h"

#include "utils/clock.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

PreferenceWriter::PreferenceWriter(QString databasePath, Report report, Renewed renewed)
    : _path(std::move(databasePath))
    , _report(std::move(report))
    , _renewed(std::move(renewed))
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
    auto db = std::make_unique<PreferenceDatabase>(_path);
    // Another file at the path (moved over it, or the file removed), or the
    // file written over with something else, is found at the next write:
    // it is kept aside, never written over, and a new store begins. The
    // values are all in memory; the owner writes them again.
    const auto renew = [&] {
        db.reset();
        QString aside;
        if (QFileInfo::exists(_path)) {
            aside = PreferenceDatabase::setAside(_path, Clock::nowMs());
        } else {
            // The log of the file that went would be read as the new one's.
            for (const char *suffix : {"-wal", "-shm"})
                QFile::remove(_path + QLatin1String(suffix));
        }
        zlog("Prefs", QStringLiteral("The store was replaced or damaged while running; ")
                          + (aside.isEmpty() ? QStringLiteral("it was gone") : QStringLiteral("kept as ") + aside)
                          + QStringLiteral(", a new one is written"));
        db = std::make_unique<PreferenceDatabase>(_path);
        if (_renewed)
            _renewed(aside);
    };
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

        bool ok = db->isOpen() || db->open();
        if (ok && !db->isStillTheOpenedFile()) {
            renew();
            ok = db->open();
        }
        ok = ok && db->write(batch);
        if (!ok && PreferenceDatabase::looksCorrupt(db->errorString())) {
            renew();
            ok = db->open() && db->write(batch);
        }
        const QString error = ok ? QString() : db->errorString();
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
