/*
 * Turns secret strings into self-describing sealed text and back, using libsodium for key
 * derivation, random bytes and authenticated encryption. A new passphrase goes through create,
 * which picks a salt and hands over to derive; for text that is already sealed, saltOf supplies
 * the salt that derive needs to rebuild the same key. seal and open then work with that key and a
 * context from fieldContext, and both reading paths go through split, which checks the layout
 * before its parts are used. Failures come back as an empty result, not as exceptions.
 */
#include "services/vault/vault_seal.h"

#include <QList>

#include <sodium.h>

namespace VaultSeal {

namespace {

const QString kPrefix = QStringLiteral("zv1.");
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
constexpr int kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

bool sodiumReady()
{
    // sodium_init returns 1 when the library was already initialised and 0 on first success, so
    // only a negative value is a failure. The static keeps the outcome, so a failure lasts until
    // the process ends.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

std::optional<QByteArray> decode(const QString &part)
{
    // Without the abort flag Qt skips invalid characters, and damaged text would decode to
    // different bytes instead of being rejected here.
    const auto decoded = QByteArray::fromBase64Encoding(part.toLatin1(), kB64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

struct Parts
{
    QByteArray salt;
    QByteArray nonce;
    QByteArray box;
};

std::optional<Parts> split(const QString &sealed)
{
    if (!sealed.startsWith(kPrefix))
        return std::nullopt;
    // The dot is not in the base64url alphabet, so it can only be a separator.
    const QStringList pieces = sealed.mid(kPrefix.size()).split(QLatin1Char('.'));
    if (pieces.size() != 3)
        return std::nullopt;
    const std::optional<QByteArray> salt = decode(pieces.at(0));
    const std::optional<QByteArray> nonce = decode(pieces.at(1));
    const std::optional<QByteArray> box = decode(pieces.at(2));
    // The box holds at least the 16-byte tag, which is exactly its size for an empty plaintext;
    // open subtracts that length and relies on this check to stay at zero or above.
    if (!salt || !nonce || !box || salt->size() != kSaltBytes || nonce->size() != kNonceBytes
        || box->size() < qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES))
        return std::nullopt;
    return Parts{*salt, *nonce, *box};
}

const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

} // namespace

std::optional<Key> derive(const QString &passphrase, const QByteArray &salt)
{
    if (!sodiumReady() || salt.size() != kSaltBytes)
        return std::nullopt;
    const QByteArray secret = passphrase.toUtf8();
    Key out{salt, QByteArray(kKeyBytes, Qt::Uninitialized)};
    // The copy on the back-end can be attacked offline: the moderate limits
    // make each guess cost a quarter of a gigabyte and most of a second.
    if (crypto_pwhash(reinterpret_cast<unsigned char *>(out.key.data()), kKeyBytes, secret.constData(),
                      quint64(secret.size()), bytes(salt), crypto_pwhash_OPSLIMIT_MODERATE,
                      crypto_pwhash_MEMLIMIT_MODERATE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return std::nullopt;
    return out;
}

std::optional<Key> create(const QString &passphrase)
{
    if (!sodiumReady())
        return std::nullopt;
    // A fresh salt means the same passphrase gives a different key on each call, so existing
    // sealed text needs derive with its own salt.
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    randombytes_buf(salt.data(), size_t(salt.size()));
    return derive(passphrase, salt);
}

bool isSealed(const QString &text)
{
    // Looks at the prefix alone: "zv1.abc" counts as sealed, though saltOf and open return none
    // for it.
    return text.startsWith(kPrefix);
}

std::optional<QByteArray> saltOf(const QString &sealed)
{
    const std::optional<Parts> parts = split(sealed);
    if (!parts)
        return std::nullopt;
    return parts->salt;
}

QString seal(const Key &key, const QString &plain, const QByteArray &context)
{
    if (!sodiumReady() || !key.isValid())
        return {};
    const QByteArray message = plain.toUtf8();
    QByteArray nonce(kNonceBytes, Qt::Uninitialized);
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    QByteArray box(message.size() + qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES), Qt::Uninitialized);
    unsigned long long boxBytes = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char *>(box.data()), &boxBytes,
                                               bytes(message), quint64(message.size()), bytes(context),
                                               quint64(context.size()), nullptr, bytes(nonce), bytes(key.key));
    box.truncate(qsizetype(boxBytes));
    return kPrefix + QString::fromLatin1(key.salt.toBase64(kB64)) + QLatin1Char('.')
           + QString::fromLatin1(nonce.toBase64(kB64)) + QLatin1Char('.') + QString::fromLatin1(box.toBase64(kB64));
}

std::optional<QString> open(const Key &key, const QString &sealed, const QByteArray &context)
{
    if (!sodiumReady() || !key.isValid())
        return std::nullopt;
    const std::optional<Parts> parts = split(sealed);
    // A key made with another salt cannot fit, so it is turned away before any decryption.
    if (!parts || parts->salt != key.salt)
        return std::nullopt;
    QByteArray message(parts->box.size() - qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES), Qt::Uninitialized);
    unsigned long long messageBytes = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(message.data()), &messageBytes,
                                                   nullptr, bytes(parts->box), quint64(parts->box.size()),
                                                   bytes(context), quint64(context.size()), bytes(parts->nonce),
                                                   bytes(key.key))
        != 0)
        return std::nullopt;
    message.truncate(qsizetype(messageBytes));
    return QString::fromUtf8(message);
}

QByteArray fieldContext(const QString &entryId, const char *field)
{
    // The zero bytes keep the parts apart: without them, id "a1" with field "b" and id "a" with
    // field "1b" would give the same context. Changing any part makes values sealed earlier
    // impossible to open.
    return QByteArrayLiteral("zarvo-vault-v1") + '\0' + entryId.toUtf8() + '\0' + QByteArray(field);
}

} // namespace VaultSeal
