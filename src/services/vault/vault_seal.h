#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Sealing of the vault's secret fields before they leave the device for the
// cloud copy. A key is derived from the user's vault passphrase with Argon2id
// (crypto_pwhash) and a random salt; each value is sealed with
// XChaCha20-Poly1305 under a fresh random nonce, bound to its entry and field
// so that the back-end cannot move a sealed value to another login or field.
//
// Sealed text, version 1: "zv1." base64url(salt) "." base64url(nonce) "."
// base64url(ciphertext and tag). The salt travels with every value, so any
// device that knows the passphrase can derive the key again; the version
// leaves room for other limits or ciphers later.
namespace VaultSeal {

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kMinPassphraseLength = 8;

struct Key
{
    QByteArray salt;
    QByteArray key;
    bool isValid() const { return salt.size() == kSaltBytes && key.size() == kKeyBytes; }
};

// A key from the passphrase and salt; none when the derivation failed (out of memory).
std::optional<Key> derive(const QString &passphrase, const QByteArray &salt);
// A key under a new random salt.
std::optional<Key> create(const QString &passphrase);

// Whether a text has the sealed form (of any version this build knows).
bool isSealed(const QString &text);
// The salt a sealed text was made with; none when it is not sealed text.
std::optional<QByteArray> saltOf(const QString &sealed);

// `context` names the value's place (entry id and field): opening needs the same.
QString seal(const Key &key, const QString &plain, const QByteArray &context);
// None when the key is wrong, the text damaged, or the context differs.
std::optional<QString> open(const Key &key, const QString &sealed, const QByteArray &context);

// The context of one field of one entry.
QByteArray fieldContext(const QString &entryId, const char *field);

} // namespace VaultSeal
