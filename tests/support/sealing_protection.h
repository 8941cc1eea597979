#pragma once

#include "platform/data_protection.h"

// A data protection that works and is recognisable: "S1" and the hex of the
// plain bytes, so tests can tell a sealed value from a clear one and find a
// secret that leaked.
class SealingProtection : public DataProtection
{
public:
    QCoro::Task<bool> ensureReady() override { co_return true; }
    bool isReady() const override { return true; }
    std::optional<QByteArray> protect(const QByteArray &plain) override { return QByteArray("S1") + plain.toHex(); }
    std::optional<QByteArray> unprotect(const QByteArray &sealed) override
    {
        if (!sealed.startsWith("S1"))
            return std::nullopt;
        return QByteArray::fromHex(sealed.mid(2));
    }
};
