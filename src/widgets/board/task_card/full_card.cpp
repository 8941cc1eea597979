/*
 * Assembles the list card and passes task, texts and theme on to its parts. Heights come from
 * arithmetic instead of the layout: shapeOf() takes from a task what matters, and heightFor()
 * turns that and a width into a height, so one card can answer for many tasks. The sums repeat the
 * constructor's and setNarrow()'s margins and gaps, so layout and sums must change together. The
 * browser row stays null until first needed.
 */
#include "widgets/board/task_card/full_card.h"

#include "models/task_item.h"
#include "providers/browser/browser_agent_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/board/task_card/card_actions.h"
#include "widgets/board/task_card/card_chips.h"
#include "widgets/board/task_card/card_geometry.h"
#include "widgets/board/task_card/card_header.h"
#include "widgets/board/task_card/subtask_progress.h"
#include "widgets/common/chip.h"
#include "widgets/common/elided_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace CardGeometry;

FullCard::FullCard(ZarvoProvider &provider, const Actions &actions, QWidget *parent)
    : CardContent(provider, parent)
    , _row(new QHBoxLayout(this))
    , _column(new QVBoxLayout)
{
    _row->setContentsMargins(kFullMarginLeft, kFullMarginV, kFullMarginRight, kFullMarginV);
    _row->setSpacing(kRowSpacing);

    auto *header = new CardHeader({kBarWidth, kBarHeight}, kRowSpacing, Qt::AlignTop, this);
    _row->addWidget(header, 0, Qt::AlignTop);

    _column->setSpacing(kColumnSpacing);
    _column->setContentsMargins(0, 0, 0, 0);
    auto *title = new CardTitle(kFullTitleLines, *this, this);
    title->setObjectName(QStringLiteral("title"));
    _column->addWidget(title);
    _chips = new CardChips(this);
    _column->addWidget(_chips);
    _subtasks = new SubtaskProgress(this);
    _column->addWidget(_subtasks);
    // The only stretch in the row, so the title and chips get all the width that the header and
    // the buttons leave.
    _row->addLayout(_column, 1);

    _actions = new CardActions(this);
    _actions->setOnClarify(actions.clarify);
    _row->addWidget(_actions, 0, Qt::AlignTop);

    adopt(header, title, _chips->category(), _chips->dDay(), _actions->alarm(), _actions->stars(), actions);
}

void FullCard::applyTask(const TaskItem &task)
{
    CardContent::applyTask(task);
    _chips->applyTask(task);
    _actions->applyTask(task);
    _subtasks->setVisible(task.hasSubtasks());
    // Comes after the chips have taken the new task, since their places depend on what they now
    // show.
    _chips->relayout();
    const int total = task.subtasks ? int(task.subtasks->size()) : 0;
    _subtasks->setProgress(task.subtasksDone(), total);
}

void FullCard::applyTexts(const S &s)
{
    CardContent::applyTexts(s);
    _chips->applyTexts(s);
    if (_browserRow)
        _browserRow->setStrings(s);
    _subtaskLine.reset();
}

void FullCard::applyTheme(const TaskItem &task, bool dark)
{
    CardContent::applyTheme(task, dark);
    _chips->applyTheme(dark);
    const ThemeData theme = AppTheme::current(dark);
    _subtasks->setTextColor(theme.smallText);
    _actions->applyTheme(theme.smallText, devicePixelRatioF());
    _subtaskLine.reset();
}

// The caller decides what is narrow. heightFor() switches at kNarrowWidth by itself, so the caller
// has to use the same limit or the computed height will not match the layout.
void FullCard::setNarrow(bool narrow)
{
    if (narrow == _narrow)
        return;
    _narrow = narrow;
    _row->setContentsMargins(narrow ? kNarrowMarginLeft : kFullMarginLeft, kFullMarginV,
                             narrow ? kNarrowMarginRight : kFullMarginRight, kFullMarginV);
    _row->setSpacing(narrow ? kNarrowRowSpacing : kRowSpacing);
    _header->setSpacing(narrow ? kNarrowRowSpacing : kRowSpacing);
    _actions->setNarrow(narrow);
}

// Returns the one row, building it hidden at first use. It takes the current strings here because
// an earlier applyTexts() found no row to give them to. The callbacks may capture this, as the row
// is the card's child and is destroyed with it.
BrowserAgentRow *FullCard::ensureBrowserRow()
{
    if (_browserRow)
        return _browserRow;
    _browserRow = new BrowserAgentRow(this);
    _browserRow->onSubmit = [this](const QString &runKey, const QString &text, bool secret) {
        _provider.browser().submitBrowserUserAssist(runKey, text, secret);
    };
    _browserRow->onSkip = [this](const QString &runKey) { _provider.browser().skipBrowserUserAssist(runKey); };
    _browserRow->hide();
    _browserRow->setStrings(_provider.s());
    // Directly under the chips, whose place it takes while they are hidden.
    _column->insertWidget(_column->indexOf(_chips) + 1, _browserRow);
    return _browserRow;
}

void FullCard::showBrowserRun(bool active, const std::optional<BrowserRunView> &run)
{
    if (active)
        ensureBrowserRow();
    // A row that exists is updated even when no run is active, so an empty run reaches it too. Row
    // and chips swap visibility, which browserRunExtra() counts on.
    if (_browserRow) {
        _browserRow->setRun(run);
        _browserRow->setVisible(active);
    }
    _chips->setVisible(!active);
}

TaskCardShape FullCard::shapeOf(const TaskItem &task) const
{
    TaskCardShape shape = CardContent::shapeOf(task);
    // A completed task shows no alarm, so it must not reserve room for one.
    shape.alarm = task.alarmDateTime && !task.isCompleted;
    shape.clarify = task.needsClarification;
    shape.subtasks = task.hasSubtasks();
    _chips->addWidths(task, _provider.s(), shape);
    return shape;
}

int FullCard::subtaskLineHeight() const
{
    // Measured once and kept, as heightFor() may ask for many tasks; applyTexts() and applyTheme()
    // drop the value so that it is measured again.
    if (!_subtaskLine)
        _subtaskLine = _subtasks->lineHeight();
    return *_subtaskLine;
}

namespace {

// The width the row leaves its middle column, with every fixed part and gap
// counted as the layout counts them.
int fixedWidth(bool narrow, bool clarify, bool alarm)
{
    if (narrow) {
        // Buttons in one column: as wide as the widest.
        return kNarrowMarginLeft + kBarWidth + kNarrowRowSpacing + kCheckboxSize + kNarrowRowSpacing
            + kNarrowRowSpacing + kStarsSize + kNarrowMarginRight;
    }
    // Without marks this is 110, so a 400 px card leaves 290. The place beside the stars is
    // counted even without the clarify button, at 16 px instead of 20; an alarm adds another 24.
    int fixed = kFullMarginLeft + kBarWidth + kRowSpacing + kCheckboxSize + kRowSpacing + kRowSpacing + kStarsSize
        + kRowSpacing + (clarify ? kClarifySize : kIconSize) + kFullMarginRight;
    if (alarm)
        fixed += kRowSpacing + kIconSize;
    return fixed;
}

} // namespace

int FullCard::heightFor(const TaskCardShape &shape, int width) const
{
    const bool narrow = width < kNarrowWidth;
    int icons = kStarsSize;
    if (narrow) {
        // Buttons in one column: as high as all of them.
        if (shape.alarm)
            icons += kNarrowIconSpacing + kIconSize;
        if (shape.clarify)
            icons += kNarrowIconSpacing + kClarifySize;
    }
    // Never below 1, so the line counts get a positive width even on a card narrower than its
    // fixed parts.
    const int columnWidth = qMax(1, width - fixedWidth(narrow, shape.clarify, shape.alarm));
    // The gap under the title is counted even when there are no chips and their height is 0.
    int column = titleLines(shape, columnWidth, kFullTitleLines) * lineSpacing() + kColumnSpacing
        + ChipFlow::heightFor(shape.chipWidths(), chipHeight(), columnWidth);
    if (shape.subtasks)
        column += kColumnSpacing + kSubtaskTopMargin + subtaskLineHeight();
    // The tallest part sets the row. One title line of 18 px and one line of 20 px chips make a
    // column of 18 + 5 + 20 = 43, above the bar's 28 and the stars' 22, and the card is 10 + 43 +
    // 10 + 6 = 69 high.
    const int row = std::max({kBarHeight, kCheckboxSize, icons, column});
    return kFullMarginV + row + kFullMarginV + kCardGap;
}

int FullCard::browserRunExtra(const BrowserRunView &run, int width)
{
    const int column = qMax(1, width - fixedWidth(width < kNarrowWidth, false, false));
    // Measures with the real row, so this call may build it and leaves it holding the given run.
    // It does not change whether the row is shown.
    ensureBrowserRow();
    _browserRow->setRun(run);
    QLayout *layout = _browserRow->layout();
    const int rowHeight = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(column)
                                                                : _browserRow->sizeHint().height();
    // The row replaces the chips, so only what exceeds one chip line is extra: a 90 px row over 20
    // px chips adds 70. A lower row adds nothing.
    return qMax(0, rowHeight - chipHeight());
}
