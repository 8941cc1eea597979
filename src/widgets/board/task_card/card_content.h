#pragma once

#include "widgets/board/browser_agent_row.h"
#include "widgets/board/task_card/card_shape.h"
#include "widgets/common/elided_label.h"

#include <QHash>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class CardContent;
class CardHeader;
class Chip;
class QLabel;
class TapBox;
class ZarvoProvider;
struct S;
struct TaskItem;

// A card's title. Its height at a width is asked for several times in one
// layout pass, each time at another width: a title whose advance bound fits
// the width takes one line without the line breaker, as the board measured it.
class CardTitle : public ElidedLabel
{
public:
    CardTitle(int maxLines, const CardContent &content, QWidget *parent);

    int heightForWidth(int width) const override;

private:
    const CardContent &_content;
    mutable QString _boundText;
    mutable QFont _boundFont;
    mutable int _bound = -1;
};

// What a task card shows inside its box, full or compact: the parts both
// forms have (the header, the title, the category and D-day chips, the
// alarm mark and the stars) and how each form lays them out and measures.
class CardContent : public QWidget
{
public:
    // What the card's controls do; the card decides, for the task it shows then.
    struct Actions
    {
        std::function<void()> toggle;
        std::function<void()> clarify;
        std::function<void()> enrich;
    };

    CardContent(ZarvoProvider &provider, QWidget *parent);

    virtual void applyTask(const TaskItem &task);
    // The form's own words in this language.
    virtual void applyTexts(const S &s);
    virtual void applyTheme(const TaskItem &task, bool dark);
    virtual void setNarrow(bool narrow) { Q_UNUSED(narrow); }
    // Whether a browser run works on the task, and what it shows.
    virtual void showBrowserRun(bool active, const std::optional<BrowserRunView> &run) = 0;

    virtual TaskCardShape shapeOf(const TaskItem &task) const;
    virtual int heightFor(const TaskCardShape &shape, int width) const = 0;
    virtual int browserRunExtra(const BrowserRunView &run, int width) = 0;
    virtual BrowserAgentRow *browserRow() const { return nullptr; }
    virtual QWidget *compactBrowserLine() const { return nullptr; }

protected:
    // The subclass builds its parts and hands the shared ones over.
    void adopt(CardHeader *header, ElidedLabel *title, Chip *category, Chip *dDay, QLabel *alarm, TapBox *stars,
               const Actions &actions);
    // How many lines the shape's title takes at this width, at most maxLines.
    int titleLines(const TaskCardShape &shape, int width, int maxLines) const;
    int lineSpacing() const;
    int chipHeight() const;
    // Sizes read from the parts go stale with other words or other fonts.
    void forgetSizes(bool fonts);

    ZarvoProvider &_provider;
    CardHeader *_header = nullptr;
    ElidedLabel *_title = nullptr;
    Chip *_categoryChip = nullptr;
    Chip *_dDayChip = nullptr;
    QLabel *_alarm = nullptr;
    TapBox *_stars = nullptr;
    int _titleFontSize = 13;

private:
    friend class CardTitle;
    int titleAdvanceBound(const QString &title) const;
    void forgetAdvances() const;

    // Title character -> advance (-1: not read yet).
    static constexpr char16_t kLatinAdvances = 0x250;
    static constexpr char16_t kHangulFirst = 0xAC00;
    static constexpr char16_t kHangulLast = 0xD7A3;
    mutable std::array<qint16, kLatinAdvances> _latinAdvances;
    mutable std::vector<qint16> _hangulAdvances;
    mutable QHash<char16_t, int> _charAdvances;
    mutable std::optional<int> _lineSpacing;
    mutable std::optional<int> _chipHeight;
};
