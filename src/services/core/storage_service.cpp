/*
 * Maps typed settings onto the string-keyed entries of one PreferenceStore and back. The load and
 * save calls reach the store through prefs(), which throws until init or initWith has attached
 * one, so attaching has to come first. Plain flags and texts go straight through, date-times are
 * converted to local time and written as text, and lists and maps are kept as compact JSON.
 * Secrets take a separate path that seals them with DataProtection and marks them with a prefix,
 * which the loading side uses to tell sealed values from clear ones.
 */
#include "services/core/storage_service.h"

#include "models/model_json.h"
#include "platform/data_protection.h"
#include "services/core/preference_store.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace {
// Reads the bytes as Latin-1, so key names have to stay plain literals such as those in PrefKeys.
QString key(const char *k)
{
    return QString::fromLatin1(k);
}
} // namespace

StorageService::StorageService() = default;
StorageService::~StorageService() = default;

QCoro::Task<bool> StorageService::init()
{
    // Catches a call made after an earlier one has finished. While an earlier call is still
    // waiting below, _prefs is still null, and the same check in initWith refuses whichever call
    // arrives there second.
    if (_prefs)
        throw std::logic_error("StorageService::init called twice");
    // The database replaces the old "preferences.json" beside it, which the
    // first start imports.
    auto store = std::make_unique<PreferenceStore>(AppPaths::appSupportDir() + QStringLiteral("/preferences.db"));
    // Loading comes before attaching, so prefs() cannot hand out this store before its load has
    // run.
    store->load();
    DataProtection &protection = DataProtection::instance();
    // A failure here is only logged, because the settings that are not sealed work without
    // protection. Saving a non-empty secret then returns false, and a sealed one loads as nullopt.
    if (!co_await protection.ensureReady())
        zlog("Storage", QStringLiteral("Data protection unavailable; stored credentials cannot be read or saved"));
    // The protection is handed on even when it is not ready; the sealed load and save ask
    // isReady() themselves at each call.
    co_return initWith(std::move(store), &protection);
}

// Takes ownership of the store but only borrows the protection, which must outlive this service
// and may be null. The result is true whenever the call does not throw.
bool StorageService::initWith(std::unique_ptr<PreferenceStore> store, DataProtection *protection)
{
    if (_prefs)
        throw std::logic_error("StorageService::init called twice");
    _prefs = std::move(store);
    _protection = protection;
    return true;
}

// Const, yet it returns a store that can be changed, because the constness of a unique_ptr does
// not extend to what it points to. This is what lets loadClipboardWatchEnabled write from a const
// method.
PreferenceStore &StorageService::prefs() const
{
    if (!_prefs)
        throw std::logic_error("StorageService used before init");
    return *_prefs;
}

bool StorageService::readBool(const char *k, bool fallback) const
{
    return prefs().getBool(key(k)).value_or(fallback);
}

void StorageService::writeBool(const char *k, bool value)
{
    prefs().setBool(key(k), value);
}

// Gives nullopt both for a missing key and for text that does not parse, so callers cannot tell
// the two apart.
std::optional<QDateTime> StorageService::readDateTime(const char *k) const
{
    const auto text = prefs().getString(key(k));
    if (!text)
        return std::nullopt;
    return parseDateTime(*text);
}

// Stored date-times share the models' form: local time with milliseconds.
QString StorageService::formatDateTime(const QDateTime &dt)
{
    // On a machine at UTC+9, a value of 12:00 UTC becomes 21:00 here before it is written.
    return ModelJson::writeDateTime(dt.toLocalTime());
}

std::optional<QDateTime> StorageService::parseDateTime(const QString &text)
{
    const auto dt = ModelJson::parseDateTime(text);
    if (!dt)
        return std::nullopt;
    return dt->toLocalTime();
}

bool StorageService::isFirstLaunch() const
{
    // A missing key and a stored false both count as a first launch; only a stored true ends it.
    return prefs().getBool(key(PrefKeys::firstLaunchDone)) != std::optional<bool>(true);
}

void StorageService::markFirstLaunchDone()
{
    writeBool(PrefKeys::firstLaunchDone, true);
}

AppLocale StorageService::loadLocale() const
{
    // Only the exact text "ko" selects Korean; a missing key or any other text falls back to
    // English. The name saveLocale writes for AppLocale::ko must therefore stay "ko".
    return prefs().getString(key(PrefKeys::locale)) == std::optional<QString>(QStringLiteral("ko")) ? AppLocale::ko
                                                                                                    : AppLocale::en;
}

void StorageService::saveLocale(AppLocale locale)
{
    prefs().setString(key(PrefKeys::locale), appLocaleName(locale));
}

// The second argument is the answer until the setting is first saved. Loading does not store it,
// so changing a default here also changes the behaviour for users who never touched that setting.
bool StorageService::loadThemeDark() const { return readBool(PrefKeys::themeDark, false); }
void StorageService::saveThemeDark(bool value) { writeBool(PrefKeys::themeDark, value); }
bool StorageService::loadDeveloperMode() const { return readBool(PrefKeys::developerMode, false); }
void StorageService::saveDeveloperMode(bool value) { writeBool(PrefKeys::developerMode, value); }
bool StorageService::loadBriefingEnabled() const { return readBool(PrefKeys::briefingEnabled, true); }
void StorageService::saveBriefingEnabled(bool value) { writeBool(PrefKeys::briefingEnabled, value); }
bool StorageService::loadVoiceBriefing() const { return readBool(PrefKeys::voiceBriefing, false); }
void StorageService::saveVoiceBriefing(bool value) { writeBool(PrefKeys::voiceBriefing, value); }
bool StorageService::loadHeyZarvoWakeEnabled() const { return readBool(PrefKeys::heyZarvoWake, true); }
void StorageService::saveHeyZarvoWakeEnabled(bool value) { writeBool(PrefKeys::heyZarvoWake, value); }
bool StorageService::loadRemoteReceiveEnabled() const { return readBool(PrefKeys::remoteRecvEnabled, true); }

bool StorageService::loadClipboardWatchEnabled() const
{
    // The first start with this rule switches the watcher off once, whatever
    // was stored before.
    if (prefs().getBool(key(PrefKeys::clipboardWatchMigrated)) != std::optional<bool>(true)) {
        // A stored true thus reads as false on this one call. The marker is set after the value,
        // and from then on the stored choice is returned.
        prefs().setBool(key(PrefKeys::clipboardWatchEnabled), false);
        prefs().setBool(key(PrefKeys::clipboardWatchMigrated), true);
        return false;
    }
    return readBool(PrefKeys::clipboardWatchEnabled, false);
}

void StorageService::saveClipboardWatchEnabled(bool value) { writeBool(PrefKeys::clipboardWatchEnabled, value); }

std::optional<QString> StorageService::loadNotionToken() const
{
    return loadSealedText(key(PrefKeys::notionToken));
}

bool StorageService::saveNotionToken(const std::optional<QString> &token)
{
    // A null token is turned into an empty one, which makes saveSealedText remove the key.
    return saveSealedText(key(PrefKeys::notionToken), token.value_or(QString()));
}

std::optional<QString> StorageService::loadSealedText(const QString &storeKey) const
{
    const auto stored = prefs().getString(storeKey);
    if (!stored)
        return std::nullopt;
    // The prefix alone decides whether a value is treated as sealed, so changing it would make
    // values already sealed come back as raw text.
    const QString prefix = QString::fromLatin1(kSealedPrefix);
    if (!stored->startsWith(prefix))
        return stored; // written in the clear by an earlier installation; sealed on the next save
    // The stored value is left in place, so it can still be read later once protection is ready.
    if (!_protection || !_protection->isReady()) {
        zlog("Storage", storeKey + QStringLiteral(" is sealed but data protection is unavailable"));
        return std::nullopt;
    }
    // Skips the 13 characters of the prefix and decodes the rest. QByteArray::fromBase64 ignores
    // invalid characters by default, so a damaged value is not reported at this step.
    const QByteArray blob = QByteArray::fromBase64(stored->mid(prefix.size()).toLatin1());
    const auto plain = _protection->unprotect(blob);
    if (!plain) {
        zlog("Storage", storeKey + QStringLiteral(" could not be unsealed"));
        return std::nullopt;
    }
    return QString::fromUtf8(*plain);
}

bool StorageService::saveSealedText(const QString &storeKey, const QString &text)
{
    // Whitespace around the text is not kept: " abc " loads back as "abc". A text of spaces alone
    // counts as empty and removes the key, which succeeds even without protection.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        prefs().remove(storeKey);
        return true;
    }
    // Null or unready protection and a failed protect() all end up as nullopt here, and the value
    // stored earlier then stays as it was.
    const auto sealed = _protection && _protection->isReady() ? _protection->protect(trimmed.toUtf8()) : std::nullopt;
    if (!sealed) {
        // The log names the key and must not include the text, which is the secret itself.
        zlog("Storage", storeKey + QStringLiteral(" not saved: data protection unavailable"));
        return false;
    }
    // Base64 turns the sealed bytes into ASCII, so the Latin-1 conversions here and in
    // loadSealedText lose nothing.
    prefs().setString(storeKey, QString::fromLatin1(kSealedPrefix) + QString::fromLatin1(sealed->toBase64()));
    return true;
}

std::optional<QDateTime> StorageService::loadNotionLastCheck() const { return readDateTime(PrefKeys::notionLastCheck); }

void StorageService::saveNotionLastCheck(const std::optional<QDateTime> &when)
{
    // Removing the key makes the next load give nullopt, the same as if no check had ever been
    // recorded.
    if (!when)
        prefs().remove(key(PrefKeys::notionLastCheck));
    else
        prefs().setString(key(PrefKeys::notionLastCheck), formatDateTime(*when));
}

std::optional<QDateTime> StorageService::loadLastActive() const { return readDateTime(PrefKeys::lastActive); }

void StorageService::saveLastActive()
{
    prefs().setString(key(PrefKeys::lastActive), formatDateTime(Clock::now()));
}

std::optional<QString> StorageService::loadLastBriefingDate() const
{
    return prefs().getString(key(PrefKeys::lastBriefingDate));
}

void StorageService::saveLastBriefingDate(const QString &date)
{
    prefs().setString(key(PrefKeys::lastBriefingDate), date);
}

std::optional<QString> StorageService::loadRemoteDefaultWorkspace() const
{
    return prefs().getString(key(PrefKeys::remoteDefaultWorkspace));
}

void StorageService::saveRemoteDefaultWorkspace(const QString &path)
{
    const QString trimmed = path.trimmed();
    // A blank path removes the key, so loading answers nullopt and not an empty path.
    if (trimmed.isEmpty())
        prefs().remove(key(PrefKeys::remoteDefaultWorkspace));
    else
        prefs().setString(key(PrefKeys::remoteDefaultWorkspace), trimmed);
}

QStringList StorageService::loadDirtyPageIds() const
{
    const auto text = prefs().getString(key(PrefKeys::dirtyPageIds));
    if (!text)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    // Text that is not a JSON array, malformed text included, reads as no dirty pages.
    if (!doc.isArray())
        return {};
    QStringList ids;
    for (const QJsonValue &v : doc.array()) {
        // Elements that are not text are converted, not dropped, so the list keeps its length and
        // order: ["a",1,null,[2]] gives "a", "1", "null" and "[2]".
        if (v.isString())
            ids.append(v.toString());
        else if (v.isArray() || v.isObject())
            ids.append(QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact)));
        else if (v.isNull())
            ids.append(QStringLiteral("null"));
        else
            ids.append(v.toVariant().toString());
    }
    return ids;
}

void StorageService::saveDirtyPageIds(const QStringList &ids)
{
    if (ids.isEmpty()) {
        prefs().remove(key(PrefKeys::dirtyPageIds));
        return;
    }
    prefs().setString(key(PrefKeys::dirtyPageIds),
                      QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact)));
}

QHash<QString, QString> StorageService::loadSyncedPageBaseline() const
{
    const auto text = prefs().getString(key(PrefKeys::syncedPageBaseline));
    if (!text)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject())
        return {};
    QHash<QString, QString> baseline;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        // One value that is not text discards the whole baseline: {"a":"x","b":1} gives an empty
        // hash, not just the entry for "a". Callers see the same empty result for a missing or
        // malformed entry.
        if (!it.value().isString())
            return {};
        baseline.insert(it.key(), it.value().toString());
    }
    return baseline;
}

void StorageService::saveSyncedPageBaseline(const QHash<QString, QString> &baseline)
{
    // QJsonObject keeps its keys sorted, so equal baselines give the same text whatever the order
    // of the hash. An empty baseline is stored as {} and the key stays, unlike the empty list in
    // saveDirtyPageIds.
    QJsonObject obj;
    for (auto it = baseline.cbegin(); it != baseline.cend(); ++it)
        obj.insert(it.key(), it.value());
    prefs().setString(key(PrefKeys::syncedPageBaseline),
                      QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
}

void StorageService::saveMemo(const QString &text)
{
    // An empty memo is stored as empty text, not removed. The modification time is renewed on
    // every call, even when the text is the same as before.
    prefs().setString(key(PrefKeys::memoText), text);
    prefs().setString(key(PrefKeys::lastModified), formatDateTime(Clock::now()));
}
