#pragma once

#include <QUrl>

#include <functional>

// Opens the Google consent address in the user's browser (also used for the
// consent of extra Gmail accounts). Kept apart from the general URL opener:
// this address carries the sign-in's state and must reach a browser, not be
// rewritten or refused by the rules for addresses found in content.
//
// The environment variable ZARVO_BROWSER_OPENER names a program that is
// started with the address as its only argument instead of the desktop's
// browser (a machine without one, a scripted run).
namespace BrowserOpener {

// Whether the platform reports that it can open this address.
bool canOpen(const QUrl &url);
// Hands the address over; true when the platform accepted it.
bool open(const QUrl &url);

// Tests only: replaces the opener; an empty function restores the platform's.
void setForTests(std::function<bool(const QUrl &)> opener);

} // namespace BrowserOpener
