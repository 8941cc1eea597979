#pragma once

#include "platform/data_protection.h"

// A key that always answers, with a visible, reversible seal: for tests of
// what a store does with sealed values rather than of the sealing.
class PlainProtection : public DataProtection
{
public:
    QCoro::Task<bool> ensureReady() override { co_return true; }
    bool isReady() const override { return true; }
    std::optional<QByteArray> protect(const QByteArray &plain) override { return QByteArray("P") + plain; }
    std::optional<QByteArray> unprotect(const QByteArray &sealed) override { return sealed.mid(1); }
};
