/*
 * Builds the home screen's left column in its unfolded and folded forms and moves the unfolded one
 * between the layout row and an overlay. State flows one way: taps and drags write to
 * HomeController, and on the provider's changed signal the widgets read the tab, width, project
 * and language back from the controllers. Painters capture `this` and read the cached fields when
 * they run, so refresh has to update those fields before it asks for a repaint. The slot owns both
 * forms and sets their callbacks, which decide whether a button changes the stored choice or just
 * the overlay.
 */
#include "widgets/home/left_sidebar.h"

#include "providers/home/home_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "theme/workspace_colors.h"
#include "widgets/chat/bookmark_list.h"
#include "widgets/chat/recipe_list.h"
#include "widgets/chat/chat_history_list.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/plain_tooltip.h"
#include "widgets/common/resize_handle.h"
#include "widgets/common/style_sheet.h"
#include "widgets/common/tap_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Takes the colour by value, so the caller's colour keeps its own alpha. alpha runs from 0 (clear)
// to 1 (opaque).
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// QT_TRANSLATE_NOOP marks the labels for extraction and leaves them untranslated here;
// segmentLabel looks them up on each call, so they follow a language change. Their order is the
// tab index, which is also the order of the pages added to `_lists`.
const char *const kSegmentLabels[] = {QT_TRANSLATE_NOOP("LeftSidebar", "Chats"), QT_TRANSLATE_NOOP("LeftSidebar", "Links"),
                                      QT_TRANSLATE_NOOP("LeftSidebar", "Macros")};
// The segments' text shrinks from the largest to the smallest size until
// every label reads whole at the segments' width.
constexpr int kSegmentPxMax = 12;
constexpr int kSegmentPxMin = 9;

} // namespace

// ---------------------------------------------------------------- sidebar

LeftSidebar::LeftSidebar(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("leftSidebar"));
    auto *column = new QVBoxLayout(this);
    // The 3 px left and 1 px right margins keep the children off the accent stripe and the
    // hairline that paintEvent draws there.
    column->setContentsMargins(3, 0, 1, 0);
    column->setSpacing(0);

    // Project header: badge, caption and title.
    _projectHeader = new QWidget(this);
    _projectHeader->setObjectName(QStringLiteral("projectContextHeader"));
    auto *headerRow = new QHBoxLayout(_projectHeader);
    headerRow->setContentsMargins(12, 12, 12, 12);
    headerRow->setSpacing(10);
    auto *badge = new TapBox(_projectHeader);
    badge->setObjectName(QStringLiteral("projectBadge"));
    badge->setInteractive(false);
    badge->setFixedSize(26, 26);
    badge->setPainter([this](QPainter &p, const TapBox &box) {
        // The half-pixel inset centres the 1 px outline on whole pixels; on the bare rect half of
        // it would fall outside the box.
        p.setPen(QPen(withAlpha(_accent, 0.6), 1));
        p.setBrush(withAlpha(_accent, 0.18));
        p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        QFont f = box.font();
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(_accent);
        p.drawText(QRectF(box.rect()), Qt::AlignCenter, _badgeText);
    });
    headerRow->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    _caption = new QLabel(_projectHeader);
    _caption->setObjectName(QStringLiteral("projectCaption"));
    QFont captionFont = _caption->font();
    captionFont.setPixelSize(10);
    _caption->setFont(captionFont);
    _title = new QLabel(_projectHeader);
    _title->setObjectName(QStringLiteral("projectTitle"));
    QFont titleFont = _title->font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::Bold);
    _title->setFont(titleFont);
    // A project name is user text: as plain text, markup-like characters in it are shown as typed.
    _title->setTextFormat(Qt::PlainText);
    _title->setMinimumWidth(10);
    // The Ignored policy stops the title's length from asking the layout for width. The label
    // takes what is left beside the badge, and refresh cuts the text to that.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(_caption);
    texts->addWidget(_title);
    headerRow->addLayout(texts, 1);
    column->addWidget(_projectHeader);

    // Control row: the segmented control and the collapse button.
    auto *controls = new QWidget(this);
    controls->setObjectName(QStringLiteral("sidebarControls"));
    auto *controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(10, 10, 8, 8);
    controlRow->setSpacing(6);
    // The track only paints; it stays open to the mouse, because a widget
    // transparent to mouse events takes its children (the segments) with it.
    auto *segmentsBox = new TapBox(controls);
    segmentsBox->setObjectName(QStringLiteral("segmentedControl"));
    segmentsBox->unsetCursor();
    segmentsBox->setPainter([](QPainter &p, const TapBox &box) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::isDark ? QColor(255, 255, 255, 16) : QColor(15, 23, 42, 12));
        p.drawRoundedRect(QRectF(box.rect()), 9, 9);
    });
    auto *segmentRow = new QHBoxLayout(segmentsBox);
    segmentRow->setContentsMargins(3, 3, 3, 3);
    segmentRow->setSpacing(2);
    for (int i = 0; i < 3; ++i) {
        auto *seg = new TapBox(segmentsBox);
        seg->setObjectName(QStringLiteral("segment%1").arg(i));
        seg->setMinimumHeight(26);
        seg->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The tap stores the index and touches no widget. The raised segment (the painter below)
        // and the visible page (refresh) are both taken from that stored index, so they need no
        // syncing here.
        seg->setOnTap([this, i] { _provider.home().setLeftSidebarTab(i); });
        seg->setPainter([this, i](QPainter &p, const TapBox &box) {
            const ThemeData t = AppTheme::current(AppTheme::isDark);
            const bool selected = _provider.home().leftSidebarTab() == i;
            if (selected) {
                p.setPen(QPen(t.cardBorder, 1));
                p.setBrush(t.card);
                p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
            }
            // The size is worked out at each paint, so it follows the segment's current width. The
            // 4 px taken off for eliding match the allowance in segmentTextPx; change both
            // together, or labels measured as fitting could be cut.
            QFont f = segmentFont(segmentTextPx(), selected);
            p.setFont(f);
            p.setPen(selected ? t.mainText : t.secondaryText);
            p.drawText(QRectF(box.rect()), Qt::AlignCenter,
                       QFontMetrics(f).elidedText(segmentLabel(i), Qt::ElideRight, box.width() - 4));
        });
        segmentRow->addWidget(seg);
        // Position in `_segments` equals the tab index; segmentTextPx and refresh rely on it to
        // pair a box with its label.
        _segments.append(seg);
    }
    controlRow->addWidget(segmentsBox, 1);
    _collapse = new TapBox(controls);
    _collapse->setObjectName(QStringLiteral("collapseButton"));
    _collapse->setFixedSize(28, 28);
    // onCollapse is looked up at tap time, so an owner can set it after construction, as
    // LeftSidebarSlot does.
    _collapse->setOnTap([this] {
        if (onCollapse)
            onCollapse();
        else
            _provider.home().toggleLeftSidebar();
    });
    _collapse->setPainter([](QPainter &p, const TapBox &box) {
        const ThemeData t = AppTheme::current(AppTheme::isDark);
        GlyphIcon::paint(p, QRectF(box.rect()).adjusted(6, 6, -6, -6), GlyphIcon::Kind::chevronLeft,
                         box.isHovered() ? t.mainText : t.secondaryText);
    });
    controlRow->addWidget(_collapse);
    column->addWidget(controls);

    // The list area: the chat history and bookmark lists, and the place of
    // the macro list.
    _lists = new QStackedWidget(this);
    _lists->setObjectName(QStringLiteral("sidebarListArea"));
    // The lists receive a function rather than a colour, so a call made after a project switch
    // yields the new project's accent.
    const auto accent = [this] { return accentOf(_provider); };
    _lists->addWidget(new ChatHistoryList(_provider, accent, _lists));
    _lists->addWidget(new BookmarkList(_provider, accent, _lists));
    _lists->addWidget(new RecipeList(_provider, accent, _lists));
    column->addWidget(_lists, 1);

    // The first refresh must stay last: it uses the labels, the collapse button, the segments and
    // the list stack, whose pointers are unset until the code above has run.
    connect(&_provider, &ZarvoProvider::changed, this, &LeftSidebar::refresh);
    refresh();
}

QColor LeftSidebar::accentOf(const ZarvoProvider &provider)
{
    WorkspaceController &ws = provider.workspaces();
    if (ws.allProjectsMode())
        return AppTheme::accentBlue;
    // The active index can lie outside the memo pages: index 2 with two pages, or -1, gives a null
    // page, and accentFor then gets null together with the index. The pointer refers into the memo
    // controller's own list, so don't keep it beyond this call.
    const int index = ws.activeWorkspaceIndex();
    const QList<MemoPage> &pages = provider.memo().pages();
    const MemoPage *page = index >= 0 && index < pages.size() ? &pages[index] : nullptr;
    return WorkspaceColors::accentFor(page, index);
}

QString LeftSidebar::captionText() const
{
    return _caption->text();
}

// Gives the text as displayed, so a title too wide for the label comes back with its ellipsis.
QString LeftSidebar::titleText() const
{
    return _title->text();
}

// Reads all it shows afresh from the provider, so it can be called at any time after construction.
// Texts and tooltips are set on each call; the custom-painted parts are repainted only if the look
// string built near the end has changed.
void LeftSidebar::refresh()
{
    WorkspaceController &ws = _provider.workspaces();
    const bool all = ws.allProjectsMode();
    _accent = accentOf(_provider);
    const int index = ws.activeWorkspaceIndex();
    const QList<MemoPage> &pages = _provider.memo().pages();
    const MemoPage *page = index >= 0 && index < pages.size() ? &pages[index] : nullptr;
    const S s = _provider.s();
    const QString title = all ? s.tx("LeftSidebar", "All projects") : WorkspaceColors::displayName(page, s);
    // The badge falls back in order: the bolt for the combined view, the page's own emoji if it
    // has a non-empty one, then the initial of the full, uncut title.
    if (all)
        _badgeText = QStringLiteral("⚡");
    else if (page && page->emoji && !page->emoji->isEmpty())
        _badgeText = *page->emoji;
    else
        _badgeText = WorkspaceColors::initialOf(title);

    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    _caption->setText(all ? s.tx("LeftSidebar", "Combined view") : s.tx("LeftSidebar", "Current project"));
    _collapse->setToolTip(s.tx("LeftSidebar", "Collapse sidebar"));
    setTextColor(_caption, _accent);
    // A label narrower than 40 px, such as one at its 10 px minimum, is cut as if it had 40.
    const int room = std::max(40, _title->width());
    // Title, width and font together decide the cut, so a change in one of them redoes it. The
    // cached width starts at -1, which can't equal a room of at least 40, so the first call always
    // fills the cache.
    if (_cutTitle.title != title || _cutTitle.width != room || _cutTitle.font != _title->font()) {
        _cutTitle = {title, _title->font(), room, _title->fontMetrics().elidedText(title, Qt::ElideRight, room)};
    }
    _title->setText(_cutTitle.shown);
    _title->setToolTip(plainToolTip(title));
    setTextColor(_title, theme.mainText);
    // The stored tab is brought into the range of the three pages: 7 shows page 2 and -1 shows
    // page 0.
    _lists->setCurrentIndex(std::clamp(_provider.home().leftSidebarTab(), 0, 2));
    for (int i = 0; i < _segments.size(); ++i)
        _segments[i]->setToolTip(segmentLabel(i));
    // Every notification comes here (each key typed in the memo brings
    // one): the sidebar, its badge and segments repaint only when what they
    // paint changed, not with the whole list under them.
    const QString look = QStringLiteral("%1 %2 %3 %4 %5")
                             .arg(AppTheme::isDark)
                             .arg(_accent.rgba(), 0, 16)
                             .arg(_provider.home().leftSidebarTab())
                             .arg(int(s.locale))
                             .arg(_badgeText);
    // The look string must hold each value the painters take from outside: theme, accent, tab,
    // locale and badge. A new painted value missing from it would stay stale on screen until
    // something else caused a repaint. The badge text is filled in last, so a percent sign in it
    // can't be taken for a placeholder by a later arg call.
    if (look == _paintedLook)
        return;
    _paintedLook = look;
    for (TapBox *segment : std::as_const(_segments))
        segment->update();
    update();
}

// index must be 0, 1 or 2: it goes into kSegmentLabels unchecked.
QString LeftSidebar::segmentLabel(int index) const
{
    return _provider.s().tx("LeftSidebar", kSegmentLabels[index]);
}

// Shared by the segment painter and segmentTextPx, so text is measured in the same font it is
// drawn in.
QFont LeftSidebar::segmentFont(int px, bool selected) const
{
    QFont f = font();
    f.setPixelSize(px);
    f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    return f;
}

// Tries 12, 11 and 10 px and returns the first size at which all labels fit; 9 is returned
// unmeasured, as the last resort. With segments 60 px wide the limit is 56: a longest label of 58
// px at size 12 and 54 px at size 11 gives 11.
int LeftSidebar::segmentTextPx() const
{
    // One size for all three, measured in the selected (heavier) weight so
    // that a label does not outgrow its segment when it is raised.
    for (int px = kSegmentPxMax; px > kSegmentPxMin; --px) {
        const QFontMetrics fm(segmentFont(px, true));
        bool fits = true;
        for (int i = 0; i < _segments.size() && fits; ++i)
            fits = fm.horizontalAdvance(segmentLabel(i)) <= _segments[i]->width() - 4;
        if (fits)
            return px;
    }
    return kSegmentPxMin;
}

// Draws the backdrop that the children lie on. The opaque surface fill comes first because the
// accent layers are translucent and blend with it. The header's tint is drawn here too, from the
// geometry of `_projectHeader`, which is a direct child and so shares these coordinates.
void LeftSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    p.fillRect(rect(), theme.surface);
    // Accent stripe on the left edge, hairline on the right.
    p.fillRect(QRect(0, 0, 3, height()), withAlpha(_accent, 0.9));
    p.fillRect(QRect(width() - 1, 0, 1, height()), theme.divider);
    // Header gradient and bottom border in the accent.
    const QRect h = _projectHeader->geometry();
    QLinearGradient g(h.topLeft(), h.topRight());
    g.setColorAt(0, withAlpha(_accent, 0.14));
    g.setColorAt(1, withAlpha(_accent, 0.03));
    p.fillRect(h, g);
    p.fillRect(QRect(h.left(), h.bottom(), h.width(), 1), withAlpha(_accent, 0.25));
}

// ---------------------------------------------------------------- collapsed rail

CollapsedSidebarRail::CollapsedSidebarRail(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("collapsedSidebarRail"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 1, 0);
    column->setSpacing(0);
    _expand = new TapBox(this);
    _expand->setObjectName(QStringLiteral("expandButton"));
    _expand->setFixedSize(28, 28);
    // Run once now and again on each change, so the tooltip follows the language. Passing `this`
    // as the connection's context ends it with the rail.
    const auto retitle = [this] { _expand->setToolTip(_provider.s().tx("LeftSidebar", "Expand sidebar")); };
    retitle();
    connect(&_provider, &ZarvoProvider::changed, this, retitle);
    // With no onExpand set, the button falls back to toggling the stored sidebar.
    _expand->setOnTap([this] {
        if (onExpand)
            onExpand();
        else
            _provider.home().toggleLeftSidebar();
    });
    _expand->setPainter([](QPainter &p, const TapBox &box) {
        const ThemeData t = AppTheme::current(AppTheme::isDark);
        GlyphIcon::paint(p, QRectF(box.rect()).adjusted(6, 6, -6, -6), GlyphIcon::Kind::chevronRight,
                         box.isHovered() ? t.mainText : t.secondaryText);
    });
    column->addWidget(_expand, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    for (const auto kind : {GlyphIcon::Kind::chat, GlyphIcon::Kind::bookmark}) {
        auto *icon = new TapBox(this);
        icon->setInteractive(false);
        icon->setFixedSize(18, 18);
        icon->setPainter([kind](QPainter &p, const TapBox &box) {
            GlyphIcon::paint(p, QRectF(box.rect()), kind, AppTheme::current(AppTheme::isDark).secondaryText);
        });
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addSpacing(14);
    }
    column->addStretch(1);
}

void CollapsedSidebarRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    p.fillRect(rect(), theme.surface);
    p.fillRect(QRect(width() - 1, 0, 1, height()), theme.divider);
}

// ---------------------------------------------------------------- slot

LeftSidebarSlot::LeftSidebarSlot(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("leftSidebarSlot"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _sidebar = new LeftSidebar(_provider, this);
    _rail = new CollapsedSidebarRail(_provider, this);
    _handle = new ResizeHandle({}, this);
    _handle->setObjectName(QStringLiteral("sidebarHandle"));
    // The drag step is added to the stored width, not to the widget's; refresh applies the stored
    // value to the sidebar.
    _handle->onDragUpdate = [this](qreal dx) {
        HomeController &home = _provider.home();
        home.setLeftSidebarWidth(home.leftSidebarWidth() + dx);
    };
    _handle->onDoubleClick = [this] { _provider.home().setLeftSidebarWidth(HomeController::kSidebarDefaultWidth); };
    // Closing an overlay must leave the stored choice alone, so the toggle is reached only when
    // the sidebar sits in the row.
    _sidebar->onCollapse = [this] {
        if (_overlayOpen)
            setOverlayOpen(false);
        else
            _provider.home().toggleLeftSidebar();
    };
    // While crowded, toggling the stored choice would show nothing, since refresh keeps the rail
    // up regardless; the overlay is opened instead.
    _rail->onExpand = [this] {
        if (_crowded)
            setOverlayOpen(true);
        else
            _provider.home().toggleLeftSidebar();
    };
    // The sidebar must be first in the row: setOverlayOpen puts it back at index 0.
    row->addWidget(_sidebar);
    row->addWidget(_rail);
    row->addWidget(_handle);
    connect(&_provider, &ZarvoProvider::changed, this, &LeftSidebarSlot::refresh);
    refresh();
}

// With the overlay closed nothing is left to do: the filter is not installed and the sidebar is
// this widget's child, deleted by QWidget. While open, the sidebar is the host's child. `_host` is
// a QPointer and turns null when the host is destroyed, which prevents a second delete.
LeftSidebarSlot::~LeftSidebarSlot()
{
    if (_overlayOpen)
        qApp->removeEventFilter(this);
    // The overlaid sidebar lives in the host while open; it is ours, unless
    // the host has gone first and taken it along.
    if (_overlayOpen && _host)
        delete _sidebar;
}

void LeftSidebarSlot::refresh()
{
    // An open overlay implies crowded, so show is false then: the handle is hidden and the rail
    // stays, while the sidebar's visibility is left to setOverlayOpen.
    const bool show = _provider.home().showLeftSidebar() && !_crowded;
    if (!_overlayOpen)
        _sidebar->setVisible(show);
    _handle->setVisible(show);
    _rail->setVisible(!show);
    // The width is rounded for the widget alone, so a stored 260.6 shows as 261. This comes before
    // placeOverlay, which reads the sidebar's width.
    if (show || _overlayOpen)
        _sidebar->setFixedWidth(qRound(_provider.home().leftSidebarWidth()));
    if (_overlayOpen)
        placeOverlay();
    _handle->setTooltipText(_provider.s().tx("LeftSidebar", "Drag to resize the sidebar · double-click for its default width"));
    _handle->refresh();
}

void LeftSidebarSlot::setCrowded(bool crowded)
{
    if (_crowded == crowded)
        return;
    // Must be set before the overlay is closed, because the refresh inside setOverlayOpen already
    // reads it. The refresh below covers the cases where no overlay was open.
    _crowded = crowded;
    if (!crowded)
        setOverlayOpen(false);
    refresh();
}

void LeftSidebarSlot::setOverlayOpen(bool open)
{
    // A request to open without crowding or without a host turns into a request to close, which
    // does nothing if the overlay is closed already.
    open = open && _crowded && _host;
    if (_overlayOpen == open)
        return;
    // Set before placeOverlay, which returns at once while this is false.
    _overlayOpen = open;
    auto *row = static_cast<QHBoxLayout *>(layout());
    if (open) {
        // The sidebar leaves the layout first, so the row no longer manages its geometry.
        // setParent hides a widget, hence the explicit show afterwards.
        row->removeWidget(_sidebar);
        _sidebar->setParent(_host);
        placeOverlay();
        _sidebar->show();
        _sidebar->raise();
        // A press anywhere else in the window closes it, as a drawer does.
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
        _sidebar->hide();
        _sidebar->setParent(this);
        // Back in the row the sidebar is still hidden; the refresh below shows it if there is room
        // and the stored choice asks for it. On opening, that same refresh applies the stored
        // width, which is not kept up to date while the sidebar is hidden.
        row->insertWidget(0, _sidebar);
    }
    refresh();
}

void LeftSidebarSlot::placeOverlay()
{
    if (!_host || !_overlayOpen)
        return;
    // mapTo and mapFrom need an ancestor, and the host need not be one of the slot, so the point
    // goes through the window both must share. It is the slot's right edge: with a 40 px slot and
    // a host both starting at x 0, the sidebar is laid at x 40, beside the rail.
    const QPoint at = mapTo(_host->window(), QPoint(width(), 0));
    const QPoint local = _host->mapFrom(_host->window(), at);
    const int w = std::min(_sidebar->width(), std::max(0, _host->width() - local.x()));
    _sidebar->setGeometry(local.x(), 0, w, _host->height());
    _sidebar->raise();
}

// Installed on the application while the overlay is open, so it sees events of other objects too.
// It consumes none itself: a press that closes the overlay still reaches the widget under it.
bool LeftSidebarSlot::eventFilter(QObject *watched, QEvent *event)
{
    if (!_overlayOpen)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Non-widget objects such as QWindow get mouse presses too, so the type is checked before
        // the cast. The close is posted to the event loop, so the sidebar isn't reparented in the
        // middle of delivering the press, and it is dropped if the slot is destroyed first.
        if (watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            // Presses in other windows (a menu the sidebar opened) and on the
            // sidebar or its rail keep it open.
            if (w->window() == window() && w != _sidebar && !_sidebar->isAncestorOf(w) && w != _rail
                && !_rail->isAncestorOf(w))
                QTimer::singleShot(0, this, [this] { setOverlayOpen(false); });
        }
        break;
    case QEvent::Resize:
    case QEvent::Move:
        // Just the window and the host are followed. The sidebar's own resize and move events,
        // caused by placeOverlay, are passed over, so placing doesn't trigger itself.
        if (watched == window() || watched == _host)
            placeOverlay();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
