#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// What a launcher said about one address.
struct LaunchOutcome
{
    bool opened = false;
    std::optional<QString> error; // set when the launch failed rather than declined

    static LaunchOutcome answer(bool opened) { return {opened, std::nullopt}; }
    static LaunchOutcome failure(const QString &error) { return {false, error}; }
};

// Hands an address to the desktop. Implementations may also throw; callers
// treat that as a failed launch.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;

    // In an external application (the default browser for web addresses).
    virtual LaunchOutcome launchExternal(const QUrl &url) = 0;
    // In whatever way the platform opens such an address by default.
    virtual LaunchOutcome launchDefault(const QUrl &url) = 0;
};
