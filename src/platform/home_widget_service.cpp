/*
 * Gives the base service bodies that do nothing, and picks the service the app uses.
 */
#include "home_widget_service.h"

#include "folder_home_widget.h"

void HomeWidgetService::updateSummary(const HomeWidgetSummary &)
{
}

std::optional<QString> HomeWidgetService::consumeInitialQuickAddMode()
{
    return std::nullopt;
}

QStringList HomeWidgetService::consumePendingQuickAdds()
{
    return {};
}

std::unique_ptr<HomeWidgetService> HomeWidgetService::create()
{
    // An unset variable and an empty one read the same here, and both give the base service.
    const QString folder = qEnvironmentVariable("ZARVO_HOME_WIDGET_DIR");
    if (folder.isEmpty())
        return std::make_unique<HomeWidgetService>();
    return std::make_unique<FolderHomeWidget>(folder);
}
