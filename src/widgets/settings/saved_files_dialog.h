#pragma once

#include "widgets/common/barrier_dialog.h"

class SavedFilesPanel;
class ZarvoProvider;

// The saved files in a window of their own over the settings: a header with
// the folder icon, the title and a close button, a thin divider, then the
// saved-files panel, which follows the state object by itself.
class SavedFilesDialog : public BarrierDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 500;
    static constexpr int kCornerRadius = 16;

    static SavedFilesDialog *showFor(QWidget *host, ZarvoProvider &provider);

    SavedFilesDialog(ZarvoProvider &provider, QWidget *parent = nullptr);
    SavedFilesPanel *panel() const { return _panel; }

protected:
    QRect cardRect() const override;
    // Keys go to the dialog from the start; Escape closes it.
    void showEvent(QShowEvent *event) override;

private:
    SavedFilesPanel *_panel;
    QWidget *_close;
};
