#pragma once

#include <QDateTime>

#include <functional>

// The one way logic reads "now", so that tests can fix or advance time
// instead of sleeping through real deadlines.
namespace Clock {

QDateTime now();
qint64 nowMs();

// Tests only: replace the time source; an empty function restores the real clock.
void setSource(std::function<QDateTime()> source);

} // namespace Clock
