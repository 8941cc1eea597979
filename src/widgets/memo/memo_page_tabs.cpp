/*
 * Shows the memo's pages as a scrolling row of tabs and turns presses on them into page changes.
 * refresh() compares the titles, current index and theme with those it last showed, and only on a
 * difference adds or drops tab widgets at the end and rewrites them all. A tab reports a press and
 * whether it hit the close mark to onTabPressed(), which removes the page through the controller,
 * or switches to it and has the pad load its document. Tabs stand for positions, not for
 * particular pages, so the list and the indices handed out must stay in step.
 */
#include "widgets/memo/memo_page_tabs.h"

#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "theme/workspace_colors.h"
#include "widgets/memo/memo_pad.h"
#include "widgets/common/tap_box.h"
#include "widgets/board/task_palette.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {
constexpr int kTabH = 24;
constexpr int kTabPadX = 10;
constexpr int kClose = 12;
constexpr int kCloseGap = 6;

// Both the measuring in set() and the painting take their font from here. The current tab is
// heavier and so usually wider; measuring with another weight could cut its title off.
QFont tabFont(bool current)
{
    QFont f = TextStyle{11, current ? QFont::DemiBold : QFont::Normal, 0, 0, {}}.font();
    return f;
}
} // namespace

// One page tab: the page title and, on the current tab while several pages
// exist, a close mark. A press on the mark closes, anywhere else switches.
class MemoPageTabs::Tab : public QWidget
{
public:
    Tab(QWidget *parent, std::function<void(bool onClose)> onPress)
        : QWidget(parent)
        , _onPress(std::move(onPress))
    {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the tab when the pointer enters or leaves, which the hover fill in
        // paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
    }

    void set(const QString &title, bool current, bool closable)
    {
        title_ = title;
        current_ = current;
        closable_ = closable;
        const int textW = QFontMetrics(tabFont(current)).horizontalAdvance(title);
        // A closable tab with a 50 px title is 10 + 50 + 6 + 12 + 10 = 88 px wide, and 70 px
        // without the mark. paintEvent() works back from the same constants: the mark starts at 66
        // and the text ends at 60, which leaves the title its 50 px.
        setFixedSize(kTabPadX + textW + (closable ? kCloseGap + kClose : 0) + kTabPadX, kTabH);
        update();
    }

    QRect closeArea() const
    {
        if (!closable_)
            return {};
        return QRect(width() - kTabPadX - kClose, (height() - kClose) / 2, kClose, kClose);
    }

    QString title_;
    bool current_ = false;
    bool closable_ = false;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The press counts on release, and only inside the tab, so dragging off before letting go
        // cancels it.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        // The mark's area is grown a little: a 12 px target is small.
        const bool onClose = closable_ && closeArea().adjusted(-3, -3, 3, 3).contains(event->position().toPoint());
        _onPress(onClose);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        // Moved in by half a pixel so that the 1 px border falls on whole pixels instead of being
        // smeared over two.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (current_) {
            p.setPen(QPen(theme.cardBorder, 1));
            p.setBrush(theme.card);
            p.drawRoundedRect(r, 6, 6);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme.divider);
            p.drawRoundedRect(r, 6, 6);
        }
        p.setFont(tabFont(current_));
        p.setPen(current_ ? theme.mainText : theme.smallText);
        const int textRight = closable_ ? closeArea().left() - kCloseGap : width() - kTabPadX;
        p.drawText(QRect(kTabPadX, 0, textRight - kTabPadX, height()), Qt::AlignVCenter | Qt::AlignLeft, title_);
        if (closable_) {
            QColor grey = theme.smallText;
            grey.setAlphaF(0.5f);
            p.setPen(QPen(grey, 1.4, Qt::SolidLine, Qt::RoundCap));
            // The strokes span only the inner 6 px of the 12 px square.
            const QRectF c = QRectF(closeArea()).adjusted(3, 3, -3, -3);
            p.drawLine(c.topLeft(), c.bottomRight());
            p.drawLine(c.topRight(), c.bottomLeft());
        }
    }

private:
    std::function<void(bool)> _onPress;
};

MemoPageTabs::MemoPageTabs(ZarvoProvider &provider, MemoPad &pad, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _pad(pad)
    , _scroll(new QScrollArea(this))
    , _row(new QWidget)
    , _rowLayout(new QHBoxLayout(_row))
    , _add(new TapBox(this))
{
    setObjectName(QStringLiteral("memoPageTabs"));
    setFixedHeight(kHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(6);

    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(4);
    // The stretch stays the last item. Tabs are inserted before it and are thus held to the left
    // when the row is wider than they need.
    _rowLayout->addStretch(1);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the row here, which is why the row was created without a
    // parent.
    _scroll->setWidget(_row);
    // setWidget fills the row's background; the pad shows through.
    _row->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    // A vertical wheel scrolls the row sideways.
    _scroll->viewport()->installEventFilter(this);
    layout->addWidget(_scroll, 1);

    _add->setObjectName(QStringLiteral("addPageButton"));
    _add->setFixedSize(24, 24);
    _add->setToolTip(QStringLiteral("+"));
    _add->setOnTap([this] { MemoPad::addPage(_provider); });
    _add->setPainter([](QPainter &p, const TapBox &box) {
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        if (box.isHovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme.divider);
            p.drawRoundedRect(QRectF(box.rect()), 6, 6);
        }
        p.setPen(QPen(theme.secondaryText, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(box.rect()).center();
        p.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
        p.drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
    });
    layout->addWidget(_add, 0, Qt::AlignVCenter);
    refresh();
}

void MemoPageTabs::refresh()
{
    const MemoController &memo = _provider.memo();
    QStringList titles;
    titles.reserve(memo.pages().size());
    for (const MemoPage &page : memo.pages())
        titles.append(WorkspaceColors::tabTitle(page.title, _provider.s()));
    // An index past the end shows the last tab: 5 with three pages becomes 2. No pages is handled
    // apart, because std::clamp must not get an upper bound below its lower one.
    const int current = titles.isEmpty() ? -1 : std::clamp(memo.currentPageIndex(), 0, int(titles.size()) - 1);
    // _shownDark starts empty and equals neither true nor false, so the first call gets past this
    // check even when there are no pages.
    if (titles == _shownTitles && current == _shownCurrent && _shownDark == AppTheme::isDark)
        return;
    _shownTitles = titles;
    _shownCurrent = current;
    _shownDark = AppTheme::isDark;

    // Surplus widgets go from the end, whichever page was removed, since set() rewrites the rest
    // below. Closing B of A, B, C drops the third widget and the second now shows C.
    while (_tabs.size() > titles.size()) {
        // The tab may be the one whose press removed its page: it goes once
        // the press has been handled.
        Tab *gone = _tabs.takeLast();
        gone->hide();
        gone->deleteLater();
    }
    while (_tabs.size() < titles.size()) {
        const int index = int(_tabs.size());
        // The index can be captured for good because tabs are added and taken only at the end, so
        // a tab's position never changes.
        auto *tab = new Tab(_row, [this, index](bool onClose) { onTabPressed(index, onClose); });
        tab->setObjectName(QStringLiteral("pageTab%1").arg(index));
        _rowLayout->insertWidget(index, tab, 0, Qt::AlignVCenter);
        _tabs.append(tab);
    }
    // With a single page there is no close mark, so the last page cannot be closed from here.
    const bool closable = titles.size() >= 2;
    for (int i = 0; i < _tabs.size(); ++i)
        _tabs[i]->set(titles.at(i), i == current, closable && i == current);
    if (current >= 0)
        _scroll->ensureWidgetVisible(_tabs[current], 8, 0);
}

void MemoPageTabs::onTabPressed(int index, bool onClose)
{
    if (onClose) {
        // Without a question, and without switching pages as well: a page
        // with text can be taken back from the notice for a few seconds.
        const QList<MemoPage> &pages = _provider.memo().pages();
        // The index is checked against the pages as they are now, which may be fewer than when the
        // tabs were last refreshed. The page is then named by its id, not its position.
        if (index >= 0 && index < pages.size())
            _provider.memo().removePageWithUndo(pages[index].id, false);
        return;
    }
    // The controller moves to the page first, then the pad loads the document of the same index. A
    // press on the tab that is already current takes this path too.
    _provider.memo().switchPage(index);
    _pad.reloadPageDocument(index);
}

bool MemoPageTabs::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Sideways movement wins when there is some; otherwise the vertical wheel is used.
        const int delta = wheel->angleDelta().x() != 0 ? wheel->angleDelta().x() : wheel->angleDelta().y();
        QScrollBar *bar = _scroll->horizontalScrollBar();
        // A usual wheel notch of 120 moves the row by 30 px. Turning towards the user gives a
        // negative delta and so moves right; the scroll bar itself keeps the value in range.
        bar->setValue(bar->value() - delta / 4);
        // Stops the event here, so the scroll area does not handle the same wheel step again.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget *MemoPageTabs::tab(int index) const
{
    // value() gives a null pointer for an index out of range.
    return _tabs.value(index);
}

QString MemoPageTabs::tabTitle(const QWidget *tab)
{
    // The cast is unchecked, here and in the three functions below: the argument must be a tab
    // obtained from tab(), and not null.
    return static_cast<const Tab *>(tab)->title_;
}

bool MemoPageTabs::tabIsCurrent(const QWidget *tab)
{
    return static_cast<const Tab *>(tab)->current_;
}

bool MemoPageTabs::tabHasClose(const QWidget *tab)
{
    return static_cast<const Tab *>(tab)->closable_;
}

QRect MemoPageTabs::closeRect(const QWidget *tab)
{
    return static_cast<const Tab *>(tab)->closeArea();
}
