#pragma once

#include "utils/url_launcher.h"

// The desktop's own opener (xdg-open and portals behind QDesktopServices).
// Linux has one way to open an address, so both modes use it.
class DesktopUrlLauncher final : public UrlLauncher
{
public:
    LaunchOutcome launchExternal(const QUrl &url) override;
    LaunchOutcome launchDefault(const QUrl &url) override;
};
