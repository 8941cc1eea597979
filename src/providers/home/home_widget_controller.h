#pragma once

#include "models/home_widget_summary.h"

#include <QObject>

#include <memory>

#include <qcoro/qcorotask.h>

class HomeWidgetService;
class ZarvoProvider;

// The day's summary for a home-screen widget and the widget's way in: quick
// adds and the launch mode it collected while the app was closed.
class HomeWidgetController : public QObject
{
public:
    explicit HomeWidgetController(ZarvoProvider &provider);
    ~HomeWidgetController() override;

    // The bridge to the widget host (ZarvoProvider.homeWidget).
    HomeWidgetService &homeWidget() const { return *_homeWidget; }
    // Tests: another bridge in place of the one the environment chose.
    void setHomeWidgetForTests(std::unique_ptr<HomeWidgetService> bridge);

    // Rebuilt from the current state on every call.
    HomeWidgetSummary _buildHomeWidgetSummary() const;
    // Builds the summary and hands it to the bridge; after each data change.
    void _updateHomeWidgetSummary();
    // Each pending widget line, in order, becomes a memo line of the current page.
    QCoro::Task<> _consumeHomeWidgetQuickAdds();
    // "free" or "structured" asks the home screen for that quick-add dialog.
    QCoro::Task<> _consumeHomeWidgetInitialQuickAddMode();
    // Start-up: quick adds, launch mode, then the summary.
    QCoro::Task<> _bootstrapHomeWidget();

private:
    ZarvoProvider &_provider;
    std::unique_ptr<HomeWidgetService> _homeWidget;
};
