/*
 * Reads time through one replaceable function; nowMs() goes through now(), so a source set for
 * tests governs both.
 */
#include "utils/clock.h"

namespace {
std::function<QDateTime()> &source()
{
    static std::function<QDateTime()> fn;
    return fn;
}
} // namespace

namespace Clock {

QDateTime now()
{
    if (const auto &fn = source())
        return fn();
    return QDateTime::currentDateTime();
}

qint64 nowMs()
{
    return now().toMSecsSinceEpoch();
}

void setSource(std::function<QDateTime()> fn)
{
    source() = std::move(fn);
}

} // namespace Clock
