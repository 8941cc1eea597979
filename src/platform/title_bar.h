#pragma once

#include <functional>

// Makes the native title bar follow the dark-mode flag: applies at once and
// again 900 ms later, because the window may not exist yet at the first try.
// Off Windows the window manager draws the title bar, so the step does nothing.
void applyZarvoWindowsTitleBarDark(bool dark);

namespace TitleBar {
// The single application step; tests replace it to watch the calls.
void setApplyStep(std::function<void(bool)> step);
inline constexpr int kRepeatMs = 900;
} // namespace TitleBar
