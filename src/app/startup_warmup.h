#pragma once

#include <future>
#include <vector>

// Libraries and pools that start-up needs on the way to the home screen and
// that load as well on spare threads while the main thread builds the
// window: each would otherwise cost the main thread some milliseconds. The
// work only loads and warms; nothing here changes what start-up does, and a
// part that fails to warm simply loads when first used, as before.
class StartupWarmup
{
public:
    // Before the application object: what needs no Qt application.
    void beforeApplication();
    // Right after it: what Qt loads through its plugins and pools.
    void afterApplication();
    // Waits for the spare threads, long done by the time main returns.
    ~StartupWarmup();

private:
    std::vector<std::future<void>> _running;
};
