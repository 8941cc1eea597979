#pragma once

#include "models/home_widget_summary.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The bridge to a home-screen widget host. The desktop has none: its body
// completes at once and hands nothing back, and no summary is built for it.
// A platform with a host says so and gives the three operations a body.
class HomeWidgetService
{
public:
    virtual ~HomeWidgetService() = default;

    // Whether a widget host takes the summary. The desktop has none, and
    // building the summary of a long task list only to drop it cost some
    // milliseconds at every change of the tasks.
    virtual bool hasHost() const { return false; }
    // Hands the day's summary to the widget.
    virtual void updateSummary(const HomeWidgetSummary &summary);
    // The quick-add mode the widget launched the app with, taken once.
    virtual std::optional<QString> consumeInitialQuickAddMode();
    // Memo lines typed into the widget, oldest first, taken once.
    virtual QStringList consumePendingQuickAdds();

    // The desktop body, or the folder stand-in when ZARVO_HOME_WIDGET_DIR
    // names a folder (tools/run sets it).
    static std::unique_ptr<HomeWidgetService> create();
};
