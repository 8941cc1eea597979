/*
 * Keeps a running profile of what the user does as one JSON object in memory and derives a
 * playbook text from it. The record calls end in _recordMany, which appends to the recent events,
 * raises the counters, restarts the timer for the profile write and, outside a batch, lets
 * _maybeRedistill decide whether to render the playbook again. Both files are written on a single
 * background thread, while the results are collected in order on the engine's side. init() has to
 * run first: until it has filled _profile, the record calls change nothing.
 */
#include "services/learning/learning_engine_service.h"

#include "models/model_json.h"
#include "models/task_item.h"
#include "services/learning/learning_playbook.h"
#include "services/ai/model_text.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "models/text_space.h"
#include "utils/log.h"
#include "utils/text_cut.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QFutureWatcher>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

const char kTag[] = "LearningEngine";
const char kProfileName[] = "zarvo_profile.json";
const char kPlaybookName[] = "zarvo_playbook.md";
// Stamped into a new profile and, by _migrateProfileIfNeeded, over whatever version a loaded one
// carries.
const char kAppVersion[] = "4.0.2";

// Keys written in this order wherever they appear; other keys follow in
// code-point order (the order the JSON object keeps them in memory).
const char *const kKeyOrder[] = {
    "schemaVersion", "appVersion", "createdAt", "updatedAt", "totals", "patterns", "categories", "connectors",
    "keywordWeights", "actionWeights", "session", "rewards", "recentEvents",
    // totals
    "todosCreated", "todosCompleted", "todosDeleted", "chatMessages", "voiceTurns", "agentRuns", "browserAgentRuns",
    "localAgentRuns", "calendarSaves", "morningBriefings",
    // patterns, session, rewards
    "hourly", "weekday", "completionByPriority", "totalActiveMinutes", "totalSessions", "longestStreakMinutes",
    "completedOnTime", "completedLate", "deletedWithoutComplete",
    // connector entries and events
    "uses", "lastUsed", "lastDetail", "ts", "type", "data", "reward", "text", "priority", "category", "deadline",
    "onTime", "action", "succeeded", "detail", "task", "connector", "wake"};

// Objects whose keys are the user's own words and names: written as held.
const char *const kUserMaps[] = {"categories", "connectors", "keywordWeights", "actionWeights", "completionByPriority"};

// The counters a new profile starts at zero. totalEventCount adds up whatever stands under
// "totals", so a key added here counts as events there too.
const char *const kTotalsKeys[] = {"todosCreated", "todosCompleted", "todosDeleted", "chatMessages", "voiceTurns",
                                   "agentRuns", "browserAgentRuns", "localAgentRuns", "calendarSaves",
                                   "morningBriefings"};

// Compared with words that are already lower-cased, so an entry with a capital letter would not
// match anything.
const char *const kStopWords[] = {
    "그리고", "하지만", "그래서", "그러나", "아니", "맞아", "응", "네", "예", "저는", "나는", "우리",
    "제가", "내가", "너는", "당신", "그것", "이것", "있어", "없어", "있다", "없다", "하다", "되다",
    "같다", "좋다", "아니다", "오늘", "내일", "어제", "지금", "바로", "진짜", "정말", "the", "and",
    "but", "so", "a", "an", "is", "are", "was", "were", "i", "me", "my", "mine",
    "you", "your", "we", "us", "our", "this", "that", "these", "those", "it", "its", "be",
    "do", "does", "in", "on", "at", "to", "for", "of", "as", "by", "with", "about"};

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString nowText()
{
    return ModelJson::writeDateTime(Clock::now());
}

QJsonArray zeros(int n)
{
    QJsonArray list;
    for (int i = 0; i < n; ++i)
        list.append(0);
    return list;
}

// Splits a message into words at runs of white space, punctuation and curly quotes. Hyphens and
// the straight apostrophe are not in the set: "don't" typed with a straight one stays whole, while
// with the curly one it falls into "don" and "t".
const QRegularExpression &keywordSeparators()
{
    static const QRegularExpression re(
        QStringLiteral("[\\s\\x{FEFF},.?!:;()\\[\\]\"\\x{2018}\\x{2019}\\x{201C}\\x{201D}]+"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Built from UTF-8 once, at the first call, and shared by later ones.
const QSet<QString> &stopWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *w : kStopWords)
            set.insert(QString::fromUtf8(w));
        return set;
    }();
    return words;
}

// The place of a key in kKeyOrder, or the length of that list for a key it does not hold, which
// puts such keys after the listed ones.
int keyRank(const QString &key)
{
    for (int i = 0; i < int(std::size(kKeyOrder)); ++i) {
        if (key == QLatin1String(kKeyOrder[i]))
            return i;
    }
    return int(std::size(kKeyOrder));
}

bool isUserMap(const QString &key)
{
    return std::any_of(std::begin(kUserMaps), std::end(kUserMaps), [&](const char *k) { return key == QLatin1String(k); });
}

// QJsonDocument takes an array or an object but not a bare value, so the value is wrapped in an
// array and the two brackets are cut off again: the string a becomes ["a"] and then "a". Escaping
// and number format are thus Qt's own.
QByteArray scalarText(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// Appends the value to out, indented by two spaces per level. The opening bracket gets no indent,
// because the caller has already written the key or the padding before it. userMap holds for this
// object alone; for each child it is decided again from the child's key.
void encodeValue(QByteArray &out, const QJsonValue &value, int depth, bool userMap)
{
    const QByteArray pad(2 * (depth + 1), ' ');
    const QByteArray closePad(2 * depth, ' ');
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += "{}";
            return;
        }
        QStringList keys = object.keys();
        // The sort has to be stable: unlisted keys share one rank and keep the code-point order in
        // which keys() returns them.
        if (!userMap)
            std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return keyRank(a) < keyRank(b); });
        out += "{\n";
        for (qsizetype i = 0; i < keys.size(); ++i) {
            out += pad + scalarText(QJsonValue(keys[i])) + ": ";
            // An entry inside a user map is an ordinary object again: under "connectors" the names
            // stay as held, but the fields of "browser" come out as uses, lastUsed, lastDetail.
            encodeValue(out, object.value(keys[i]), depth + 1, isUserMap(keys[i]));
            out += i + 1 < keys.size() ? ",\n" : "\n";
        }
        out += closePad + '}';
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (qsizetype i = 0; i < array.size(); ++i) {
            out += pad;
            // Objects in a list are put in key order too, so a recent event reads ts, type, data,
            // reward.
            encodeValue(out, array.at(i), depth + 1, false);
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        out += closePad + ']';
    } else {
        out += scalarText(value);
    }
}

} // namespace

// _lastRedistill starts at the epoch, so the time since the last render is huge at first and the
// first recorded event normally renders the playbook again.
LearningEngineService::LearningEngineService(QObject *parent)
    : QObject(parent)
    , _writer(std::make_unique<QThreadPool>())
    , _lastRedistill(QDateTime::fromMSecsSinceEpoch(0))
{
    // One thread: the writes land in the order they were asked for.
    _writer->setMaxThreadCount(1);
    _flushTimer = new QTimer(this);
    _flushTimer->setSingleShot(true);
    connect(_flushTimer, &QTimer::timeout, this, [this] { _writeProfile(); });
}

// A running timer means the profile has changes that are not queued yet, so they are queued here.
// Waiting for the whole queue then gets every write finished, and its error logged, before the
// members go away.
LearningEngineService::~LearningEngineService()
{
    if (_flushTimer->isActive()) {
        _flushTimer->stop();
        _writeProfile();
    }
    _reapWrites(true);
}

// True from the first unsaved change until the write has been reaped. A write that is already on
// disk still counts until _reapWrites takes it off the list, which needs the event loop or a
// waiting call.
bool LearningEngineService::flushPending() const
{
    return _flushTimer->isActive() || !_writes.empty();
}

// A complete profile with each counter at zero. The two lists get their full length here, 24 hours
// and 7 weekdays.
QJsonObject LearningEngineService::_emptyProfile(const QDateTime &now)
{
    QJsonObject totals;
    for (const char *key : kTotalsKeys)
        totals.insert(QLatin1String(key), 0);
    const QString at = ModelJson::writeDateTime(now);
    return QJsonObject{
        {QStringLiteral("schemaVersion"), QStringLiteral("v1.0.0")},
        {QStringLiteral("appVersion"), QLatin1String(kAppVersion)},
        {QStringLiteral("createdAt"), at},
        {QStringLiteral("updatedAt"), at},
        {QStringLiteral("totals"), totals},
        {QStringLiteral("patterns"), QJsonObject{{QStringLiteral("hourly"), zeros(24)},
                                                 {QStringLiteral("weekday"), zeros(7)},
                                                 {QStringLiteral("completionByPriority"), QJsonObject{}}}},
        {QStringLiteral("categories"), QJsonObject{}},
        {QStringLiteral("connectors"), QJsonObject{}},
        {QStringLiteral("keywordWeights"), QJsonObject{}},
        {QStringLiteral("actionWeights"), QJsonObject{}},
        {QStringLiteral("session"), QJsonObject{{QStringLiteral("totalActiveMinutes"), 0},
                                                {QStringLiteral("totalSessions"), 0},
                                                {QStringLiteral("longestStreakMinutes"), 0}}},
        {QStringLiteral("rewards"), QJsonObject{{QStringLiteral("completedOnTime"), 0},
                                                {QStringLiteral("completedLate"), 0},
                                                {QStringLiteral("deletedWithoutComplete"), 0}}},
        {QStringLiteral("recentEvents"), QJsonArray{}},
    };
}

// Uses nothing but its argument and constants, which lets the writer thread call it while the
// engine goes on changing its own profile. The text ends without a newline.
QByteArray LearningEngineService::encodeProfile(const QJsonObject &profile)
{
    QByteArray out;
    encodeValue(out, profile, 0, false);
    return out;
}

// Does its work once; later calls return at once. If the folder cannot be made, the engine still
// starts, with an empty profile held in memory, and counts as initialized, so the attempt is not
// repeated.
void LearningEngineService::init()
{
    if (_initialized)
        return;
    try {
        // The profile describes the user's habits: the folder is private.
        const QString dir = AppPaths::zarvoDocumentsDir() + QStringLiteral("/learning");
        // Thrown before the two file paths are set. They stay empty, and that is what makes
        // _writeProfile and _writePlaybook skip the disk afterwards.
        if (!AppPaths::ensurePrivateDir(dir))
            throw std::runtime_error("cannot create the folder " + dir.toStdString());
        _dir = dir;
        _profileFile = dir + QLatin1Char('/') + QLatin1String(kProfileName);
        _playbookFile = dir + QLatin1Char('/') + QLatin1String(kPlaybookName);

        _loadProfileFile();
        // The loader leaves _profile unset when there is no file or it cannot be used.
        if (!_profile)
            _profile = _emptyProfile(Clock::now());
        // Runs before the playbook is rendered, so the renderer finds the sections that an older
        // file may lack.
        _migrateProfileIfNeeded();

        bool loaded = false;
        // An existing playbook is taken as it stands, even if the profile has moved on; it is
        // replaced at the next redistill.
        if (QFileInfo::exists(_playbookFile)) {
            QFile file(_playbookFile);
            if (file.open(QIODevice::ReadOnly)) {
                _playbook = QString::fromUtf8(file.readAll());
                loaded = true;
            }
        }
        if (!loaded) {
            _playbook = _renderPlaybook(*_profile);
            _writePlaybook();
        }

        // The session counts from here, so a blur that comes without an earlier focus still has a
        // start to measure from.
        _sessionStart = Clock::now();
        _initialized = true;
        zlog(kTag, QStringLiteral("ready — events=") + QString::number(totalEventCount()) + QStringLiteral(", dir=") + _dir);
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("init failed: ") + QString::fromUtf8(e.what()));
        _profile = _emptyProfile(Clock::now());
        _playbook = _renderPlaybook(*_profile);
        _initialized = true;
    }
}

// Fills _profile only from a file that parses to an object. In the other cases _profile stays
// unset for init() to fill, and an existing file is set aside first, because the next profile
// write would replace it.
void LearningEngineService::_loadProfileFile()
{
    if (!QFileInfo::exists(_profileFile))
        return;
    QFile file(_profileFile);
    if (!file.open(QIODevice::ReadOnly)) {
        zlog(kTag, QStringLiteral("profile parse failed: ") + file.errorString() + QStringLiteral(" — resetting"));
        _setAside(QStringLiteral("unreadable"));
        return;
    }
    const QByteArray raw = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError) {
        zlog(kTag, QStringLiteral("profile parse failed: ") + error.errorString() + QStringLiteral(" — resetting"));
        _setAside(QStringLiteral("broken JSON"));
        return;
    }
    if (!doc.isObject()) {
        // Valid JSON of another shape starts a new profile without a
        // complaint; the old file is still kept.
        _setAside(QString());
        return;
    }
    _profile = doc.object();
}

// Keeps the old profile under a name that ends in the current milliseconds. A readable file is
// copied and stays in place until the next write replaces it; an unreadable one is renamed. An
// empty why means the success is not logged, but a failure is logged either way.
void LearningEngineService::_setAside(const QString &why)
{
    const QString aside = _profileFile + QStringLiteral(".corrupt-") + QString::number(Clock::nowMs());
    bool kept = false;
    QFile in(_profileFile);
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArray raw = in.readAll();
        QFile out(aside);
        // NewOnly refuses a name that exists, so an earlier kept profile is not overwritten by two
        // calls in the same millisecond.
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Set before the content goes in, so the user's data is not written while the file
            // still has the default permissions.
            out.setPermissions(kOwnerOnly);
            kept = out.write(raw) == raw.size();
            out.close();
        }
    } else {
        // What cannot be read cannot be copied: move it out of the way instead.
        kept = QFile::rename(_profileFile, aside);
        if (kept)
            QFile::setPermissions(aside, kOwnerOnly);
    }
    if (!why.isEmpty() && kept)
        zlog(kTag, QStringLiteral("The ") + why + QStringLiteral(" profile was kept as ") + aside);
    else if (!kept)
        zlog(kTag, QStringLiteral("The old profile could not be kept beside as ") + aside);
}

// Adds what an older profile lacks and leaves present values alone, apart from appVersion. It
// needs _profile to be set. A missing "totals" is not added, since readers take it as an empty
// object and the first counted event creates it.
void LearningEngineService::_migrateProfileIfNeeded()
{
    QJsonObject &p = *_profile;
    p.insert(QStringLiteral("appVersion"), QLatin1String(kAppVersion));
    for (const char *key : {"actionWeights", "keywordWeights", "connectors", "categories", "rewards", "session"}) {
        if (!p.contains(QLatin1String(key)))
            p.insert(QLatin1String(key), QJsonObject{});
    }
    if (!p.contains(QStringLiteral("recentEvents")))
        p.insert(QStringLiteral("recentEvents"), QJsonArray{});
    // toObject() gives an empty object when "patterns" is missing or of another type, so in both
    // cases a full set of patterns is built and stored below.
    QJsonObject patterns = p.value(QStringLiteral("patterns")).toObject();
    if (!patterns.contains(QStringLiteral("hourly")))
        patterns.insert(QStringLiteral("hourly"), zeros(24));
    if (!patterns.contains(QStringLiteral("weekday")))
        patterns.insert(QStringLiteral("weekday"), zeros(7));
    if (!patterns.contains(QStringLiteral("completionByPriority")))
        patterns.insert(QStringLiteral("completionByPriority"), QJsonObject{});
    p.insert(QStringLiteral("patterns"), patterns);
}

// Adds up the whole numbers under "totals" and skips the rest: 12, 3.5 and "7" give 12. Events
// recorded without a totals key, such as focus, blur and connector use, are not in this sum.
int LearningEngineService::totalEventCount() const
{
    if (!_profile)
        return 0;
    qint64 sum = 0;
    const QJsonObject totals = _profile->value(QStringLiteral("totals")).toObject();
    for (auto it = totals.begin(); it != totals.end(); ++it) {
        const QJsonValue v = it.value();
        if (v.isDouble() && std::isfinite(v.toDouble()) && v.toDouble() == std::trunc(v.toDouble()))
            sum += qint64(v.toDouble());
    }
    return int(sum);
}

// One event is a batch of one, so single and batched events share the same bookkeeping.
void LearningEngineService::_record(const QString &type, const QJsonObject &data, double reward, const char *totalsKey)
{
    _recordMany(type, {data}, 1, reward, totalsKey);
}

// latest holds the data of the newest events, oldest first, and count says how many events the
// batch stands for; count may be far larger than the list. Each stored event gets the same time
// and reward. A null totalsKey leaves the totals alone, but the hour, the weekday and the pending
// count still move.
void LearningEngineService::_recordMany(const QString &type, const QList<QJsonObject> &latest, qint64 count,
                                        double reward, const char *totalsKey)
{
    if (!_profile || count <= 0)
        return;
    QJsonObject &p = *_profile;
    const QDateTime now = Clock::now();
    const QString at = ModelJson::writeDateTime(now);

    // Only the newest events are kept, so a batch of thousands costs what
    // its last few do; the counters take the whole count at once.
    QJsonArray events = p.value(QStringLiteral("recentEvents")).toArray();
    for (const QJsonObject &data : latest.mid(std::max<qsizetype>(0, latest.size() - kMaxRecentEvents)))
        events.append(QJsonObject{{QStringLiteral("ts"), at},
                                  {QStringLiteral("type"), type},
                                  {QStringLiteral("data"), data},
                                  {QStringLiteral("reward"), reward}});
    // Oldest first, so what remains is the tail of the old list followed by the new events.
    while (events.size() > kMaxRecentEvents)
        events.removeFirst();
    p.insert(QStringLiteral("recentEvents"), events);
    p.insert(QStringLiteral("updatedAt"), at);

    // Nested JSON objects are handed out as copies, so each section is read, changed and inserted
    // back; without the insert the change would be lost.
    if (totalsKey) {
        QJsonObject totals = p.value(QStringLiteral("totals")).toObject();
        totals.insert(QLatin1String(totalsKey), counterValue(totals.value(QLatin1String(totalsKey))) + count);
        p.insert(QStringLiteral("totals"), totals);
    }

    // A list shorter than its slotCount (a hand-edited file) is padded rather
    // than left to fail every later event.
    QJsonObject patterns = p.value(QStringLiteral("patterns")).toObject();
    const auto bump = [&](const QString &which, int slotCount, int index) {
        QJsonArray list = patterns.value(which).toArray();
        while (list.size() < slotCount)
            list.append(0);
        // Qt reports hour -1 for an invalid time and weekday 0 for an invalid date, which becomes
        // -1 below; both land in the first slot instead of outside the list.
        index = std::clamp(index, 0, slotCount - 1);
        list[index] = counterValue(list.at(index)) + count;
        patterns.insert(which, list);
    };
    bump(QStringLiteral("hourly"), 24, now.time().hour());
    // Qt numbers the days from 1 for Monday to 7 for Sunday, so Monday goes to slot 0 and Sunday
    // to slot 6.
    bump(QStringLiteral("weekday"), 7, now.date().dayOfWeek() - 1);
    p.insert(QStringLiteral("patterns"), patterns);

    // Adds no more than the room left below the int maximum, so the pending count stops there
    // instead of overflowing.
    _pendingEvents += int(std::min<qint64>(count, std::numeric_limits<int>::max() - _pendingEvents));
    _scheduleFlush();
    // In a batch the caller still has the categories to add and redistills itself afterwards.
    if (!_batching)
        _maybeRedistill();
}

// Starting a running timer restarts it, so a burst of events ends in one write, flushMs after the
// last of them. The timer fires from the event loop, so changes a record method makes after its
// _record call are still in that write.
void LearningEngineService::_scheduleFlush()
{
    _flushTimer->start(_timings.flushMs);
}

namespace {

// The error text, or empty once the file holds the bytes. Written beside
// and renamed over: the file always holds one whole write.
QString writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Applied to the temporary file before it gets any bytes; the rename then brings these
    // permissions along.
    file.setPermissions(kOwnerOnly);
    // After a short write commit() is not reached, and the temporary file is dropped while the old
    // one stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return {};
}

} // namespace

// Puts one write at the end of the queue and returns at once. bytes is called on the writer
// thread, so it must own what it reads and not touch the engine. The outcome comes back as text,
// empty for success.
void LearningEngineService::_queueWrite(const QString &path, std::function<QByteArray()> bytes, const char *what)
{
    // QPromise cannot be copied, so the task holds it through a shared pointer and can itself be
    // copied.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> error = promise->future();
    promise->start();
    // The task takes its own copy of _fileWrite, which replaces writeWhole when it is set, so it
    // does not read a member from another thread.
    _writer->start([promise, path, bytes = std::move(bytes), write = _fileWrite] {
        promise->addResult(write ? write(path, bytes()) : writeWhole(path, bytes()));
        promise->finish();
    });
    // The watcher brings the end of the write back to the engine's event loop. It is connected
    // before it gets its future, so that a write that is already finished is reported too. The
    // signal comes through the event loop, so the entry pushed below is in the list by then.
    auto *watch = new QFutureWatcher<QString>(this);
    connect(watch, &QFutureWatcher<QString>::finished, this, [this, watch] {
        watch->deleteLater();
        _reapWrites(false);
    });
    watch->setFuture(error);
    _writes.push_back(Write{std::move(error), what});
}

// Takes finished writes off the front and logs their errors. With wait it blocks until the list is
// empty; without it, it stops at the first unfinished write, behind which nothing can be finished,
// since one thread works in order. A late watcher whose write was already reaped finds nothing to
// do, which is harmless.
void LearningEngineService::_reapWrites(bool wait)
{
    while (!_writes.empty()) {
        Write &front = _writes.front();
        if (wait)
            front.error.waitForFinished();
        else if (!front.error.isFinished())
            return;
        const QString error = front.error.result();
        if (!error.isEmpty())
            zlog(kTag, QLatin1String(front.what) + QStringLiteral(" write failed: ") + error);
        _writes.pop_front();
    }
}

// Does nothing when there is no file path, as after a failed init().
void LearningEngineService::_writeProfile()
{
    if (_profileFile.isEmpty() || !_profile)
        return;
    // Encoded on the writer thread from a shared copy: the engine's own
    // profile detaches from it at its next change.
    _queueWrite(_profileFile, [profile = *_profile] { return encodeProfile(profile); }, "profile");
}

void LearningEngineService::_writePlaybook()
{
    if (_playbookFile.isEmpty())
        return;
    _queueWrite(_playbookFile, [playbook = _playbook] { return playbook.toUtf8(); }, "playbook");
}

// Writes both files whether or not they changed, and blocks until these and all earlier writes are
// done. The timer is stopped first, so the same profile is not written a second time.
void LearningEngineService::flushNow()
{
    _flushTimer->stop();
    _writeProfile();
    _writePlaybook();
    _reapWrites(true);
}

// Either limit is enough: enough events since the last render, or enough time. Rendering resets
// both. Callers must have checked _profile. If the clock is set back, the elapsed time is negative
// and the event count alone decides.
void LearningEngineService::_maybeRedistill()
{
    const QDateTime now = Clock::now();
    if (_pendingEvents < _timings.redistillEvents && _lastRedistill.msecsTo(now) < _timings.redistillMs)
        return;
    _playbook = _renderPlaybook(*_profile);
    _pendingEvents = 0;
    _lastRedistill = now;
    _writePlaybook();
}

// The event count comes from _profile and not from the argument, so the profile passed in has to
// be the engine's current one.
QString LearningEngineService::_renderPlaybook(const QJsonObject &profile) const
{
    return LearningPlaybook::render(profile, Clock::now(), totalEventCount());
}

// Makes one trimmed line of the text and cuts it if it is longer than max UTF-16 units. The
// ellipsis is added after the cut and is not part of max; a text of exactly max units comes back
// without one.
QString LearningEngineService::_short(const QString &text, int max)
{
    const QString collapsed = QString(text).replace(TextSpace::whiteSpaceRun(), QStringLiteral(" ")).trimmed();
    if (collapsed.size() <= max)
        return collapsed;
    return leftWhole(collapsed, max) + QChar(0x2026);
}

// Rates a completion by how late it is; no deadline gives a middle value. The divisions drop the
// fraction towards zero, which widens both limits: 60 minutes 59 seconds late gives -60 and still
// earns 1.0, 61 minutes does not. 47 hours late gives -1 day and 0.3, while 48 hours gives -2 and
// the penalty.
double LearningEngineService::_completionReward(const std::optional<QDateTime> &deadline, const QDateTime &now)
{
    if (!deadline)
        return 0.5;
    const qint64 ms = now.msecsTo(*deadline);
    if (ms / 60'000 >= -60)
        return 1.0;
    if (ms / 86'400'000 < -1)
        return -0.3;
    return 0.3;
}

// Reads a counter from a profile that may have been edited by hand: 3.9 gives 3, while a string, a
// missing value or an infinity gives 0.
qint64 LearningEngineService::counterValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    return std::isfinite(d) ? qint64(std::trunc(d)) : 0;
}

// The share of created tasks that were completed. Nothing created gives 0 instead of a division by
// zero, and the clamp covers more completions than creations: 5 done of 4 created gives 1.0 and
// not 1.25.
double LearningEngineService::_completionRate(const QJsonObject &totals)
{
    const qint64 created = counterValue(totals.value(QStringLiteral("todosCreated")));
    if (created == 0)
        return 0;
    const qint64 done = counterValue(totals.value(QStringLiteral("todosCompleted")));
    return std::clamp(double(done) / double(created), 0.0, 1.0);
}

void LearningEngineService::recordSessionFocused()
{
    if (!_profile)
        return;
    // A start that is already set is kept, so a second focus without a blur, or the first one
    // after init(), does not shorten the session.
    if (!_sessionStart)
        _sessionStart = Clock::now();
    _record(QStringLiteral("sessionFocus"), {}, 0, nullptr);
}

// Closes the session that init() or a focus opened and adds its whole minutes to the session
// figures. The blur event is recorded even when no minute was full.
void LearningEngineService::recordSessionBlurred()
{
    if (!_profile)
        return;
    if (_sessionStart) {
        // Whole minutes only: 150 seconds count as 2, and a visit of 59 seconds gives 0 and is not
        // counted as a session.
        const qint64 minutes = _sessionStart->msecsTo(Clock::now()) / 60'000;
        if (minutes > 0) {
            QJsonObject session = _profile->value(QStringLiteral("session")).toObject();
            session.insert(QStringLiteral("totalActiveMinutes"),
                           counterValue(session.value(QStringLiteral("totalActiveMinutes"))) + minutes);
            session.insert(QStringLiteral("totalSessions"), counterValue(session.value(QStringLiteral("totalSessions"))) + 1);
            if (counterValue(session.value(QStringLiteral("longestStreakMinutes"))) < minutes)
                session.insert(QStringLiteral("longestStreakMinutes"), minutes);
            _profile->insert(QStringLiteral("session"), session);
        }
    }
    // Without a start, a second blur in a row cannot add the same minutes again.
    _sessionStart.reset();
    _record(QStringLiteral("sessionBlur"), {}, 0, nullptr);
}

// The event keeps a short excerpt, but the keywords are taken from the full text.
void LearningEngineService::recordChatSent(const QString &text)
{
    if (!_profile)
        return;
    _record(QStringLiteral("chatSent"), QJsonObject{{QStringLiteral("text"), _short(text, 120)}}, 0, "chatMessages");
    _absorbKeywords(text);
}

// Raises the weight of each useful word by one and trims the list when it grows past its limit. A
// word that occurs twice in the message counts twice. The caller must have checked _profile.
void LearningEngineService::_absorbKeywords(const QString &text)
{
    const QStringList pieces = text.toLower().split(keywordSeparators(), Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString &piece : pieces) {
        // The limit counts kept words, not skipped ones, so short words and stop words at the
        // start do not use it up.
        if (kept.size() >= kKeywordsPerMessage)
            break;
        // Lengths are in UTF-16 units; words of 2 to 16 units pass.
        if (piece.size() < 2 || piece.size() > 16 || stopWords().contains(piece))
            continue;
        kept << piece;
    }
    QJsonObject weights = _profile->value(QStringLiteral("keywordWeights")).toObject();
    for (const QString &k : std::as_const(kept))
        weights.insert(k, counterValue(weights.value(k)) + 1);
    if (weights.size() > kKeywordLimit) {
        struct Entry
        {
            QString key;
            QJsonValue value;
        };
        QList<Entry> entries;
        for (auto it = weights.begin(); it != weights.end(); ++it)
            entries.append({it.key(), it.value()});
        // Heaviest first. Words of equal weight keep the code-point order of the object they came
        // from, so among words seen once the later ones in that order are dropped first, even if
        // they came with this message.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.value.toDouble() > b.value.toDouble(); });
        // kKeywordKeep must not exceed kKeywordLimit, or this could add empty entries instead of
        // cutting.
        entries.resize(kKeywordKeep);
        weights = QJsonObject{};
        for (const Entry &e : std::as_const(entries))
            weights.insert(e.key, e.value);
    }
    _profile->insert(QStringLiteral("keywordWeights"), weights);
}

// Used for single and batched tasks alike, so both leave events of the same shape. The deadline
// key is left out when there is none.
QJsonObject LearningEngineService::createdEventData(const QString &text, const QString &priority,
                                                    const QString &category, const std::optional<QDateTime> &deadline)
{
    QJsonObject data{{QStringLiteral("text"), _short(text)},
                     {QStringLiteral("priority"), priority},
                     {QStringLiteral("category"), category}};
    if (deadline)
        data.insert(QStringLiteral("deadline"), ModelJson::writeDateTime(*deadline));
    return data;
}

void LearningEngineService::recordTodoCreated(const QString &text, const QString &priority, const QString &category,
                                              const std::optional<QDateTime> &deadline)
{
    if (!_profile)
        return;
    _record(QStringLiteral("todoCreated"), createdEventData(text, priority, category, deadline), 0, "todosCreated");
    // A task without a category is still recorded as an event; it just adds no entry with an empty
    // name.
    if (!category.isEmpty())
        _bumpCategory(category);
}

void LearningEngineService::recordTodoCreated(const TaskItem &task)
{
    recordTodoCreated(task.displayText, ModelText::priorityLabel(task.priority), taskCategoryName(task.category),
                      task.deadline);
}

// Has the effect of one record per task, in three parts: the newest events and the counters
// through _recordMany, the categories summed here, and one redistill at the end.
void LearningEngineService::recordTodosCreated(const QList<TaskItem> &tasks)
{
    if (!_profile || tasks.isEmpty())
        return;
    // One update of the profile for the whole batch (a pasted page brings
    // thousands): the same counters and the same newest events as one
    // record per task, without copying the profile's lists per task.
    QList<QJsonObject> latest;
    // Tasks before this index could not survive the trim of the recent events, so no event data is
    // built for them.
    const qsizetype first = std::max<qsizetype>(0, tasks.size() - kMaxRecentEvents);
    for (qsizetype i = first; i < tasks.size(); ++i) {
        const TaskItem &task = tasks[i];
        latest.append(createdEventData(task.displayText, ModelText::priorityLabel(task.priority),
                                       taskCategoryName(task.category), task.deadline));
    }
    // Counted by value first: a name made per task cost a millisecond of
    // the turn that landed a pasted 20,000-line page.
    std::array<qint64, kTaskCategoryCount> counts{};
    for (const TaskItem &task : tasks)
        ++counts[size_t(task.category)];
    QHash<QString, qint64> perCategory;
    for (int c = 0; c < kTaskCategoryCount; ++c) {
        const QString name = taskCategoryName(TaskCategory(c));
        if (counts[size_t(c)] > 0 && !name.isEmpty())
            perCategory[name] += counts[size_t(c)];
    }
    // Keeps _recordMany from rendering the playbook before the category counts are in the profile.
    _batching = true;
    _recordMany(QStringLiteral("todoCreated"), latest, tasks.size(), 0, "todosCreated");
    _batching = false;
    if (!perCategory.isEmpty()) {
        QJsonObject categories = _profile->value(QStringLiteral("categories")).toObject();
        for (auto it = perCategory.cbegin(); it != perCategory.cend(); ++it)
            categories.insert(it.key(), counterValue(categories.value(it.key())) + it.value());
        _profile->insert(QStringLiteral("categories"), categories);
    }
    _maybeRedistill();
}

// Leaves the check for _profile and for an empty name to the caller.
void LearningEngineService::_bumpCategory(const QString &name)
{
    QJsonObject categories = _profile->value(QStringLiteral("categories")).toObject();
    categories.insert(name, counterValue(categories.value(name)) + 1);
    _profile->insert(QStringLiteral("categories"), categories);
}

void LearningEngineService::recordTodoCompleted(const QString &text, const QString &priority, const QString &category,
                                                const std::optional<QDateTime> &deadline)
{
    if (!_profile)
        return;
    // One reward decides the event's onTime flag, its stored reward and the counter below. onTime
    // means a positive reward, not a kept deadline: a task three hours late earns 0.3 and counts
    // as on time.
    const double reward = _completionReward(deadline, Clock::now());
    _record(QStringLiteral("todoCompleted"),
            QJsonObject{{QStringLiteral("text"), _short(text)},
                        {QStringLiteral("priority"), priority},
                        {QStringLiteral("category"), category},
                        {QStringLiteral("onTime"), reward > 0}},
            reward, "todosCompleted");
    QJsonObject rewards = _profile->value(QStringLiteral("rewards")).toObject();
    if (reward > 0)
        rewards.insert(QStringLiteral("completedOnTime"), counterValue(rewards.value(QStringLiteral("completedOnTime"))) + 1);
    else if (reward < 0)
        rewards.insert(QStringLiteral("completedLate"), counterValue(rewards.value(QStringLiteral("completedLate"))) + 1);
    _profile->insert(QStringLiteral("rewards"), rewards);
    // Called after _record, which stores "patterns" itself; this reads the section afresh, so the
    // new hour and weekday counts are kept.
    _bumpCompletionByPriority(priority);
}

void LearningEngineService::recordTodoCompleted(const TaskItem &task)
{
    recordTodoCompleted(task.displayText, ModelText::priorityLabel(task.priority), taskCategoryName(task.category),
                        task.deadline);
}

void LearningEngineService::_bumpCompletionByPriority(const QString &label)
{
    QJsonObject patterns = _profile->value(QStringLiteral("patterns")).toObject();
    QJsonObject byPriority = patterns.value(QStringLiteral("completionByPriority")).toObject();
    byPriority.insert(label, counterValue(byPriority.value(label)) + 1);
    // The inner object goes back into its parent before the parent goes back into the profile, as
    // both are copies.
    patterns.insert(QStringLiteral("completionByPriority"), byPriority);
    _profile->insert(QStringLiteral("patterns"), patterns);
}

// Each use adds 0.05 up to a cap of 1, reached after about twenty uses from zero. The weight is a
// fraction, so it is read directly: counterValue would cut it to 0 each time.
void LearningEngineService::_bumpActionWeight(const QString &action)
{
    QJsonObject weights = _profile->value(QStringLiteral("actionWeights")).toObject();
    const QJsonValue old = weights.value(action);
    const double base = old.isDouble() ? old.toDouble() : 0.0;
    weights.insert(action, std::clamp(base + 0.05, -1.0, 1.0));
    _profile->insert(QStringLiteral("actionWeights"), weights);
}

void LearningEngineService::recordAgentAction(const QString &action, const QString &detail)
{
    if (!_profile)
        return;
    // Raised before the event is recorded, so a playbook rendered by that record already has the
    // new weight.
    _bumpActionWeight(action);
    _record(QStringLiteral("agentAction"),
            QJsonObject{{QStringLiteral("action"), action},
                        {QStringLiteral("succeeded"), true},
                        {QStringLiteral("detail"), _short(detail)}},
            0.3, "agentRuns");
}

void LearningEngineService::recordBrowserAgent(const QString &task)
{
    if (!_profile)
        return;
    _record(QStringLiteral("browserAgent"),
            QJsonObject{{QStringLiteral("task"), _short(task, 120)}, {QStringLiteral("succeeded"), true}}, 0.4,
            "browserAgentRuns");
    // Leaves a second event and raises the use count of the "browser" connector. That event has no
    // totals key, so the run enters the totals once, while its hour and weekday go up by two.
    recordConnectorUsed(QStringLiteral("browser"), task);
}

void LearningEngineService::recordLocalAgent(const QString &task)
{
    if (!_profile)
        return;
    _record(QStringLiteral("localAgent"),
            QJsonObject{{QStringLiteral("task"), _short(task, 120)}, {QStringLiteral("succeeded"), true}}, 0.4,
            "localAgentRuns");
}

void LearningEngineService::recordConnectorUsed(const QString &connector, const QString &detail)
{
    if (!_profile)
        return;
    // "Browser" and "browser" share one entry.
    const QString key = connector.toLower();
    QJsonObject connectors = _profile->value(QStringLiteral("connectors")).toObject();
    const QJsonValue old = connectors.value(key);
    // A stored value that is not an object is replaced by a fresh entry, whose use count becomes 1
    // below. Other fields of an existing entry are kept.
    QJsonObject entry = old.isObject() ? old.toObject() : QJsonObject{{QStringLiteral("uses"), 0}};
    entry.insert(QStringLiteral("uses"), counterValue(entry.value(QStringLiteral("uses"))) + 1);
    entry.insert(QStringLiteral("lastUsed"), nowText());
    entry.insert(QStringLiteral("lastDetail"), _short(detail, 80));
    connectors.insert(key, entry);
    // Stored before the event is recorded, so a redistill started by it sees this use.
    _profile->insert(QStringLiteral("connectors"), connectors);
    _record(QStringLiteral("connectorUsed"),
            QJsonObject{{QStringLiteral("connector"), key}, {QStringLiteral("detail"), _short(detail, 80)}}, 0.1,
            nullptr);
}

// Needs no check of its own, since _recordMany returns when there is no profile.
void LearningEngineService::recordVoiceTurn()
{
    _record(QStringLiteral("voiceTurn"), QJsonObject{{QStringLiteral("wake"), true}}, 0.1, "voiceTurns");
}

void LearningEngineService::recordMorningBriefing()
{
    _record(QStringLiteral("morningBriefing"), {}, 0.1, "morningBriefings");
}
