/*
 * Runs one replaceable step with the dark flag, at once and once more from a timer; the second run
 * uses whichever step is set by then.
 */
#include "platform/title_bar.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
std::function<void(bool)> &applyStep()
{
    static std::function<void(bool)> step = [](bool) {};
    return step;
}
} // namespace

namespace TitleBar {
void setApplyStep(std::function<void(bool)> step)
{
    applyStep() = step ? std::move(step) : [](bool) {};
}
} // namespace TitleBar

void applyZarvoWindowsTitleBarDark(bool dark)
{
    applyStep()(dark);
    QTimer::singleShot(TitleBar::kRepeatMs, QCoreApplication::instance(), [dark] { applyStep()(dark); });
}
