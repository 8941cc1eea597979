#pragma once

class ZarvoApp;

// Start-up figures for the benchmark script: with ZARVO_STARTUP_PROBE=1 the
// app prints the time to the first painted splash and the peak resident
// memory once the login screen is up, then quits. Does nothing otherwise.
namespace StartupProbe {
void markProcessStart();
void attach(ZarvoApp &app);
} // namespace StartupProbe
