/*
 * Builds, paints and lays out a two-group bar that refits itself to the width it is given. The
 * build steps create the widgets once, refresh() copies the current state of the provider and the
 * pad into them, and fitRow() then chooses between labels, icons alone and a second row. The
 * painters run later and read the fields, dynamic properties and animation progress left for them.
 * Taps change no widget here: they call the pad, its hooks or a controller, and the bar shows the
 * outcome at its next refresh().
 */
#include "widgets/memo/memo_pad_header.h"

#include "platform/screenshot_shortcut.h"
#include "providers/home/home_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/calendar/calendar_reposition_button.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/filled_box.h"
#include "widgets/common/plain_tooltip.h"
#include "widgets/connectors/platform_quick_buttons.h"
#include "widgets/memo/memo_pad.h"
#include "widgets/memo/memo_pad_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/spinner.h"
#include "widgets/common/style_sheet.h"
#include "widgets/common/tap_box.h"
#include "widgets/common/toggle_animation.h"
#include "widgets/board/task_palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

namespace {
const QColor kBlue(0x25, 0x63, 0xEB);
// Used both between the left and right groups and between the items of the right group, so
// rightWidth() and fitRow() must count the same gap that the flow layout gets.
constexpr int kGap = 8;
// Taller than kRightHeight because the mode switch adds a margin of 2 above and below its
// segments: 24 + 4 = 28, which still fits in 30.
constexpr int kRowHeight = 30;
constexpr int kRightHeight = 24;
constexpr int kRowGap = 4;
constexpr int kMarginLeft = 16;
constexpr int kMarginRight = 12;
constexpr int kMarginTop = 8;
constexpr int kMarginBottom = 4;
// A labelled button shows its icon alone at this width.
constexpr int kIconOnlyWidth = 28;
constexpr int kChipMaxWidth = 120;
const QColor kGrey(0x9C, 0xA3, 0xAF);

// Measuring and painting both take their fonts from here, so a label's stored width matches the
// text drawn later. Change a size or weight in both places together.
QFont styleFont(int px, QFont::Weight weight = QFont::Normal)
{
    return TextStyle{px, weight, 0, 0, {}}.font();
}

int textWidth(const QFont &f, const QString &text)
{
    return QFontMetrics(f).horizontalAdvance(text);
}

// The check mark shown while no analysis runs.
class AnalysisDone : public QWidget
{
public:
    explicit AnalysisDone(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(14, 14);
    }

protected:
    // Which mark to draw comes from a dynamic property that refresh() sets. Setting such a
    // property does not repaint the widget, so refresh() calls update() after it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Sync refused for good: a red cross in place of the green check.
        if (property("syncFailed").toBool()) {
            GlyphIcon::paint(p, QRectF(rect()), GlyphIcon::Kind::close, QColor(0xEF, 0x44, 0x44));
            return;
        }
        QColor green = AppTheme::isDark ? QColor(0x22, 0xC5, 0x5E) : QColor(0x16, 0xA3, 0x4A);
        green.setAlphaF(0.4f);
        GlyphIcon::paint(p, QRectF(rect()), GlyphIcon::Kind::checkCircle, green);
    }
};

// The zoom level on a rounded chip.
class ZoomBadge : public QLabel
{
public:
    using QLabel::QLabel;

    void setFill(const QColor &fill)
    {
        // refresh() sets the fill each time it runs, so an unchanged colour returns early and
        // costs no repaint.
        if (fill == _fill)
            return;
        _fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before QLabel::paintEvent() opens its own, since a
            // widget can have only one active painter at a time. The fill goes first so that the
            // text lands on top.
            QPainter p(this);
            FilledBox::paint(p, rect(), _fill, {}, 6);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor _fill;
};
} // namespace

// The order matters: setCompact() needs the buttons that buildRight() makes, and refresh() needs
// both groups and the animations. At the time of setCompact(false) no label has been measured, so
// real widths come from setLabels() during refresh().
MemoPadHeader::MemoPadHeader(ZarvoProvider &provider, MemoPad &pad, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _pad(pad)
{
    setObjectName(QStringLiteral("memoPadHeader"));
    // Ignored lets the parent layout make the bar as wide or narrow as it likes, whatever
    // sizeHint() says. The height is fixed because fitRow() sets it from the content.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    buildLeft();
    // The right group is placed by fitRow(): beside the left group, or on a
    // second row when the pane is narrow.
    _right = new QWidget(this);
    _right->setObjectName(QStringLiteral("headerRightGroup"));
    _rightFlow = new FlowLayout(_right, Qt::AlignRight, kGap, kRowGap);
    buildRight(_rightFlow);
    setCompact(false);
    refresh();
    // Set after the first refresh(), which therefore jumps the animations to their state instead
    // of playing them.
    _built = true;
}

void MemoPadHeader::buildLeft()
{
    // The left group takes the free width and scrolls sideways when it
    // does not fit.
    auto *scroll = new QScrollArea(this);
    _leftScroll = scroll;
    scroll->setObjectName(QStringLiteral("headerLeftScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget grows with the viewport, which gives the stretch at the end of the row
    // something to fill. Below the row's minimum width it stops shrinking and scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *left = new QWidget;
    _left = left;
    auto *h = new QHBoxLayout(left);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);

    // The calendar button, here while the calendar sits beside the memo pad.
    _calendarSlot = new QWidget(left);
    _calendarSlot->setObjectName(QStringLiteral("calendarButtonSlot"));
    // refresh() hides this slot as a whole, so the row closes up with no empty 28-pixel hole.
    _calendarSlot->setFixedSize(28, 28);
    new CalendarRepositionButton(_provider, 28, _calendarSlot);
    h->addWidget(_calendarSlot);

    _title = new QLabel(left);
    _title->setObjectName(QStringLiteral("memoPadTitle"));
    _title->setFont(styleFont(15, QFont::Bold));
    h->addWidget(_title);

    // The pinned platforms' quick buttons.
    auto *quick = new PlatformQuickButtons(_provider, left);
    _connectors = quick;
    _connectors->setProperty("onboardingKey", QStringLiteral("connectors"));
    h->addWidget(_connectors);

    _count = new QLabel(left);
    _count->setObjectName(QStringLiteral("taskCount"));
    _count->setFont(styleFont(11, QFont::Medium));
    h->addWidget(_count);

    _refresh = new TapBox(left);
    _refresh->setObjectName(QStringLiteral("cloudRefreshButton"));
    _refresh->setFixedSize(24, 24);
    // The check is made at the time of the tap: without a configured sync, or with a refresh
    // already running, the tap does nothing.
    _refresh->setOnTap([this] {
        if (signedIn() && !_provider.sync().isRefreshingCloud())
            _provider.sync().manualRefreshCloudData();
    });
    // Draws nothing during a refresh, because the spinner child then takes the icon's place inside
    // the same box.
    _refresh->setPainter([this](QPainter &p, const TapBox &box) {
        if (_provider.sync().isRefreshingCloud())
            return;
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        QColor c = theme.secondaryText;
        if (!signedIn()) {
            c = kGrey;
            c.setAlphaF(0.35f);
        } else if (box.isHovered()) {
            c = TaskPalette::accent(theme.dark);
        }
        GlyphIcon::paint(p, QRectF(3, 3, 18, 18), GlyphIcon::Kind::reanalyze, c);
    });
    auto *refreshLayout = new QHBoxLayout(_refresh);
    refreshLayout->setContentsMargins(4, 4, 4, 4);
    _refreshSpinner = new Spinner(16, kBlue, _refresh);
    // Clicks and hover pass through the spinner to the button beneath, so the box keeps handling
    // the mouse itself.
    _refreshSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    refreshLayout->addWidget(_refreshSpinner);
    h->addWidget(_refresh);
    h->addStretch(1);

    scroll->setWidget(left);
    // setWidget fills the inner widget's background; the header shows through.
    left->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFixedHeight(kRowHeight);
}

// Makes one half of the mode switch; the flag picks its name, icon and tap direction. The painter
// reads the animation when it runs, so a segment can be made before _modeAnim exists.
TapBox *MemoPadHeader::makeSegment(bool chat)
{
    auto *segment = new TapBox(this);
    segment->setObjectName(chat ? QStringLiteral("chatSegment") : QStringLiteral("memoSegment"));
    // The label, its width and tooltip follow the language (refresh()).
    segment->setFixedHeight(kRightHeight);
    // The hooks are read from the pad on each tap, so hooks set after construction take effect. An
    // empty hook makes the tap do nothing.
    segment->setOnTap([this, chat] {
        // Only the other mode's segment switches.
        if (chat != _centerChat && _pad.hooks().toggleCenterChatMode)
            _pad.hooks().toggleCenterChatMode();
    });
    segment->setPainter([this, chat](QPainter &p, const TapBox &box) {
        // How selected this segment is, on the way between the two modes.
        const qreal selected = chat ? modeProgress() : 1 - modeProgress();
        if (selected > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(TaskPalette::withAlpha(kBlue, 0.12 * selected));
            p.drawRoundedRect(QRectF(box.rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        const QColor fg = ToggleAnimation::mix(kGrey, kBlue, selected);
        GlyphIcon::paint(p, QRectF(8, 6, 12, 12), chat ? GlyphIcon::Kind::pageChat : GlyphIcon::Kind::pageNote, fg);
        // Weight cannot fade, so it flips at the halfway point. The width is measured in bold, the
        // wider look, so this flip does not move the layout.
        p.setFont(styleFont(11, selected >= 0.5 ? QFont::Bold : QFont::Normal));
        p.setPen(fg);
        if (box.width() > kIconOnlyWidth)
            p.drawText(QRectF(24, 0, box.width() - 24, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       box.property("label").toString());
    });
    return segment;
}

// Adds the items in the order they are shown. Some are created with the header as parent; adding
// them to a layout moves them under that layout's widget.
void MemoPadHeader::buildRight(QLayout *row)
{
    auto *modeSwitch = new QWidget(this);
    modeSwitch->setObjectName(QStringLiteral("centerModeSwitch"));
    modeSwitch->setAttribute(Qt::WA_StyledBackground);
    auto *m = new QHBoxLayout(modeSwitch);
    m->setContentsMargins(2, 2, 2, 2);
    m->setSpacing(0);
    // From here on the segments' parentWidget() is the mode switch. setCompact() and rightWidth()
    // find the switch that way, so the segments must stay its direct children.
    _memoSegment = makeSegment(false);
    _chatSegment = makeSegment(true);
    m->addWidget(_memoSegment);
    m->addWidget(_chatSegment);
    row->addWidget(modeSwitch);
    // One animation drives both segments, so each step repaints the two together.
    _modeAnim = new ToggleAnimation(kToggleMs, [this] {
        _memoSegment->update();
        _chatSegment->update();
    }, this);

    _screenshot = new TapBox(this);
    _screenshot->setObjectName(QStringLiteral("screenshotButton"));
    _screenshot->setFixedHeight(kRightHeight);
    _screenshot->setOnTap([this] { _pad.grabClipboardImageNow(); });
    _screenshot->setPainter([](QPainter &p, const TapBox &box) {
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        const QColor fg = box.isHovered() ? TaskPalette::accent(theme.dark) : theme.secondaryText;
        p.setPen(QPen(theme.cardBorder, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        GlyphIcon::paint(p, QRectF(8, 5, 14, 14), GlyphIcon::Kind::screenshot, fg);
        p.setFont(styleFont(11, QFont::Medium));
        p.setPen(fg);
        if (box.width() > kIconOnlyWidth)
            p.drawText(QRectF(26, 0, box.width() - 26, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       box.property("label").toString());
    });
    row->addWidget(_screenshot);

    _sort = new TapBox(this);
    _sort->setObjectName(QStringLiteral("sortToggle"));
    _sort->setFixedHeight(kRightHeight);
    _sort->setOnTap([this] { _pad.toggleSortedView(); });
    _sort->setPainter([this](QPainter &p, const TapBox &box) {
        const bool on = _pad.sortedView();
        // The icon and label follow the state at once, while the colours follow the animation.
        // During the change the new label may therefore still stand on a partly filled button.
        const qreal filled = sortProgress();
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        const QColor accent = TaskPalette::accent(theme.dark);
        // From outlined to filled, on the way between the two states.
        p.setPen(filled < 1 ? QPen(TaskPalette::withAlpha(theme.cardBorder, 1 - filled), 1) : QPen(Qt::NoPen));
        p.setBrush(filled > 0 ? QBrush(TaskPalette::withAlpha(accent, filled)) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        // The hover accent applies only while sorting is off; once on, the foreground goes to
        // white over the accent fill.
        const QColor fg = ToggleAnimation::mix(box.isHovered() && !on ? accent : kGrey, Qt::white, filled);
        GlyphIcon::paint(p, QRectF(8, 5, 14, 14), on ? GlyphIcon::Kind::sortBars : GlyphIcon::Kind::sortLines, fg);
        p.setFont(styleFont(11, QFont::DemiBold));
        p.setPen(fg);
        if (box.width() > kIconOnlyWidth)
            p.drawText(QRectF(26, 0, box.width() - 26, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       on ? box.property("onLabel").toString() : box.property("label").toString());
    });
    row->addWidget(_sort);
    _sortAnim = new ToggleAnimation(kToggleMs, [this] { _sort->update(); }, this);

    _chip = new TapBox(this);
    _chip->setObjectName(QStringLiteral("keywordChip"));
    // A tap anywhere on the chip clears the keyword, not just one on the cross. The next refresh()
    // then hides the chip.
    _chip->setOnTap([this] { _provider.home().setHighlightKeyword(std::nullopt); });
    _chip->setPainter([this](QPainter &p, const TapBox &box) {
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        const QColor color = MemoPadText::priorityColorForKeyword(_keyword);
        const QColor fg = _chipColored ? color : theme.secondaryText;
        const QColor fill = _chipColored ? TaskPalette::withAlpha(color, 0.10) : theme.divider;
        const QColor border = _chipColored ? TaskPalette::withAlpha(color, 0.30) : theme.cardBorder;
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const QFont f = styleFont(10, QFont::DemiBold);
        p.setFont(f);
        p.setPen(fg);
        // The text starts at 8 and the cross takes the last 16 pixels, which leaves a gap of 2
        // between them. At the full chip width of 120 the text gets 94 and is elided beyond that.
        p.drawText(QRectF(8, 0, box.width() - 26, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(_keyword, Qt::ElideRight, box.width() - 26));
        GlyphIcon::paint(p, QRectF(box.width() - 16, (box.height() - 10) / 2.0, 10, 10), GlyphIcon::Kind::close, fg);
    });
    row->addWidget(_chip);

    _zoom = new ZoomBadge(this);
    _zoom->setObjectName(QStringLiteral("zoomBadge"));
    _zoom->setFont(styleFont(10, QFont::DemiBold));
    _zoom->setContentsMargins(6, 2, 6, 2);
    row->addWidget(_zoom);

    _analysisSpinner = new Spinner(14, kBlue, _right);
    _analysisSpinner->setObjectName(QStringLiteral("analysisSpinner"));
    row->addWidget(_analysisSpinner);
    _analysisDone = new AnalysisDone(_right);
    _analysisDone->setObjectName(QStringLiteral("analysisDone"));
    row->addWidget(_analysisDone);
}

// Valid once buildRight() has created the animation. Painters and refresh() run after that point.
qreal MemoPadHeader::modeProgress() const
{
    return _modeAnim->progress();
}

qreal MemoPadHeader::sortProgress() const
{
    return _sortAnim->progress();
}

// This tells whether cloud sync is configured, and the refresh button, its tooltip and the failure
// mark all depend on it.
bool MemoPadHeader::signedIn() const
{
    return _provider.sync().isCloudSyncConfigured();
}

// Brings the whole bar up to date and may be called at any time after the build. Texts, visibility
// and label widths are set first and fitRow() comes last, because the fit is measured from them.
void MemoPadHeader::refresh()
{
    const S s = _provider.s();
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    // Read first, since the animation target and the visibility of two buttons below depend on it.
    // An absent hook counts as memo mode.
    _centerChat = _pad.hooks().centerChatMode && _pad.hooks().centerChatMode();

    _calendarSlot->setVisible(!_provider.calendarOnRight());
    _title->setText(s.tx("MemoPadHeader", "Notes"));
    setTextColor(_title, theme.mainText);
    _count->setText(s.itemsDetected(_provider.home().totalCount()));
    setTextColor(_count, theme.smallText);

    const bool refreshing = _provider.sync().isRefreshingCloud();
    _refreshSpinner->setVisible(refreshing);
    _refresh->setToolTip(signedIn() ? s.tx("MemoPadHeader", "Refresh data from cloud")
                                    : s.tx("MemoPadHeader", "Sign in with Google to sync"));
    _refresh->setCursor(signedIn() && !refreshing ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _refresh->update();

    // The first build, and a header out of sight (the other layout's),
    // show the state as it is; later changes on screen move to it.
    const qreal modeTarget = _centerChat ? 1 : 0;
    const qreal sortTarget = _pad.sortedView() ? 1 : 0;
    if (_built && isVisible()) {
        _modeAnim->moveTo(modeTarget);
        _sortAnim->moveTo(sortTarget);
    } else {
        _modeAnim->jumpTo(modeTarget);
        _sortAnim->jumpTo(sortTarget);
    }
    // Labels are measured and drawn again only in another language or theme:
    // a notification comes with every key typed, and the switch and the sort
    // button repaint themselves while they move.
    const std::pair<int, bool> look(int(s.locale), AppTheme::isDark);
    if (_labelsLook != look) {
        _labelsLook = look;
        setLabels(s);
        _memoSegment->update();
        _chatSegment->update();
        _sort->update();
    }
    // The capture shortcut is a setting of its own.
    _screenshot->setToolTip(MemoPadText::screenshotTooltip(s, ScreenshotShortcut::areaCaptureKey()));
    // The screenshot and sort buttons go away while the chat is centred, and rightWidth() skips
    // hidden items, so their room is freed in the same pass.
    _screenshot->setVisible(!_centerChat);
    _sort->setVisible(!_centerChat);

    const auto keyword = _provider.home().highlightKeyword();
    _chip->setVisible(keyword.has_value());
    if (keyword) {
        _keyword = *keyword;
        // The chip takes the keyword's colour when at least one line is highlighted and stays
        // neutral when none is.
        _chipColored = !_pad.highlightedLines().isEmpty();
        // Left padding, text, gap, cross and right padding add up to the text width plus 30. A
        // text of 60 gives a chip of 90; a text of 100 would give 130 and is held to 120, where
        // the painter elides it and the tooltip has the full keyword.
        const int chipWidth = 8 + textWidth(styleFont(10, QFont::DemiBold), _keyword) + 4 + 10 + 8;
        _chip->setFixedSize(std::min(chipWidth, kChipMaxWidth), 20);
        _chip->setToolTip(plainToolTip(_keyword));
        _chip->update();
    } else {
        _keyword.clear();
        _chipColored = false;
    }

    const double zoom = _pad.zoom();
    // The badge is hidden at exactly 1.0, so any other zoom, however close, shows it.
    _zoom->setVisible(zoom != 1.0);
    _zoom->setText(MemoPadText::zoomBadge(zoom));
    setTextColor(_zoom, theme.secondaryText);
    // The cast holds because buildRight() puts a ZoomBadge in _zoom. Replacing it with another
    // label type would break this line.
    static_cast<ZoomBadge *>(_zoom)->setFill(theme.divider);

    const bool analysing = _provider.memo().isAnalyzing();
    _analysisSpinner->setVisible(analysing);
    // The spinner and the mark share one place, so a sync failure cannot be seen while an analysis
    // runs.
    _analysisDone->setVisible(!analysing);
    const bool syncFailed = signedIn() && _provider.sync().authFailed();
    _analysisDone->setProperty("syncFailed", syncFailed);
    _analysisDone->setToolTip(syncFailed ? s.tx("MemoPadHeader", "Cloud sync failed — sign in again")
                                         : QString());
    _analysisDone->update();
    // Must stay at the end: the count, chip, badge and button changes above can each alter the
    // width of the row.
    fitRow();
}

// Stores each button's text and full width as dynamic properties, which the painters, setCompact()
// and rightWidth() read back. Runs from refresh() when the language or theme has changed.
void MemoPadHeader::setLabels(const S &s)
{
    // A labelled button is as wide as its label in the current language;
    // the widths are kept for fitting the row with labels or icons alone.
    const auto label = [](TapBox *box, const QString &text, int width) {
        box->setProperty("label", text);
        box->setProperty("fullWidth", width);
    };
    const QString memo = s.tx("MemoPadHeader", "Notes", "centre mode");
    const QString chat = s.tx("MemoPadHeader", "Chat", "centre mode");
    // The text is drawn from x = 24, so a label of 40 gives a width of 74 and leaves 10 free on
    // the right. Bold is measured for both segments, whichever is selected.
    label(_memoSegment, memo, 14 + 4 + textWidth(styleFont(11, QFont::Bold), memo) + 16);
    label(_chatSegment, chat, 14 + 4 + textWidth(styleFont(11, QFont::Bold), chat) + 16);
    _memoSegment->setToolTip(memo);
    _chatSegment->setToolTip(chat);
    const QString shot = s.tx("MemoPadHeader", "Screenshot");
    label(_screenshot, shot, 8 + 14 + 4 + textWidth(styleFont(11, QFont::Medium), shot) + 8);
    const QString sort = s.tx("MemoPadHeader", "Sort");
    const QString sorted = s.tx("MemoPadHeader", "Sorted");
    const QFont sortFont = styleFont(11, QFont::DemiBold);
    // Sized for the longer of the two labels, so toggling the sort does not shift its neighbours.
    label(_sort, sort, 8 + 14 + 4 + std::max(textWidth(sortFont, sort), textWidth(sortFont, sorted)) + 8);
    _sort->setProperty("onLabel", sorted);
    // Applies the new widths in the mode now in force; without this the buttons would keep the
    // widths of the previous language.
    setCompact(_compact);
}

void MemoPadHeader::setCompact(bool compact)
{
    _compact = compact;
    // The painters compare the box width with kIconOnlyWidth, so setting the width here is also
    // what drops or brings back the label.
    for (TapBox *box : {_memoSegment, _chatSegment, _screenshot, _sort})
        box->setFixedWidth(compact ? kIconOnlyWidth : box->property("fullWidth").toInt());
    // The switch's own size is fixed with its segments, so the row sees the
    // new width at once rather than after its next layout pass.
    QWidget *modeSwitch = _memoSegment->parentWidget();
    const QMargins m = modeSwitch->layout()->contentsMargins();
    // In compact form this is 2 + 28 + 28 + 2 = 60 wide and 2 + 24 + 2 = 28 high.
    modeSwitch->setFixedSize(m.left() + _memoSegment->width() + _chatSegment->width() + m.right(),
                             m.top() + kRightHeight + m.bottom());
}

// Works out either form from the stored widths without changing a widget, so fitRow() can compare
// both before it picks one. Three shown items of 60, 28 and 14 give 102 plus two gaps of 8, so
// 118.
int MemoPadHeader::rightWidth(bool compact) const
{
    // The width of the right group on one row, with labels or icons alone.
    int width = 0;
    int shown = 0;
    for (int i = 0; i < _rightFlow->count(); ++i) {
        QLayoutItem *item = _rightFlow->itemAt(i);
        QWidget *w = item->widget();
        // isHidden() asks about the widget itself; isVisible() would also be false whenever a
        // parent is out of sight.
        if (!w || w->isHidden())
            continue;
        int ww = item->sizeHint().width();
        // The switch and the two labelled buttons are sized by the asked form, because their
        // present size reflects the current one. The other items look the same in both forms and
        // use their size hint.
        if (w == _memoSegment->parentWidget()) {
            const QMargins m = w->layout()->contentsMargins();
            ww = m.left() + m.right()
                 + (compact ? 2 * kIconOnlyWidth
                            : _memoSegment->property("fullWidth").toInt() + _chatSegment->property("fullWidth").toInt());
        } else if (w == _screenshot || w == _sort) {
            ww = compact ? kIconOnlyWidth : w->property("fullWidth").toInt();
        }
        width += ww;
        ++shown;
    }
    // The max keeps an empty group at 0 instead of subtracting a gap.
    return width + std::max(0, shown - 1) * kGap;
}

int MemoPadHeader::leftWidth() const
{
    // With every label shown, whatever fitLeft() hid for now: the row is
    // planned on the group's whole width.
    int width = _left->sizeHint().width();
    const int spacing = _left->layout()->spacing();
    // A hidden label is missing from the size hint, so its width and one spacing are added back.
    // Without this, hiding a label would make the row seem to fit, show it again and flip back and
    // forth.
    for (QLabel *label : {_count, _title})
        if (label->isHidden())
            width += label->sizeHint().width() + spacing;
    return width;
}

void MemoPadHeader::fitLeft(int room)
{
    // Words give way before controls: the task count, then the title, so
    // that the connectors' buttons (the last adds one) stay in reach in a
    // language with longer words.
    const int spacing = _left->layout()->spacing();
    int width = leftWidth();
    const bool keepCount = width <= room;
    // With a whole width of 400, a count of 70 and a spacing of 8, a room of 330 hides the count
    // and keeps the title, as 322 fits. A room of 300 hides both, and whatever still does not fit
    // scrolls.
    if (!keepCount)
        width -= _count->sizeHint().width() + spacing;
    const bool keepTitle = width <= room;
    _count->setVisible(keepCount);
    _title->setVisible(keepTitle);
}

QSize MemoPadHeader::sizeHint() const
{
    // The width wanted for one row with full labels. The height is the present one, which fitRow()
    // has already fixed.
    return {kMarginLeft + leftWidth() + kGap + rightWidth(false) + kMarginRight, height()};
}

QSize MemoPadHeader::minimumSizeHint() const
{
    // A minimum width of 0 lets the pane shrink freely; fitRow() deals with the lack of room.
    return {0, height()};
}

void MemoPadHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitRow();
}

// Tries labels on one row, then icons on one row, then two rows. With left 400, full 300 and icons
// 180, a width of 760 leaves 732 and shows labels (708); 700 leaves 672 and shows icons (588); 500
// leaves 472 and wraps.
void MemoPadHeader::fitRow()
{
    const int avail = std::max(0, width() - kMarginLeft - kMarginRight);
    const int left = leftWidth();
    const int full = rightWidth(false);
    const int iconsOnly = rightWidth(true);
    bool compact = false;
    bool wrapped = false;
    if (left + kGap + full <= avail) {
        compact = false;
    } else if (left + kGap + iconsOnly <= avail) {
        compact = true;
    } else {
        // Under the left group the right one has the whole width, and wraps
        // onto further rows when even its icons do not fit on one.
        wrapped = true;
        // A row of its own may bring the labels back: 300 fits in 472. At a width of 300 just 272
        // is left, so icons are used there too.
        compact = full > avail;
    }
    // Done before the heights are asked for below, since those depend on the buttons' new sizes.
    if (compact != _compact)
        setCompact(compact);
    _wrapped = wrapped;
    int h = kMarginTop + kRowHeight + kMarginBottom;
    if (!wrapped) {
        const int rightW = compact ? iconsOnly : full;
        const int rightH = _rightFlow->heightForWidth(rightW);
        // For a width of 760 with labels, the left group gets 732 - 300 - 8 = 424 and the right
        // one starts at 16 + 732 - 300 = 448, flush with the right margin.
        _leftScroll->setGeometry(kMarginLeft, kMarginTop, std::max(0, avail - rightW - kGap), kRowHeight);
        _right->setGeometry(kMarginLeft + avail - rightW, kMarginTop + (kRowHeight - rightH) / 2, rightW, rightH);
    } else {
        _leftScroll->setGeometry(kMarginLeft, kMarginTop, avail, kRowHeight);
        const int rightH = _rightFlow->heightForWidth(avail);
        _right->setGeometry(kMarginLeft, kMarginTop + kRowHeight + 2, avail, rightH);
        // One row is 8 + 30 + 4 = 42 high; a second row of 28 makes it 42 + 2 + 28 + 2 = 74.
        h += 2 + rightH + 2;
    }
    // Runs after the scroll area has its new width. On one row that width is at least leftWidth(),
    // so labels are given up only in the wrapped form.
    fitLeft(_leftScroll->width());
    // Changing the height sends another resize event, which calls fitRow() again. The same width
    // and content give the same height, so the second pass stops here.
    if (height() != h)
        setFixedHeight(h);
}
