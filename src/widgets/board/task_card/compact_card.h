#pragma once

#include "widgets/board/task_card/card_content.h"

// The grid card: the header with the D-day at the right, the title on at
// most two lines, the line of a browser run working on the task, and the
// category with the alarm mark and the stars at the bottom.
class CompactCard : public CardContent
{
public:
    CompactCard(ZarvoProvider &provider, const Actions &actions, QWidget *parent);

    void showBrowserRun(bool active, const std::optional<BrowserRunView> &run) override;
    int heightFor(const TaskCardShape &shape, int width) const override;
    int browserRunExtra(const BrowserRunView &run, int width) override;
    QWidget *compactBrowserLine() const override { return _browserLine; }

private:
    QWidget *_browserLine;
    QLabel *_browserText;
};
