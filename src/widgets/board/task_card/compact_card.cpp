/*
 * Builds the grid card's column once, hands its parts to the base class through adopt(), and
 * computes the card's height by arithmetic. heightFor() repeats the margins and gaps set in the
 * constructor, so the two must change together. The browser line is left out of that height;
 * browserRunExtra() gives what it adds while a run is shown.
 */
#include "widgets/board/task_card/compact_card.h"

#include "theme/app_theme.h"
#include "widgets/board/task_card.h"
#include "widgets/board/task_card/card_geometry.h"
#include "widgets/board/task_card/card_header.h"
#include "widgets/board/task_card/chip_slot.h"
#include "widgets/common/chip.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/spinner.h"
#include "widgets/common/tap_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace CardGeometry;

CompactCard::CompactCard(ZarvoProvider &provider, const Actions &actions, QWidget *parent)
    : CardContent(provider, parent)
{
    _titleFontSize = 12;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kCompactMarginLeft, kCompactMarginV, kCompactMarginRight, kCompactMarginV);
    column->setSpacing(kCompactSpacing);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *header = new CardHeader({3, 14}, 6, {}, this);
    auto *dDay = new Chip(this);
    dDay->setObjectName(QStringLiteral("dDayChip"));
    top->addWidget(header);
    top->addStretch(1);
    top->addWidget(dDay);
    column->addLayout(top);

    auto *title = new CardTitle(kCompactTitleLines, *this, this);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    _browserLine = new QWidget(this);
    _browserLine->setObjectName(QStringLiteral("compactBrowserLine"));
    {
        auto *line = new QHBoxLayout(_browserLine);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(new Spinner(11, TaskCard::browserBlue(AppTheme::isDark), _browserLine));
        _browserText = new QLabel(_browserLine);
        QFont f = AppTheme::font(9);
        _browserText->setFont(f);
        _browserText->setStyleSheet(QStringLiteral("color: %1;").arg(TaskCard::browserBlue(AppTheme::isDark).name()));
        line->addWidget(_browserText, 1);
    }
    // A hidden widget takes neither height nor spacing in a box layout, so a card without a run
    // matches heightFor().
    _browserLine->hide();
    column->addWidget(_browserLine);
    // Takes the spare height, which keeps the last row at the bottom. A stretch brings no spacing
    // of its own, so there are just two gaps to count around the title.
    column->addStretch(1);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(5);
    auto *category = new Chip(this);
    category->setObjectName(QStringLiteral("categoryChip"));
    auto *alarm = new QLabel(this);
    alarm->setObjectName(QStringLiteral("alarmIcon"));
    alarm->setAttribute(Qt::WA_TranslucentBackground);
    alarm->setFixedSize(kIconSize, kIconSize);
    alarm->setAlignment(Qt::AlignCenter);
    auto *stars = new TapBox(this);
    stars->setObjectName(QStringLiteral("enrichButton"));
    stars->setFixedSize(kCompactStarsSize, kCompactStarsSize);
    // The slot has the only stretch in the row: a long category is cut while the alarm mark and
    // the stars keep their sizes.
    bottom->addWidget(new ChipSlot(category, this), 1);
    bottom->addWidget(alarm);
    bottom->addWidget(stars);
    column->addLayout(bottom);

    adopt(header, title, category, dDay, alarm, stars, actions);
}

void CompactCard::showBrowserRun(bool active, const std::optional<BrowserRunView> &run)
{
    // Visibility follows the flag alone; without a run the text falls back to zero seconds.
    _browserText->setText(QStringLiteral("Browser ") + TaskCard::formatSecs(run ? run->elapsedSeconds : 0));
    _browserLine->setVisible(active);
}

int CompactCard::heightFor(const TaskCardShape &shape, int width) const
{
    const int titleWidth = width - kCompactMarginLeft - kCompactMarginRight;
    const int top = qMax(kCheckboxSize, chipHeight());
    const int bottom = std::max({chipHeight(), kIconSize, kCompactStarsSize});
    // With chips 20 px high, a line spacing of 16 and a title on two lines: 8 + 20 + 6 + 32 + 6 +
    // 20 + 8 = 100. The first and last rows are each as high as their tallest part.
    return kCompactMarginV + top + kCompactSpacing + titleLines(shape, titleWidth, kCompactTitleLines) * lineSpacing()
        + kCompactSpacing + bottom + kCompactMarginV;
}

// The line holds a spinner and a label that does not wrap, so its height depends on neither the
// run nor the width. The column's spacing is added because one more gap appears with the line.
int CompactCard::browserRunExtra(const BrowserRunView &run, int width)
{
    Q_UNUSED(run);
    Q_UNUSED(width);
    return _browserLine->sizeHint().height() + layout()->spacing();
}
