#pragma once

#include "home_widget_service.h"

// A widget host made of files in one folder, for tools/run and tests: the
// summary is written to "summary.json" (replaced whole, never half written),
// quick adds are read from "quick_adds.txt" (one memo line a line) and the
// launch mode from "launch_mode.txt". Each input file is taken once: it is
// moved aside before it is read, so a line a host appends meanwhile lands
// in a new file for the next take instead of being lost or read twice.
class FolderHomeWidget : public HomeWidgetService
{
public:
    explicit FolderHomeWidget(QString folder);

    bool hasHost() const override { return true; }
    void updateSummary(const HomeWidgetSummary &summary) override;
    std::optional<QString> consumeInitialQuickAddMode() override;
    QStringList consumePendingQuickAdds() override;

    QString summaryPath() const;
    QString quickAddsPath() const;
    QString launchModePath() const;

private:
    // The file's bytes, taken away from the folder; none when it is absent
    // or cannot be taken.
    std::optional<QByteArray> take(const QString &path) const;

    QString _folder;
};
