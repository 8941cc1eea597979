#pragma once

#include "widgets/board/task_card/card_content.h"

class CardActions;
class CardChips;
class QHBoxLayout;
class QVBoxLayout;
class SubtaskProgress;

// The list card: the header at the left; the title, the chips (or the
// browser row while a run works on the task) and the subtask line in the
// middle; the marks and buttons at the right.
class FullCard : public CardContent
{
public:
    FullCard(ZarvoProvider &provider, const Actions &actions, QWidget *parent);

    void applyTask(const TaskItem &task) override;
    void applyTexts(const S &s) override;
    void applyTheme(const TaskItem &task, bool dark) override;
    void setNarrow(bool narrow) override;
    void showBrowserRun(bool active, const std::optional<BrowserRunView> &run) override;
    TaskCardShape shapeOf(const TaskItem &task) const override;
    int heightFor(const TaskCardShape &shape, int width) const override;
    int browserRunExtra(const BrowserRunView &run, int width) override;
    BrowserAgentRow *browserRow() const override { return _browserRow; }

private:
    // The browser row, built on first need: few cards ever need it, and
    // every card on the first screen would pay for it.
    BrowserAgentRow *ensureBrowserRow();
    int subtaskLineHeight() const;

    QHBoxLayout *_row;
    QVBoxLayout *_column;
    CardChips *_chips;
    SubtaskProgress *_subtasks;
    CardActions *_actions;
    BrowserAgentRow *_browserRow = nullptr;
    bool _narrow = false;
    mutable std::optional<int> _subtaskLine;
};
