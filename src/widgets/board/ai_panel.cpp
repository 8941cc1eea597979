#include "widgets/board/ai_panel.h"

#include "platform/memory_release.h"
#include "providers/browser/browser_agent_controller.h"
#include "providers/home/home_controller.h"
#include "providers/memo/enrichment_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/calendar/calendar_reposition_button.h"
#include "widgets/cycles/cycle_bubble.h"
#include "widgets/cycles/cycle_panel.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/filled_box.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/glyph_icon.h"
#include "utils/idle_slices.h"
#include "widgets/common/spinner.h"
#include "widgets/common/style_sheet.h"
#include "widgets/common/tap_box.h"
#include "widgets/board/completion_undo_notice.h"
#include "widgets/board/task_board_section.h"
#include "widgets/board/task_card.h"
#include "widgets/board/task_palette.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {
constexpr int kBubbleTop = 38;
constexpr int kIconOnlyWidth = 24;
// The list / grid button: its icon, then its label.
constexpr int kListGridLabelX = 22;
constexpr int kBubbleRight = 12;
constexpr int kNarrowHeaderWidth = 340;
const QColor kCycleDot(0xEF, 0x44, 0x44);

QString quoted(const TaskItem &task)
{
    QString text = QLatin1Char('"') + task.cleanDisplayText() + QStringLiteral("\" ");
    if (const auto d = task.dDayText())
        text += *d;
    return text;
}

// The task's own words in the clarify dialog, on a rounded fill with room
// around them.
class RawTextLabel : public QLabel
{
public:
    RawTextLabel(const QString &text, const QColor &fill, QWidget *parent)
        : QLabel(text, parent)
        , _fill(fill)
    {
        setMargin(10);
        // Set in by half an "x", as a framed label's text is.
        setIndent(fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter p(this);
            FilledBox::paint(p, rect(), _fill, {}, kRadius);
        }
        QLabel::paintEvent(event);
    }

private:
    static constexpr int kRadius = 8;
    QColor _fill;
};

QFont segmentFont(bool selected)
{
    return TextStyle{11, selected ? QFont::Bold : QFont::Medium, 0, 0, {}}.font();
}

// The width a segment of the view toggle needs to show its label whole,
// measured in the selected (widest) weight so that selecting it cuts nothing.
int segmentNeed(const QString &label, bool dot, int badge, bool withIcon)
{
    const QFontMetrics fm(segmentFont(true));
    int width = 16 + fm.horizontalAdvance(label);
    if (dot)
        width += 6 + 4;
    if (withIcon)
        width += 12 + 4;
    if (badge > 0)
        width += 4 + fm.horizontalAdvance(QString::number(badge)) + 8;
    return width;
}

QFont listGridFont()
{
    return TextStyle{11, QFont::DemiBold, 0, 0, {}}.font();
}

void paintSegment(QPainter &p, const TapBox &box, bool selected, const QString &label, bool dot, int badge,
                  bool withIcon)
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    const QColor accent = TaskPalette::accent(theme.dark);
    const QRectF r = QRectF(box.rect()).adjusted(1, 1, -1, -1);
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.surface);
        p.drawRoundedRect(r, 6, 6);
    }
    const QColor fg = selected ? accent : (box.isHovered() ? theme.secondaryText : theme.smallText);
    const QFont font = segmentFont(selected);
    const QFontMetrics fm(font);
    const QString badgeText = QString::number(badge);
    const int badgeW = badge > 0 ? fm.horizontalAdvance(badgeText) + 8 : 0;
    // A narrow segment drops its icon first, then cuts its label; the
    // count stays whole.
    const int room = box.width() - 8;
    const int extras = (dot ? 6 + 4 : 0) + (badge > 0 ? 4 + badgeW : 0);
    if (withIcon && fm.horizontalAdvance(label) + extras + 16 > room)
        withIcon = false;
    const QString shown = fm.elidedText(label, Qt::ElideRight, std::max(0, room - extras - (withIcon ? 16 : 0)));
    int width = fm.horizontalAdvance(shown) + extras;
    if (withIcon)
        width += 12 + 4;
    qreal x = std::max(4.0, (box.width() - width) / 2.0);
    const qreal cy = box.height() / 2.0;
    if (dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(kCycleDot);
        p.drawEllipse(QPointF(x + 3, cy), 3, 3);
        x += 10;
    }
    if (withIcon) {
        GlyphIcon::paint(p, QRectF(x, cy - 6, 12, 12), GlyphIcon::Kind::repeat, fg);
        x += 16;
    }
    p.setFont(font);
    p.setPen(fg);
    p.drawText(QRectF(x, 0, fm.horizontalAdvance(shown) + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    x += fm.horizontalAdvance(shown) + 4;
    if (badge > 0) {
        const QRectF b(x, cy - 7, badgeW, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(TaskPalette::withAlpha(accent, 0.15));
        p.drawRoundedRect(b, 7, 7);
        p.setPen(accent);
        p.drawText(b, Qt::AlignCenter, badgeText);
    }
}

} // namespace

AiPanel::AiPanel(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("aiPanel"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(14, 12, 14, 8);
    root->setSpacing(10);

    buildHeader();
    root->addWidget(_header);

    _body = new QStackedWidget(this);
    _taskView = new QWidget(_body);
    auto *tv = new QVBoxLayout(_taskView);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(8);
    tv->addWidget(buildSummary());
    tv->addWidget(buildTabs());
    _insight = new ElidedLabel(1, _taskView);
    _insight->setObjectName(QStringLiteral("insightLine"));
    _insight->setFont(TextStyle{12, QFont::Medium, 0, 0, {}}.font());
    tv->addWidget(_insight);
    _pages = new QStackedWidget(_taskView);
    _pages->addWidget(buildPage(0));
    _pages->addWidget(buildPage(1));
    tv->addWidget(_pages, 1);
    _dragHint = new QLabel(_taskView);
    _dragHint->setObjectName(QStringLiteral("dragHint"));
    _dragHint->setAlignment(Qt::AlignCenter);
    _dragHint->setWordWrap(true);
    _dragHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _dragHint->setFont(TextStyle{11, QFont::Normal, 0, 0, {}}.font());
    tv->addWidget(_dragHint);
    _undoNotice = new CompletionUndoNotice(_provider, _taskView);
    tv->addWidget(_undoNotice);
    _body->addWidget(_taskView);
    // The cycle view is built when first opened: most sessions never open
    // it, and built, it follows every change of the state.
    root->addWidget(_body, 1);

    for (int i = 0; i < kTaskPriorityCount; ++i)
        _prioritySections.append(makeSection(_pageContent[0]));

    _bubble = new CycleBubble(this);
    _bubble->hide();
    _bubble->setOnTap([this] {
        _provider.home().dismissCycleBubble();
        _provider.home().setCycleView(true);
    });

    connect(&_provider, &ZarvoProvider::changed, this, &AiPanel::refresh);
    refresh();
}

TaskBoardSection *AiPanel::makeSection(QWidget *parent)
{
    auto *section = new TaskBoardSection(_provider, [this](const TaskItem &task) { openClarifyDialog(task); }, parent);
    section->setViewport(_scroll[parent == _pageContent[0] ? 0 : 1]->viewport());
    auto *layout = static_cast<QVBoxLayout *>(parent->layout());
    // Sections stand before the trailing stretch.
    layout->insertWidget(layout->count() - 1, section);
    section->hide();
    return section;
}

void AiPanel::buildHeader()
{
    _header = new QWidget(this);
    // The onboarding guide points at the header under this name.
    _header->setObjectName(QStringLiteral("aiScheduler"));
    _headerGrid = new QGridLayout(_header);
    _headerGrid->setContentsMargins(0, 0, 0, 0);
    _headerGrid->setHorizontalSpacing(8);
    _headerGrid->setVerticalSpacing(6);
    _headerIcon = new GlyphLabel(GlyphIcon::Kind::stars, 18, _header);
    _headerGrid->addWidget(_headerIcon, 0, 0);
    _title = new ElidedLabel(1, _header);
    _title->setObjectName(QStringLiteral("boardTitle"));
    _title->setFont(TextStyle{15, QFont::Bold, 0, 0, {}}.font());
    _title->setMinimumWidth(0);
    _headerGrid->addWidget(_title, 0, 1);
    _headerGrid->setColumnStretch(1, 1);
    _spinner = new Spinner(14, TaskPalette::accent(false), _header);
    _spinner->hide();
    _headerGrid->addWidget(_spinner, 0, 2);

    // The view toggle, the list / grid switch and the calendar button stand
    // beside the title, or under it on a narrow board.
    _headerTools = new QWidget(_header);
    _headerTools->setObjectName(QStringLiteral("boardHeaderTools"));
    // A flow, so that on a very narrow board the list / grid switch goes
    // under the view toggle rather than cutting its labels.
    auto *h = new FlowLayout(_headerTools, Qt::AlignRight, 8, 4);
    _headerGrid->addWidget(_headerTools, 0, 3);

    _toggle = new FilledBox(_headerTools);
    _toggle->setObjectName(QStringLiteral("viewToggle"));
    auto *t = new QHBoxLayout(_toggle);
    t->setContentsMargins(2, 2, 2, 2);
    t->setSpacing(0);
    _tasksSegment = new TapBox(_toggle);
    _tasksSegment->setObjectName(QStringLiteral("tasksSegment"));
    _tasksSegment->setFixedSize(kIconOnlyWidth * 2, 24);
    _tasksSegment->setOnTap([this] { _provider.home().setCycleView(false); });
    _tasksSegment->setPainter([this](QPainter &p, const TapBox &box) {
        paintSegment(p, box, !_showCycleView, _provider.s().tx("AiPanel", "Tasks"), false, 0, false);
    });
    _cycleSegment = new TapBox(_toggle);
    _cycleSegment->setObjectName(QStringLiteral("cycleSegment"));
    _cycleSegment->setFixedSize(kIconOnlyWidth * 3, 24);
    _cycleSegment->setOnTap([this] { _provider.home().setCycleView(true); });
    _cycleSegment->setPainter([this](QPainter &p, const TapBox &box) {
        paintSegment(p, box, _showCycleView, _provider.s().tx("AiPanel", "Cycle"), _cycleDot, _activeCycles,
                     !_narrowHeader);
    });
    t->addWidget(_tasksSegment);
    t->addWidget(_cycleSegment);
    h->addWidget(_toggle);

    _listGrid = new TapBox(_headerTools);
    _listGrid->setObjectName(QStringLiteral("listGridButton"));
    _listGrid->setFixedSize(kIconOnlyWidth, 24);
    _listGrid->setOnTap([this] { setGrid(!_isGrid); });
    _listGrid->setPainter([this](QPainter &p, const TapBox &box) {
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        const QColor fg = _isGrid ? TaskPalette::accent(theme.dark) : theme.secondaryText;
        if (box.isHovered() || _isGrid) {
            p.setPen(Qt::NoPen);
            p.setBrush(_isGrid ? TaskPalette::withAlpha(fg, 0.1) : theme.divider);
            p.drawRoundedRect(QRectF(box.rect()), 6, 6);
        }
        GlyphIcon::paint(p, QRectF(6, 6, 12, 12), _isGrid ? GlyphIcon::Kind::grid : GlyphIcon::Kind::list, fg);
        const QString label = listGridLabel();
        const QFont font = listGridFont();
        if (_narrowHeader || box.width() < kListGridLabelX + QFontMetrics(font).horizontalAdvance(label) + 2)
            return; // the icon alone says the mode on a narrow board
        p.setFont(font);
        p.setPen(fg);
        p.drawText(QRectF(kListGridLabelX, 0, box.width() - kListGridLabelX, box.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, label);
    });
    h->addWidget(_listGrid);

    // The calendar button, here while the calendar sits beside the board.
    _calendarButtonSlot = new QWidget(_headerTools);
    _calendarButtonSlot->setObjectName(QStringLiteral("calendarRepositionSlot"));
    _calendarButtonSlot->setFixedSize(24, 24);
    new CalendarRepositionButton(_provider, 24, _calendarButtonSlot);
    h->addWidget(_calendarButtonSlot);
}

QString AiPanel::listGridLabel() const
{
    const S s = _provider.s();
    return _isGrid ? s.tx("AiPanel", "Grid") : s.tx("AiPanel", "List");
}

QWidget *AiPanel::buildSummary()
{
    _summary = new FilledBox(_taskView);
    _summary->setObjectName(QStringLiteral("summaryBar"));
    _summaryGrid = new QGridLayout(_summary);
    _summaryGrid->setContentsMargins(6, 8, 6, 8);
    _summaryGrid->setHorizontalSpacing(0);
    _summaryGrid->setVerticalSpacing(8);
    auto *h = _summaryGrid;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            _statDividers[i - 1] = new QWidget(_summary);
            _statDividers[i - 1]->setFixedSize(1, 26);
            h->addWidget(_statDividers[i - 1], 0, 2 * i - 1, Qt::AlignVCenter);
        }
        auto *cell = new QWidget(_summary);
        _statCells[i] = cell;
        auto *v = new QVBoxLayout(cell);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(1);
        _statValues[i] = new QLabel(cell);
        _statValues[i]->setAlignment(Qt::AlignCenter);
        _statValues[i]->setFont(TextStyle{18, QFont::Bold, 0, 0, {}}.font());
        _statCaptions[i] = new QLabel(cell);
        _statCaptions[i]->setAlignment(Qt::AlignCenter);
        _statCaptions[i]->setFont(TextStyle{11, QFont::Medium, 0, 0, {}}.font());
        // The grid decides the cells' widths, never their texts.
        _statValues[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        _statCaptions[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        v->addWidget(_statValues[i]);
        v->addWidget(_statCaptions[i]);
        h->addWidget(cell, 0, 2 * i);
        h->setColumnStretch(2 * i, 1);
    }
    return _summary;
}

QWidget *AiPanel::buildTabs()
{
    auto *bar = new QWidget(_taskView);
    bar->setObjectName(QStringLiteral("boardTabs"));
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    for (int i = 0; i < 2; ++i) {
        auto *tab = new TapBox(bar);
        tab->setObjectName(i == 0 ? QStringLiteral("priorityTab") : QStringLiteral("categoryTab"));
        tab->setFixedHeight(30);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tab->setOnTap([this, i] { setTabIndex(i); });
        tab->setPainter([this, i](QPainter &p, const TapBox &box) {
            const ThemeData theme = AppTheme::current(AppTheme::isDark);
            const bool selected = _tab == i;
            const QColor accent = TaskPalette::accent(theme.dark);
            p.setPen(Qt::NoPen);
            p.setBrush(theme.divider);
            p.drawRect(QRectF(0, box.height() - 1, box.width(), 1));
            if (selected) {
                p.setBrush(accent);
                p.drawRoundedRect(QRectF(0, box.height() - 2, box.width(), 2), 1, 1);
            }
            p.setFont(TextStyle{13, selected ? QFont::Bold : QFont::Medium, 0, 0, {}}.font());
            p.setPen(selected ? accent : theme.smallText);
            const S s = _provider.s();
            const QString label = i == 0 ? s.tx("AiPanel", "Priority") : s.tx("AiPanel", "Category");
            p.drawText(box.rect(), Qt::AlignCenter, p.fontMetrics().elidedText(label, Qt::ElideRight, box.width() - 6));
        });
        _tabButtons[i] = tab;
        h->addWidget(tab, 1);
    }
    return bar;
}

QScrollArea *AiPanel::buildPage(int tab)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(tab == 0 ? QStringLiteral("priorityPage") : QStringLiteral("categoryPage"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll[tab] = scroll;
    // Cards exist only where the page looks: scrolling and a new viewport
    // size make and give away cards.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, tab] { syncCards(tab); });
    scroll->viewport()->installEventFilter(this);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("boardContent"));
    auto *v = new QVBoxLayout(content);
    // A scroll bar drawn over the content (a transient style) must not
    // cover the cards' right edge.
    const bool overlay = scroll->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, scroll->verticalScrollBar());
    v->setContentsMargins(0, 4, overlay ? scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0, 4);
    v->setSpacing(0);

    auto *empty = new QWidget(content);
    empty->setObjectName(QStringLiteral("emptyState"));
    auto *ev = new QVBoxLayout(empty);
    ev->setContentsMargins(0, 60, 0, 0);
    ev->setSpacing(8);
    auto *icon = new GlyphLabel(GlyphIcon::Kind::stars, 36, empty);
    icon->setColor(QColor(0xA7, 0x8B, 0xFA));
    ev->addWidget(icon, 0, Qt::AlignHCenter);
    _emptyTitle[tab] = new QLabel(empty);
    _emptyTitle[tab]->setAlignment(Qt::AlignCenter);
    _emptyTitle[tab]->setFont(TextStyle{14, QFont::DemiBold, 0, 0, {}}.font());
    _emptySub[tab] = new QLabel(empty);
    _emptySub[tab]->setAlignment(Qt::AlignCenter);
    _emptySub[tab]->setFont(TextStyle{12, QFont::Normal, 0, 0, {}}.font());
    ev->addWidget(_emptyTitle[tab]);
    ev->addWidget(_emptySub[tab]);
    v->addWidget(empty);
    v->addStretch(1);
    scroll->setWidget(content);
    // The board's own surface shows through the page.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The page paints nothing of its own: when a section grows or shrinks,
    // only the strip it uncovers is painted, not every card in view again.
    content->setAttribute(Qt::WA_StaticContents);
    _pageContent[tab] = content;
    _empty[tab] = empty;
    return scroll;
}

// What the counters and the insight line read of a list, in one pass: at
// 20,000 tasks four passes over the list took 2 ms of the turn it landed in.
struct TaskListTally
{
    // Over every task, completed or not: the counters.
    int urgent = 0;
    int today = 0;
    int review = 0;
    // Over the open tasks: the insight line.
    int remaining = 0;
    int completed = 0;
    int openUrgent = 0;
    int openDeadline = 0;
    int openToday = 0;
    const TaskItem *firstUrgent = nullptr;
    const TaskItem *firstDeadline = nullptr;

    explicit TaskListTally(const QList<TaskItem> &tasks)
    {
        for (const TaskItem &t : tasks) {
            urgent += t.priority == TaskPriority::urgent;
            today += t.priority == TaskPriority::today;
            review += t.needsClarification;
            if (t.isCompleted) {
                ++completed;
                continue;
            }
            ++remaining;
            if (t.priority == TaskPriority::urgent) {
                if (openUrgent++ == 0)
                    firstUrgent = &t;
            } else if (t.priority == TaskPriority::deadline) {
                if (openDeadline++ == 0)
                    firstDeadline = &t;
            } else if (t.priority == TaskPriority::today) {
                ++openToday;
            }
        }
    }
};

namespace {

std::optional<AiPanel::Insight> insightOf(const TaskListTally &tally, qsizetype size, const S &s, int completedToday)
{
    if (size == 0)
        return std::nullopt;
    // Completed tasks leave the list with their line: the day's completions
    // are counted where they happen.
    const int done = completedToday + tally.completed;
    const auto n = [](qsizetype v) { return QString::number(v); };
    QString headline;
    QString remark;
    if (tally.openUrgent > 0) {
        headline = s.tx("AiPanel", "%1 urgent — %2").arg(n(tally.openUrgent), quoted(*tally.firstUrgent));
        remark = s.tx("AiPanel", "%1 remaining, %2 done. Focus on urgent items first.").arg(n(tally.remaining), n(done));
    } else if (tally.openDeadline > 0) {
        headline = s.tx("AiPanel", "Deadline approaching: ") + quoted(*tally.firstDeadline);
        remark = s.tx("AiPanel", "No urgents, but %1 deadlines approaching.").arg(n(tally.openDeadline));
    } else if (tally.openToday > 0) {
        headline = s.tx("AiPanel", "You have %1 tasks for today.").arg(n(tally.openToday));
        remark = s.tx("AiPanel", "Good progress! %1 completed so far.").arg(n(done));
    } else {
        headline = s.tx("AiPanel", "No urgent items.");
        remark = s.tx("AiPanel", "Managing %1 items, %2 completed.").arg(n(tally.remaining), n(done));
    }
    return AiPanel::Insight{headline + QStringLiteral("  ·  ") + remark, tally.openUrgent > 0};
}
} // namespace

std::optional<AiPanel::Insight> AiPanel::insight(const QList<TaskItem> &tasks, const S &s, int completedToday)
{
    return insightOf(TaskListTally(tasks), tasks.size(), s, completedToday);
}

void AiPanel::setTabIndex(int index)
{
    index = qBound(0, index, 1);
    if (_tab == index)
        return;
    // The page left shows the waiting list before the other is brought to it.
    finishRegroup();
    _tab = index;
    refreshStalePage(index);
    _pages->setCurrentIndex(index);
    for (TapBox *tab : _tabButtons)
        tab->update();
    // The page left gives its cards away; the page shown makes its own.
    syncCards(1 - index);
    syncCards(index);
    fitToWidth();
}

void AiPanel::syncCards(int tab)
{
    for (TaskBoardSection *section : tab == 0 ? _prioritySections : _categorySections)
        section->syncCards();
}

bool AiPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        for (int tab = 0; tab < 2; ++tab)
            if (_scroll[tab] && watched == _scroll[tab]->viewport())
                syncCards(tab);
    }
    return QWidget::eventFilter(watched, event);
}

void AiPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncCards(_tab);
}

void AiPanel::setGrid(bool grid)
{
    if (_isGrid == grid)
        return;
    _isGrid = grid;
    _listGrid->update();
    refresh();
}

void AiPanel::applyTheme()
{
    const bool dark = AppTheme::isDark;
    _appliedDark = dark;
    _fitDrawn.reset();
    const ThemeData theme = AppTheme::current(dark);
    _headerIcon->setColor(dark ? QColor(0xA7, 0x8B, 0xFA) : QColor(0x7C, 0x3A, 0xED));
    _title->setColor(theme.mainText);
    _toggle->setLook(dark ? QColor(0x26, 0x26, 0x26) : QColor(0xF3, 0xF4, 0xF6), {}, 8);
    _summary->setLook(theme.card, theme.cardBorder, 12);
    for (QWidget *divider : _statDividers)
        setFillColor(divider, theme.cardBorder);
    const QColor statColors[4] = {TaskPalette::priorityColor(TaskPriority::urgent, dark),
                                  TaskPalette::priorityColor(TaskPriority::today, dark), theme.mainText,
                                  TaskPalette::priorityColor(TaskPriority::deadline, dark)};
    for (int i = 0; i < 4; ++i) {
        setTextColor(_statValues[i], statColors[i]);
        setTextColor(_statCaptions[i], theme.smallText);
    }
    for (int tab = 0; tab < 2; ++tab) {
        setTextColor(_emptyTitle[tab], theme.secondaryText);
        setTextColor(_emptySub[tab], theme.smallText);
    }
    setTextColor(_dragHint, theme.smallText);
    _spinner->setColor(TaskPalette::accent(dark));
    update();
}

void AiPanel::refresh()
{
    if (_appliedDark != AppTheme::isDark)
        applyTheme();
    const S s = _provider.s();
    const HomeController &home = _provider.home();
    const MemoController &memo = _provider.memo();
    const QList<TaskItem> tasks = memo.tasks();
    const bool dark = AppTheme::isDark;

    _title->setText(s.tx("AiPanel", "AI Scheduler"));
    _spinner->setVisible(memo.isAnalyzing());
    _showCycleView = home.showCycleView();
    _cycleDot = home.cycleBubbleCount() > 0 && !_showCycleView;
    _activeCycles = home.activeCycleCount();
    // The switch repaints for what its segments show, not at every notification.
    const SwitchLook switchLook{_showCycleView, _cycleDot, _activeCycles, s.locale};
    if (switchLook != _switchDrawn) {
        _switchDrawn = switchLook;
        _tasksSegment->update();
        _cycleSegment->update();
    }
    _listGrid->setVisible(!_showCycleView && !tasks.isEmpty());
    _calendarButtonSlot->setVisible(_provider.calendarOnRight());
    if (_showCycleView && !_cyclePanel) {
        _cyclePanel = new CyclePanel(_provider, _body);
        _body->addWidget(_cyclePanel);
    }
    _body->setCurrentWidget(_showCycleView ? static_cast<QWidget *>(_cyclePanel) : _taskView);

    const DrawnFrom inputs{tasks, s.locale, dark, home.highlightKeyword(), _isGrid, memo.completedTodayCount()};
    const bool same = _drawnFrom && _drawnFrom->tasks.isSharedWith(tasks) && _drawnFrom->locale == inputs.locale
        && _drawnFrom->dark == inputs.dark && _drawnFrom->keyword == inputs.keyword && _drawnFrom->grid == inputs.grid
        && _drawnFrom->completedToday == inputs.completedToday;
    const QString runs = browserRunsKey();
    const QSet<QString> &enriching = _provider.enrichment().enrichingNow();
    if (same) {
        fitToWidth();
        _undoNotice->refresh();
        if (runs != _runsDrawn)
            refreshCardsOnly(true);
        else if (enriching != _enrichingDrawn)
            refreshMarks(enriching);
        else
            refreshCardsOnly(false);
    } else {
        ++_regroups;
        QList<TaskItem> drawnBefore = _drawnFrom ? _drawnFrom->tasks : QList<TaskItem>();
        // Only a new list in the same form and words waits for its turns.
        const bool inTurns = regroupsInTurns(tasks)
            && (!_drawnFrom
                || (_drawnFrom->locale == inputs.locale && _drawnFrom->dark == inputs.dark
                    && _drawnFrom->keyword == inputs.keyword && _drawnFrom->grid == inputs.grid));
        _drawnFrom = inputs;
        _regroup.reset();
        ++_regroupTicket;
        if (inTurns)
            startRegroup(tasks, inputs.completedToday);
        else
            refreshTasks(tasks, s, inputs.completedToday);
        releaseOffThread(std::move(drawnBefore));
    }
    _runsDrawn = runs;
    _enrichingDrawn = enriching;

    const bool bubble = home.cycleBubbleVisible() && home.cycleBubbleCount() > 0;
    if (bubble) {
        const int n = home.cycleBubbleCount();
        _bubble->setText(s.tx("AiPanel", "%1 Cycle(s) completed!").arg(n));
        placeBubble();
        if (!_bubbleShown) {
            _bubble->show();
            _bubble->raise();
            _bubble->popIn();
        }
    } else {
        _bubble->hide();
    }
    _bubbleShown = bubble;
}

void AiPanel::refreshTasks(const QList<TaskItem> &tasks, const S &s, int completedToday,
                           std::shared_ptr<const TaskListTally> counted)
{
    const bool dark = AppTheme::isDark;
    if (!counted)
        counted = std::make_shared<const TaskListTally>(tasks);
    const TaskListTally &tally = *counted;
    const int values[4] = {tally.urgent, tally.today, int(tasks.size()), tally.review};
    const QString captions[4] = {s.tx("AiPanel", "Urgent"), s.tx("AiPanel", "Today"), s.tx("AiPanel", "All"),
                                 s.tx("AiPanel", "Review")};
    for (int i = 0; i < 4; ++i) {
        _statValues[i]->setText(QString::number(values[i]));
        _statCaptions[i]->setProperty("fullText", captions[i]);
        _statCaptions[i]->setToolTip(captions[i]);
    }
    // The tabs' labels follow the language (the theme repaints the panel).
    if (_tabsLocale != s.locale) {
        _tabsLocale = s.locale;
        for (TapBox *tab : _tabButtons)
            tab->update();
    }
    fitToWidth();

    const auto line = insightOf(tally, tasks.size(), s, completedToday);
    _undoNotice->refresh();
    _insight->setVisible(line.has_value());
    if (line) {
        _insight->setText(line->text);
        _insight->setColor(line->urgent ? TaskPalette::priorityColor(TaskPriority::urgent, dark)
                                        : AppTheme::current(dark).secondaryText);
    }
    for (int tab = 0; tab < 2; ++tab) {
        _empty[tab]->setVisible(tasks.isEmpty());
        _emptyTitle[tab]->setText(s.tx("AiPanel", "Write notes and AI will analyze"));
        _emptySub[tab]->setText(s.tx("AiPanel", "Start typing in the notepad"));
    }
    _dragHint->setVisible(!tasks.isEmpty());
    _dragHint->setText(s.tx("AiPanel", "Drag to calendar to schedule"));

    // The page shown now; the other a turn later, or at once when it is
    // asked for first. Each page regroups and re-keys every task: at 20,000
    // tasks the two together held the turn the list landed in for 10-16 ms.
    refreshPage(_tab, tasks, s);
    _pageStale[1 - _tab] = true;
    if (!_stalePageQueued) {
        _stalePageQueued = true;
        // After the frame that shows the page its new list: that paint
        // holds a turn of its own for about a millisecond.
        QTimer::singleShot(kStalePageAfterMs, this, [this] { prepareStalePageInTurn(0); });
    }
}

namespace {
// Lists at least this long are taken in turns when every task is new.
constexpr qsizetype kRegroupInTurnsTasks = 2000;
} // namespace

bool AiPanel::regroupsInTurns(const QList<TaskItem> &tasks) const
{
    if (tasks.size() < kRegroupInTurnsTasks)
        return false;
    // A list whose first and last tasks are new (an analysis gives every task
    // a new id, the start lists the page for the first time); a change of a
    // few tasks keeps its keys and is brought in at once.
    const QList<TaskItem> drawn = _drawnFrom ? _drawnFrom->tasks : QList<TaskItem>();
    return drawn.isEmpty() || (drawn.first().id != tasks.first().id && drawn.last().id != tasks.last().id);
}

void AiPanel::startRegroup(const QList<TaskItem> &tasks, int completedToday)
{
    _regroup = Regroup{tasks, completedToday};
    const quint64 ticket = _regroupTicket;
    QTimer::singleShot(0, this, [this, ticket] { regroupInTurn(ticket); });
}

void AiPanel::regroupInTurn(quint64 ticket)
{
    if (!_regroup || ticket != _regroupTicket)
        return;
    const auto again = [this, ticket] { QTimer::singleShot(0, this, [this, ticket] { regroupInTurn(ticket); }); };
    // Another slice ran in this turn: this one goes in the next.
    if (!IdleSlices::claim()) {
        again();
        return;
    }
    if (!_regroup->keyed) {
        QElapsedTimer turn;
        turn.start();
        _regroup->keyed = preparePage(_tab, turn);
        // The page takes the list in a turn of its own: the keys took this one.
        again();
        return;
    }
    // The counters are read ahead in a turn of their own, too: a pass over
    // 20,000 tasks took a fifth of a millisecond of the turn the page takes
    // the list in.
    if (!_regroup->tally) {
        _regroup->tally = std::make_shared<const TaskListTally>(_regroup->tasks);
        again();
        return;
    }
    finishRegroup();
}

void AiPanel::finishRegroup()
{
    if (!_regroup)
        return;
    const Regroup waiting = std::move(*_regroup);
    _regroup.reset();
    ++_regroupTicket;
    refreshTasks(waiting.tasks, _provider.s(), waiting.completedToday, waiting.tally);
}

bool AiPanel::groupPage(int tab, const QList<TaskItem> &tasks, const S &s, const QElapsedTimer *turn)
{
    const std::optional<PageGroups> &cached = _groups[tab];
    if (cached && cached->of.isSharedWith(tasks) && cached->locale == s.locale)
        return true;
    std::optional<Grouping> &grouping = _grouping[tab];
    if (!grouping || !grouping->grouper.tasks().isSharedWith(tasks) || grouping->locale != s.locale) {
        grouping.reset();
        grouping.emplace(s.locale,
                         tab == 0 ? TaskRowGrouper(
                                        tasks, kTaskPriorityCount, [](const TaskItem &t) { return int(t.priority); },
                                        [s](int value) { return HomeController::priorityLabel(TaskPriority(value), s); })
                                  : TaskRowGrouper(
                                        tasks, kTaskCategoryCount, [](const TaskItem &t) { return int(t.category); },
                                        [s](int value) { return HomeController::categoryLabel(TaskCategory(value), s); }));
    }
    // The clock is read once per this many tasks.
    constexpr qsizetype kChunk = 512;
    while (!grouping->grouper.step(turn ? kChunk : tasks.size())) {
        if (turn && turn->nsecsElapsed() >= kRegroupTurnNs)
            return false;
    }
    _groups[tab] = PageGroups{tasks, s.locale, grouping->grouper.take()};
    grouping.reset();
    return true;
}

const QList<TaskRowGroup> &AiPanel::pageGroups(int tab, const QList<TaskItem> &tasks, const S &s)
{
    groupPage(tab, tasks, s, nullptr);
    return _groups[tab]->groups;
}

bool AiPanel::preparePage(int tab, const QElapsedTimer &turn)
{
    const QList<TaskItem> tasks = _regroup ? _regroup->tasks : (_drawnFrom ? _drawnFrom->tasks : QList<TaskItem>());
    const S s = _provider.s();
    // A long list is grouped in turns too.
    if (!groupPage(tab, tasks, s, &turn))
        return false;
    const QList<TaskRowGroup> &groups = pageGroups(tab, tasks, s);
    const auto groupOf = [&groups](const QString &label) {
        return std::find_if(groups.begin(), groups.end(), [&](const TaskRowGroup &g) { return g.label == label; });
    };
    // Each section as refreshPriorityPage and refreshCategoryPage give it its group.
    if (tab == 0) {
        for (int slot = 0; slot < kTaskPriorityCount; ++slot) {
            const auto group = groupOf(HomeController::priorityLabel(TaskPriority(slot), s));
            if (group != groups.end() && !group->tasks.isEmpty()
                && !_prioritySections[slot]->prepareContent(group->tasks, _isGrid, turn, kRegroupTurnNs))
                return false;
        }
        return true;
    }
    // A section made for a new category keys its list when it takes it.
    for (TaskBoardSection *section : std::as_const(_categorySections)) {
        const auto group = groupOf(section->label());
        if (group != groups.end() && !section->prepareContent(group->tasks, _isGrid, turn, kRegroupTurnNs))
            return false;
    }
    return true;
}

void AiPanel::prepareStalePageInTurn(quint64 turns)
{
    const int tab = _pageStale[0] ? 0 : (_pageStale[1] ? 1 : -1);
    if (tab < 0) {
        _stalePageQueued = false;
        return;
    }
    const auto again = [this, turns] { QTimer::singleShot(0, this, [this, turns] { prepareStalePageInTurn(turns + 1); }); };
    if (!IdleSlices::claim()) {
        again();
        return;
    }
    // A long list is keyed in turns before the page takes it, in a turn of
    // its own; a short one is taken at once.
    if (_drawnFrom && _drawnFrom->tasks.size() >= kRegroupInTurnsTasks) {
        QElapsedTimer turn;
        turn.start();
        if (!preparePage(tab, turn) || turns == 0 || turn.nsecsElapsed() > kRegroupTurnNs / 4) {
            again();
            return;
        }
    }
    refreshStalePage(tab);
    again();
}

void AiPanel::refreshPage(int tab, const QList<TaskItem> &tasks, const S &s)
{
    _pageStale[tab] = false;
    if (tab == 0)
        refreshPriorityPage(tasks, s);
    else
        refreshCategoryPage(tasks, s);
}

void AiPanel::refreshStalePage(int tab)
{
    if (_pageStale[tab])
        refreshPage(tab, _drawnFrom ? _drawnFrom->tasks : QList<TaskItem>(), _provider.s());
}

void AiPanel::refreshCardsOnly(bool relayout)
{
    // The tasks and their grouping stand; what a card shows besides its task
    // (a browser run, an investigation, a new-task flash) may have moved.
    for (QList<TaskBoardSection *> *sections : {&_prioritySections, &_categorySections})
        for (TaskBoardSection *section : std::as_const(*sections))
            if (!section->isHidden())
                section->refreshCards(relayout);
}

void AiPanel::refreshMarks(const QSet<QString> &enriching)
{
    // The tasks that took or lost the mark since the cards were laid out.
    QSet<QString> changed = enriching;
    changed.unite(_enrichingDrawn);
    changed.subtract(QSet<QString>(enriching).intersect(_enrichingDrawn));
    for (QList<TaskBoardSection *> *sections : {&_prioritySections, &_categorySections})
        for (TaskBoardSection *section : std::as_const(*sections))
            if (!section->isHidden())
                section->refreshMarks(changed);
}

QString AiPanel::browserRunsKey() const
{
    QString key;
    for (const auto &[runKey, run] : _provider.browser().browserRuns()) {
        if (!run)
            continue;
        key += run->memoTaskId.value_or(QString()) + QChar(0x1F) + runKey + QChar(0x1F) + QString::number(run->elapsedSeconds)
            + QChar(0x1F) + run->currentLine + QChar(0x1F) + run->flashLine.value_or(QString()) + QChar(0x1F)
            + run->assistQuestion.value_or(QString()) + QChar(0x1F) + QChar(run->awaitingUserAssist() ? u'1' : u'0')
            + QChar(0x1E);
    }
    return key;
}

void AiPanel::refreshPriorityPage(const QList<TaskItem> &tasks, const S &s)
{
    // The sections share the task list: grouping copies no task.
    const QList<TaskRowGroup> groups = pageGroups(0, tasks, s);
    const auto keyword = _provider.home().highlightKeyword();
    const bool dark = AppTheme::isDark;
    for (int slot = 0; slot < kTaskPriorityCount; ++slot) {
        TaskBoardSection *section = _prioritySections[slot];
        const QString label = HomeController::priorityLabel(TaskPriority(slot), s);
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const TaskRowGroup &g) { return g.label == label; });
        if (group == groups.end() || group->tasks.isEmpty()) {
            // An empty slot keeps no cards: its tasks come back with new entrances.
            if (!section->isHidden())
                section->setContent(label, section->color(), {}, _isGrid, false);
            section->hide();
            continue;
        }
        // Shown first: a section makes cards only while it can be seen.
        section->show();
        section->setContent(label, TaskPalette::priorityColorAt(slot, dark), group->tasks, _isGrid,
                            keyword && *keyword == label);
    }
}

void AiPanel::refreshCategoryPage(const QList<TaskItem> &tasks, const S &s)
{
    const QList<TaskRowGroup> groups = pageGroups(1, tasks, s);
    const auto keyword = _provider.home().highlightKeyword();
    const bool dark = AppTheme::isDark;
    QList<TaskBoardSection *> ordered;
    QList<TaskBoardSection *> unused = _categorySections;
    for (const TaskRowGroup &group : groups) {
        auto it = std::find_if(unused.begin(), unused.end(), [&](TaskBoardSection *sec) { return sec->label() == group.label; });
        TaskBoardSection *section = nullptr;
        if (it != unused.end()) {
            section = *it;
            unused.erase(it);
        } else {
            section = makeSection(_pageContent[1]);
        }
        section->show();
        section->setContent(group.label, TaskPalette::categoryColorForLabel(group.label, dark), group.tasks, _isGrid,
                            keyword && *keyword == group.label);
        ordered.append(section);
    }
    for (TaskBoardSection *gone : std::as_const(unused)) {
        gone->hide();
        gone->deleteLater();
    }
    auto *layout = static_cast<QVBoxLayout *>(_pageContent[1]->layout());
    if (ordered != _categorySections) {
        for (TaskBoardSection *section : std::as_const(ordered))
            layout->removeWidget(section);
        // After the empty state, before the stretch.
        for (int i = 0; i < ordered.size(); ++i)
            layout->insertWidget(1 + i, ordered[i]);
    }
    for (TaskBoardSection *section : std::as_const(ordered))
        section->show();
    _categorySections = ordered;
}

void AiPanel::placeBubble()
{
    _bubble->resize(_bubble->sizeHint());
    _bubble->move(width() - kBubbleRight - _bubble->width(), kBubbleTop);
}

void AiPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A narrow board keeps its header on one line: the switch and the
    // list/grid button lose their icon and label, the title is cut.
    const bool narrow = width() < kNarrowHeaderWidth;
    if (narrow != _narrowHeader) {
        _narrowHeader = narrow;
        _tasksSegment->update();
        _cycleSegment->update();
        _listGrid->update();
    }
    fitToWidth();
    placeBubble();
}

void AiPanel::fitToWidth()
{
    const int inner = contentsRect().width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    // Every notification comes here, and measuring the texts costs a quarter
    // of a millisecond: the same texts at the same width fit as they did.
    const S s = _provider.s();
    FitLook look{inner,
                 {},
                 {},
                 s.locale,
                 _cycleDot,
                 _activeCycles,
                 _narrowHeader,
                 _listGrid->isHidden(),
                 _calendarButtonSlot->isHidden() ? -1 : _calendarButtonSlot->width(),
                 _title->text(),
                 _spinner->isHidden()};
    for (int i = 0; i < 4; ++i) {
        look.captions[i] = _statCaptions[i]->property("fullText").toString();
        look.values[i] = _statValues[i]->text();
    }
    if (look == _fitDrawn)
        return;
    _fitDrawn = std::move(look);

    // Counters: four in a row while every caption fits its quarter, else
    // two rows of two; a caption that still does not fit is cut.
    int cellNeed = 0;
    for (int i = 0; i < 4; ++i)
        cellNeed = std::max(
            {cellNeed, _statCaptions[i]->fontMetrics().horizontalAdvance(_statCaptions[i]->property("fullText").toString()),
             _statValues[i]->fontMetrics().horizontalAdvance(_statValues[i]->text())});
    const QMargins sm = _summaryGrid->contentsMargins();
    const int summaryInner = inner - sm.left() - sm.right();
    const bool summaryWrapped = 4 * (cellNeed + 12) + 3 > summaryInner;
    const int columns = summaryWrapped ? 2 : 4;
    const int cellWidth = (summaryInner - (columns - 1)) / columns;
    for (QLabel *caption : _statCaptions)
        caption->setText(caption->fontMetrics().elidedText(caption->property("fullText").toString(), Qt::ElideRight,
                                                           std::max(0, cellWidth - 4)));
    if (summaryWrapped != _summaryWrapped) {
        _summaryWrapped = summaryWrapped;
        for (int i = 0; i < 4; ++i)
            _summaryGrid->removeWidget(_statCells[i]);
        _summaryGrid->setColumnStretch(4, summaryWrapped ? 0 : 1);
        _summaryGrid->setColumnStretch(6, summaryWrapped ? 0 : 1);
        for (int i = 0; i < 4; ++i) {
            if (summaryWrapped)
                _summaryGrid->addWidget(_statCells[i], i / 2, (i % 2) * 2);
            else
                _summaryGrid->addWidget(_statCells[i], 0, 2 * i);
        }
        // Between two counters of a row stands one divider.
        _statDividers[0]->setVisible(true);
        _statDividers[1]->setVisible(!summaryWrapped);
        _statDividers[2]->setVisible(!summaryWrapped);
        if (summaryWrapped) {
            _summaryGrid->removeWidget(_statDividers[2]);
            _summaryGrid->addWidget(_statDividers[2], 1, 1, Qt::AlignVCenter);
            _statDividers[2]->setVisible(true);
        } else {
            _summaryGrid->removeWidget(_statDividers[2]);
            _summaryGrid->addWidget(_statDividers[2], 0, 5, Qt::AlignVCenter);
        }
    }

    // Header: every control as wide as its texts (the labels differ by
    // language, the cycle count by state). The controls go under the title
    // when they would leave the title less than its own width; the title is
    // cut only when even a row of its own cannot hold it.
    const QString tasksLabel = s.tx("AiPanel", "Tasks");
    const QString cycleLabel = s.tx("AiPanel", "Cycle");
    const int tasksNat = segmentNeed(tasksLabel, false, 0, false);
    const int cycleNat = segmentNeed(cycleLabel, _cycleDot, _activeCycles, !_narrowHeader);
    const int cycleBare = segmentNeed(cycleLabel, _cycleDot, _activeCycles, false);
    const QFontMetrics listFm(listGridFont());
    const int listGridNat = kListGridLabelX
        + std::max(listFm.horizontalAdvance(s.tx("AiPanel", "List")), listFm.horizontalAdvance(s.tx("AiPanel", "Grid")))
        + 8;
    const int toggleMargins = 4;
    const int calendar = _calendarButtonSlot->isHidden() ? 0 : 8 + _calendarButtonSlot->width();
    const int full = toggleMargins + tasksNat + cycleNat + (_listGrid->isHidden() ? 0 : 8 + listGridNat) + calendar;
    const int titleNeed = _title->fontMetrics().horizontalAdvance(_title->text()) + 2;
    // The icon has a fixed size and no size hint of its own.
    const int lead = _headerIcon->minimumWidth() + 8 + (_spinner->isHidden() ? 0 : _spinner->sizeHint().width() + 8);
    const bool headerWrapped = lead + titleNeed + 8 + full > inner;
    // Under the title the controls have the whole width; narrower still, the
    // list / grid switch keeps its icon alone and the view toggle's two
    // segments share what is left.
    const int room = headerWrapped ? inner : full;
    const int listGrid = room >= full ? listGridNat : kIconOnlyWidth;
    const int others = (_listGrid->isHidden() ? 0 : 8 + listGrid) + calendar;
    int toggleRoom = room - others - toggleMargins;
    // Too little for both labels beside the other controls: the toggle
    // takes the row alone and the others flow under it.
    if (toggleRoom < tasksNat + cycleBare)
        toggleRoom = room - toggleMargins;
    int tasks = tasksNat;
    int cycle = cycleNat;
    if (toggleRoom < tasksNat + cycleNat) {
        const int avail = std::max(toggleRoom, 2 * kIconOnlyWidth);
        // The cycle segment gives up its icon first, then both share.
        tasks = avail >= tasksNat + cycleBare ? tasksNat : avail * tasksNat / (tasksNat + cycleBare);
        cycle = avail - tasks;
    }
    _listGrid->setFixedWidth(listGrid);
    _tasksSegment->setFixedWidth(tasks);
    _cycleSegment->setFixedWidth(cycle);
    _title->setMinimumWidth(headerWrapped ? 0 : titleNeed);
    if (headerWrapped != _headerWrapped) {
        _headerWrapped = headerWrapped;
        _headerGrid->removeWidget(_headerTools);
        if (headerWrapped)
            _headerGrid->addWidget(_headerTools, 1, 0, 1, 4, Qt::AlignRight);
        else
            _headerGrid->addWidget(_headerTools, 0, 3);
    }
}

void AiPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current(AppTheme::isDark).scaffold);
}

void AiPanel::changeEvent(QEvent *event)
{
    // Other fonts measure the header's texts anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::ApplicationFontChange)
        _fitDrawn.reset();
    if (event->type() == QEvent::PaletteChange && _appliedDark && *_appliedDark != AppTheme::isDark)
        refresh();
    QWidget::changeEvent(event);
}

void AiPanel::openClarifyDialog(const TaskItem &task)
{
    const S s = _provider.s();
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("clarifyDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(s.tx("AiPanel", "More Info Needed"));
    dialog->setModal(true);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(20, 18, 20, 14);
    v->setSpacing(12);
    auto *title = new QLabel(s.tx("AiPanel", "More Info Needed"), dialog);
    title->setObjectName(QStringLiteral("clarifyTitle"));
    title->setFont(theme.titleMedium.font());
    v->addWidget(title);
    auto *raw = new RawTextLabel(QLatin1Char('"') + task.rawText + QLatin1Char('"'), theme.divider, dialog);
    raw->setObjectName(QStringLiteral("clarifyRawText"));
    raw->setWordWrap(true);
    setTextColor(raw, theme.mainText);
    v->addWidget(raw);
    const QString hint = task.clarificationHint && !task.clarificationHint->isEmpty()
        ? *task.clarificationHint
        : s.tx("AiPanel", "AI had trouble understanding this. Please add more details.");
    auto *hintLabel = new QLabel(hint, dialog);
    hintLabel->setObjectName(QStringLiteral("clarifyHint"));
    hintLabel->setWordWrap(true);
    v->addWidget(hintLabel);
    auto *ok = new QPushButton(s.tx("AiPanel", "OK"), dialog);
    ok->setObjectName(QStringLiteral("clarifyOk"));
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    v->addWidget(ok, 0, Qt::AlignRight);
    dialog->resize(360, dialog->sizeHint().height());
    _clarifyDialog = dialog;
    dialog->open();
}

QList<TaskBoardSection *> AiPanel::visibleSections(int tab)
{
    finishRegroup();
    refreshStalePage(qBound(0, tab, 1));
    QList<TaskBoardSection *> out;
    if (tab == 0) {
        for (TaskBoardSection *s : _prioritySections)
            if (!s->isHidden())
                out.append(s);
    } else {
        out = _categorySections;
    }
    return out;
}

QString AiPanel::statValue(Stat stat) const { return _statValues[stat]->text(); }
QString AiPanel::statCaption(Stat stat) const { return _statCaptions[stat]->text(); }
QString AiPanel::insightText() const { return _insight->isHidden() ? QString() : _insight->text(); }
bool AiPanel::isInsightShown() const { return !_insight->isHidden(); }
bool AiPanel::isEmptyStateShown(int tab) const { return !_empty[qBound(0, tab, 1)]->isHidden(); }
QStringList AiPanel::emptyStateTexts() const { return {_emptyTitle[0]->text(), _emptySub[0]->text()}; }
bool AiPanel::isDragHintShown() const { return !_dragHint->isHidden(); }
QString AiPanel::dragHintText() const { return _dragHint->text(); }
bool AiPanel::isListGridButtonShown() const { return !_listGrid->isHidden(); }
bool AiPanel::isSpinnerShown() const { return !_spinner->isHidden(); }
bool AiPanel::isCycleViewShown() const { return _cyclePanel && _body->currentWidget() == _cyclePanel; }
bool AiPanel::isCycleDotShown() const { return _cycleDot; }
bool AiPanel::isCycleBubbleShown() const { return _bubbleShown; }
QDialog *AiPanel::clarifyDialog() const { return _clarifyDialog.data(); }
QString AiPanel::titleText() const { return _title->text(); }

QStringList AiPanel::tabLabels() const
{
    const S s = _provider.s();
    return {s.tx("AiPanel", "Priority"), s.tx("AiPanel", "Category")};
}
