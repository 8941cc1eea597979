#pragma once

#include <QString>

// Stored data are found again by a hash of the account's e-mail, so the hash
// must be the same in every run and on every machine: 32-bit FNV-1a over the
// UTF-8 bytes (qHash is seeded per process and cannot serve).
namespace AccountKey {

quint32 hash(const QString &email);

// Lowercase hexadecimal without leading zeros: one to eight digits.
QString hashHex(const QString &email);

// The per-account form of a base key ("base_u" + hash); the bare base key
// while no account is known.
QString forAccount(const QString &baseKey, const QString &email);

} // namespace AccountKey
