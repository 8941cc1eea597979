#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <mutex>

// The one filter every log line, agent step and agent answer passes through
// before anyone sees it: each secret it has been given is written "••••".
// Secrets are counted, so that two holders of the same value (a run that
// read a password and the vault that stores it) can each give it back.
// Header-only: the stand-in server logs through the same sink.
//
//   addSecret(s)     an empty secret is ignored
//   removeSecret(s)  gives back one addSecret of this value; the value stays
//                    masked while another holder still has it
//   apply(text)      every occurrence of every secret replaced by the mask,
//                    longer secrets first, so that one that contains another
//                    goes whole
//   clearForTests()  forgets every secret

namespace RedactionDetail {

struct Secrets
{
    std::mutex lock;
    QHash<QString, int> counts;
    QStringList longestFirst;
    // Read without the lock: most lines are written while nothing is secret.
    std::atomic<bool> any{false};
};

inline Secrets &secrets()
{
    static Secrets s;
    return s;
}

// With the lock held.
inline void reorder(Secrets &s)
{
    s.longestFirst = s.counts.keys();
    std::sort(s.longestFirst.begin(), s.longestFirst.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size() || (a.size() == b.size() && a < b); });
    s.any = !s.longestFirst.isEmpty();
}

} // namespace RedactionDetail

namespace Redaction {

inline QString mask()
{
    return QStringLiteral("••••");
}

inline void addSecret(const QString &secret)
{
    if (secret.isEmpty())
        return;
    RedactionDetail::Secrets &s = RedactionDetail::secrets();
    const std::lock_guard guard(s.lock);
    if (s.counts[secret]++ == 0)
        RedactionDetail::reorder(s);
}

inline void removeSecret(const QString &secret)
{
    RedactionDetail::Secrets &s = RedactionDetail::secrets();
    const std::lock_guard guard(s.lock);
    auto it = s.counts.find(secret);
    if (it == s.counts.end())
        return;
    if (--it.value() <= 0) {
        s.counts.erase(it);
        RedactionDetail::reorder(s);
    }
}

inline QString apply(const QString &text)
{
    RedactionDetail::Secrets &s = RedactionDetail::secrets();
    if (!s.any.load(std::memory_order_relaxed) || text.isEmpty())
        return text;
    const std::lock_guard guard(s.lock);
    QString out = text;
    const QString masked = mask();
    for (const QString &secret : std::as_const(s.longestFirst))
        out.replace(secret, masked);
    return out;
}

inline void clearForTests()
{
    RedactionDetail::Secrets &s = RedactionDetail::secrets();
    const std::lock_guard guard(s.lock);
    s.counts.clear();
    RedactionDetail::reorder(s);
}

} // namespace Redaction
