#pragma once

class ZarvoApp;

// Whole-app figures for the benchmark scripts (bench/startup.sh,
// bench/home.sh): with ZARVO_STARTUP_PROBE=1 the app prints the time of the
// first painted splash, then
// - at the login screen: the peak resident memory, and quits; or, with
//   ZARVO_PROBE_SIGN_IN=1, signs in (the stand-in's consent page is played
//   by the browser opener) and goes on at the home screen;
// - at the home screen: the time of its first frame (the first of its
//   fade-in), of the fade-in's end, and once it takes input the time, the
//   task count and the memory; then, with ZARVO_PROBE_SEED_FILE, makes that
//   file the current page and quits; with ZARVO_PROBE_PASTE_FILE, pastes the
//   file into the memo, reports the time until the board shows its tasks,
//   the longest event-loop stall and the memory, takes the paste out again,
//   reports the memory 8 s after the board is back and quits; with ZARVO_PROBE_TYPE_KEYS=N, types N
//   letters into the memo from the moment the home takes input (from
//   ZARVO_PROBE_TYPE_FROM_MS after start, if that is later), reports the
//   longest wait of a key then and in the seconds after, and the peak
//   memory of the first 20 s, and quits.
// Does nothing without the variable.
namespace StartupProbe {
void markProcessStart();
void attach(ZarvoApp &app);
} // namespace StartupProbe
