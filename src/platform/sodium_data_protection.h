#pragma once

#include "platform/data_protection.h"

#include <QObject>
#include <QString>

#include <array>
#include <chrono>

// Data protection with libsodium's secretbox (XSalsa20-Poly1305) under one
// 32-byte master key per user. The key lives in the desktop keyring when one
// answers, else in a key file (mode 0600) in the app-support folder.
//
// Blob layout, version 1: "ZDP" 0x01 | 24-byte random nonce | ciphertext+MAC.
// The leading magic and version let a later format sit beside this one.
class SodiumDataProtection final : public QObject, public DataProtection
{
    Q_OBJECT
public:
    enum class KeyStore {
        KeyringOrFile, // the keyring when it answers, else the key file
        FileOnly,      // never asks the keyring (tests, ZARVO_KEYRING=off)
    };

    explicit SodiumDataProtection(KeyStore store = KeyStore::KeyringOrFile, QObject *parent = nullptr);
    ~SodiumDataProtection() override;

    QCoro::Task<bool> ensureReady() override;
    bool isReady() const override { return _ready; }

    std::optional<QByteArray> protect(const QByteArray &plain) override;
    std::optional<QByteArray> unprotect(const QByteArray &sealed) override;
    // The keyring when the marker says our key went there, else the key file.
    KeyPlace keyPlace() const override;

    // Where the key file lives, and the marker that says the key was put in
    // the keyring (so a keyring that is down later is never shadowed by a
    // fresh key file, which would orphan everything protected before).
    static QString keyFilePath();
    static QString keyringMarkerPath();

    // How long the keyring may take before we treat it as absent; longer when
    // the marker says it holds our key, to leave room for an unlock prompt.
    static constexpr std::chrono::milliseconds kKeyringProbeTimeout{2000};
    static constexpr std::chrono::milliseconds kKeyringKnownTimeout{10000};

    static constexpr int kKeyBytes = 32;

Q_SIGNALS:
    // Emitted when a key load settles, so that concurrent ensureReady() calls
    // share one load instead of racing to create two keys.
    void loadSettled(bool ready);

private:
    KeyStore _store;
    std::array<unsigned char, kKeyBytes> _key{};
    bool _ready = false;
    bool _loading = false;
};
