#pragma once

#include "models/home_widget_summary.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The bridge to a home-screen widget host. The desktop has none: its body
// completes at once and hands nothing back, so the summary is built and
// dropped. A platform with a host gives the three operations a body.
class HomeWidgetService
{
public:
    virtual ~HomeWidgetService() = default;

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
