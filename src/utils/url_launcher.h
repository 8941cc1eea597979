#pragma once

#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

// What a launcher said about one address.
struct LaunchOutcome
{
    bool opened = false;
    std::optional<QString> error; // set when the launch failed rather than declined

    static LaunchOutcome answer(bool opened) { return {opened, std::nullopt}; }
    static LaunchOutcome failure(const QString &error) { return {false, error}; }
};

// Hands an address to the desktop and answers once the desktop has said
// whether something took it: an opener that ends with a failure means
// nothing opened it. Implementations may also throw; callers treat that as
// a failed launch.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;

    // In an external application (the default browser for web addresses).
    virtual QCoro::Task<LaunchOutcome> launchExternal(QUrl url) = 0;
    // In whatever way the platform opens such an address by default.
    virtual QCoro::Task<LaunchOutcome> launchDefault(QUrl url) = 0;
};
