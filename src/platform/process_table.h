#pragma once

#include <QString>

#include <optional>

// The processes of this computer, as /proc lists them.
namespace ProcessTable {

// The short name the kernel keeps for a process ("KakaoTalk"); empty when
// there is no such process.
QString nameOf(qint64 pid);
// The first process of the current user with exactly this name.
std::optional<qint64> findOwn(const QString &name);

} // namespace ProcessTable
