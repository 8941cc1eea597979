#pragma once

#include <QByteArray>

#include <optional>

#include <qcoro/qcorotask.h>

// Per-user protection of secrets at rest (the role DPAPI plays on Windows):
// protect() gives an opaque, versioned blob that only this user on this
// machine can open again with unprotect().
class DataProtection
{
public:
    virtual ~DataProtection() = default;

    // Loads or creates the user's master key. Safe to await more than once.
    virtual QCoro::Task<bool> ensureReady() = 0;
    virtual bool isReady() const = 0;

    // nullopt when not ready or when the blob is damaged, foreign or not ours.
    virtual std::optional<QByteArray> protect(const QByteArray &plain) = 0;
    virtual std::optional<QByteArray> unprotect(const QByteArray &sealed) = 0;

    // Where the user's key is kept, so the app can tell the user truthfully.
    enum class KeyPlace { keyring, keyFile };
    virtual KeyPlace keyPlace() const { return KeyPlace::keyFile; }

    // The process-wide instance (the Linux implementation on this platform).
    static DataProtection &instance();
};
