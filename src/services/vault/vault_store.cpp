/*
 * Keeps the list of stored logins in memory and in the preference store, where it lies as a JSON
 * array, sealed by data protection and written as Base64. Loading undoes these steps; when no
 * sealed value exists it takes the plain JSON under the older key and tries to move it over.
 * ensureLoaded() starts the load and parks further callers on loadSettled. A load overwrites
 * _entries when it ends, so it has to be finished before replace() or replaceQuietly() is used.
 */
#include "services/vault/vault_store.h"

#include "platform/data_protection.h"
#include "services/core/preference_store.h"
#include "utils/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QStringDecoder>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace {

constexpr const char *kTag = "Credentials";
// The account is stored beside the entry's own fields, outside toJson() and fromJson(), so
// decode() and persist() must agree on this name.
const QString kAccountField = QStringLiteral("account");

// A failure of the load whose text names what went wrong, never what was stored.
struct LoadError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

QString sealForStore(DataProtection &protection, const QByteArray &plain)
{
    const std::optional<QByteArray> sealed = protection.protect(plain);
    if (!sealed)
        throw LoadError("data protection refused to seal the vault");
    return QString::fromLatin1(sealed->toBase64());
}

} // namespace

VaultStore::VaultStore(PreferenceStore &prefs, DataProtection &protection, QObject *parent)
    : QObject(parent)
    , _prefs(prefs)
    , _protection(protection)
{
}

QCoro::Task<> VaultStore::ensureLoaded()
{
    if (_loaded)
        co_return;
    if (!_loading) {
        // Set before the load starts, so a caller that arrives while it is suspended joins the
        // wait below.
        _loading = true;
        // Runs until its first suspension here; it settles everyone waiting.
        loadFromDisk();
        // The load may have ended without suspending; loadSettled has then already been emitted
        // and waiting for it would not return.
        if (_loaded)
            co_return;
    }
    co_await qCoro(this, &VaultStore::loadSettled);
}

QCoro::Task<> VaultStore::loadFromDisk()
{
    QPointer<VaultStore> self(this);
    co_await _protection.ensureReady();
    if (!self)
        co_return;

    QList<CredentialEntry> loaded;
    // Which stored value the text came from, so an unreadable one is kept aside.
    const char *source = nullptr;
    int skipped = 0;
    try {
        QString json;
        const QString sealed = _prefs.getString(QLatin1String(kVaultKey)).value_or(QString());
        if (!sealed.isEmpty()) {
            source = kVaultKey;
            // Strict decoding: damaged text ends in the catch below and is set aside, instead of
            // being read with the bad characters dropped.
            const auto decoded = QByteArray::fromBase64Encoding(sealed.toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw LoadError("the stored vault is not Base64");
            const std::optional<QByteArray> plain = _protection.unprotect(*decoded);
            if (!plain)
                throw LoadError("the stored vault could not be unsealed");
            // Stateless makes a sequence cut off at the end an error now, not a state kept for a
            // next call.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            json = utf8.decode(*plain);
            if (utf8.hasError())
                throw LoadError("the stored vault is not UTF-8");
        } else {
            json = _prefs.getString(QLatin1String(kLegacyKey)).value_or(QString());
            if (!json.isEmpty()) {
                source = kLegacyKey;
                try {
                    // The sealed copy is written before the plain one is removed. If sealing
                    // throws, the old key stays, source still names it, and the text already read
                    // is used for this run.
                    _prefs.setString(QLatin1String(kVaultKey), sealForStore(_protection, json.toUtf8()));
                    _prefs.remove(QLatin1String(kLegacyKey));
                    source = kVaultKey;
                } catch (const std::exception &e) {
                    zlog(kTag, QStringLiteral("DPAPI migration failed: ") + QString::fromUtf8(e.what()));
                }
            }
        }
        if (!json.isEmpty())
            loaded = decode(json, &skipped);
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("Load error: ") + QString::fromUtf8(e.what()));
        loaded.clear();
        // The next save writes this key: keep what could not be read first.
        if (source)
            _prefs.setAsideValue(QLatin1String(source), QStringLiteral("vault unreadable"));
        // Without a source the block below is skipped: a failed load ends with an empty list and
        // saves nothing.
        source = nullptr;
    }

    _entries = loaded;
    // Set before the signals, so a slot or a resumed waiter sees the finished list.
    _loaded = true;
    _loading = false;
    if (skipped > 0 && source) {
        // The skipped entries would vanish with the next save: keep a copy of
        // the value they came from, then store what was read.
        _prefs.copyAsideValue(QLatin1String(source), QStringLiteral("unreadable entries"));
        persist();
    }
    Q_EMIT changed();
    Q_EMIT loadSettled();
}

QList<CredentialEntry> VaultStore::decode(const QString &json, int *skipped) const
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw LoadError("the stored vault is not JSON: " + error.errorString().toStdString());
    QList<CredentialEntry> entries;
    if (!doc.isArray())
        return entries;
    const QJsonArray array = doc.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject())
            continue;
        const QJsonObject object = array.at(i).toObject();
        // A bad entry is counted and left out while the others are kept: three objects with an
        // unreadable second one give two entries and add 1 to skipped.
        try {
            CredentialEntry entry = CredentialEntry::fromJson(object);
            const QJsonValue account = object.value(kAccountField);
            if (account.isString())
                entry.account = account.toString();
            entries.append(std::move(entry));
        } catch (const CredentialReadError &e) {
            // Position and reason only: an entry's fields never reach the log.
            zlog(kTag, QStringLiteral("Skipped stored entry %1: %2").arg(i).arg(QString::fromUtf8(e.what())));
            ++*skipped;
        }
    }
    return entries;
}

// Returns false when sealing fails; the list in memory is then newer than the stored one.
bool VaultStore::persist()
{
    QJsonArray array;
    for (const CredentialEntry &entry : std::as_const(_entries)) {
        QJsonObject object = entry.toJson();
        if (entry.account)
            object.insert(kAccountField, *entry.account);
        array.append(object);
    }
    const std::optional<QByteArray> sealed = _protection.protect(QJsonDocument(array).toJson(QJsonDocument::Compact));
    if (!sealed) {
        // Never in the clear: both stored values stay as they were.
        zlog(kTag, QStringLiteral("Saving the vault failed: data protection refused to seal it"));
        return false;
    }
    _prefs.setString(QLatin1String(kVaultKey), QString::fromLatin1(sealed->toBase64()));
    // Removed after the sealed value is written, so a plain copy left by a failed migration goes
    // with the first save that succeeds.
    _prefs.remove(QLatin1String(kLegacyKey));
    return true;
}

void VaultStore::replace(QList<CredentialEntry> entries)
{
    _entries = std::move(entries);
    persist();
    Q_EMIT changed();
}

void VaultStore::replaceQuietly(QList<CredentialEntry> entries)
{
    _entries = std::move(entries);
    persist();
}
