/*
 * Builds the chat bar as one column of rows and keeps it in step with the provider, whose change
 * signal runs refresh(): that pulls the state again and decides which rows show, what they say and
 * whether the list scrolls. One widget serves two forms: docked, with a message area of a set
 * height that can be dragged, and centred, where the area takes the room left over. Later height
 * changes go through applyAreaHeight() and scrolls to the end through _scrollToBottom(). The
 * list's position comes back through _onScrollChanged(), which decides whether new content is
 * followed or announced by the pill.
 */
#include "widgets/chat/ai_chat_bar.h"
#include "widgets/chat/voice_mode_bar.h"

#include "providers/browser/browser_agent_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "theme/workspace_colors.h"
#include "utils/clock.h"
#include "services/chat/artifact_line.h"
#include "widgets/browser/browser_live_view.h"
#include "widgets/chat/browser_agent_strip.h"
#include "services/agent/approval_gate.h"
#include "widgets/common/approval_card_stack.h"
#include "widgets/chat/artifact_card.h"
#include "widgets/chat/chat_drop_overlay.h"
#include "widgets/chat/chat_indicators.h"
#include "widgets/chat/chat_input_row.h"
#include "widgets/chat/chat_item_model.h"
#include "widgets/chat/empty_chat_hints.h"
#include "widgets/chat/chat_items.h"
#include "widgets/chat/chat_message_list.h"
#include "widgets/chat/chat_tab_strip.h"
#include "widgets/chat/screenshot_overlay.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/style_sheet.h"
#include "widgets/common/tap_box.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int kHandleHeight = 4;

// The band above the tab strip that resizes the docked message area.
class DragHandle : public QWidget
{
public:
    // onDrag gets the vertical distance in pixels since the previous mouse event, positive
    // downwards. It is called unguarded on each move, so it must not be empty.
    explicit DragHandle(std::function<void(double)> onDrag, QWidget *parent)
        : QWidget(parent)
        , _onDrag(std::move(onDrag))
    {
        setObjectName(QStringLiteral("chatDragHandle"));
        setFixedHeight(kHandleHeight + 4);
        setCursor(Qt::SizeVerCursor);
    }
    bool dark = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xD1, 0xD5, 0xDB));
        // The grip is 36 px wide around the middle: a width of 400 puts it from x 182 to 218. It
        // covers y 2 to 5 of a band 8 px high, so the area that can be grabbed is larger than what
        // is drawn.
        p.drawRoundedRect(QRectF(width() / 2.0 - 18, 2, 36, 3), 1.5, 1.5);
    }
    // Screen coordinates, because the drag resizes the area and may move this handle under the
    // pointer; local positions would mix the two movements. Mouse tracking is off by default, so
    // moves arrive with a button held and a press has set _last before them.
    void mousePressEvent(QMouseEvent *e) override { _last = e->globalPosition().y(); }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        const double y = e->globalPosition().y();
        _onDrag(y - _last);
        _last = y;
    }

private:
    std::function<void(double)> _onDrag;
    double _last = 0;
};

QColor grey() { return QColor(0x9C, 0xA3, 0xAF); }

// The busy line's Stop: its text and a 1 px outline in the palette's button
// text colour, 10 px beside and 1 px above and below the text. The outline
// keeps square corners: the button is lower than a rounding would need.
class OutlinedButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

    // The extra pixel on each side is the outline. A text of 40 by 14 px gives 40 + 22 = 62 by 14
    // + 4 = 18.
    QSize sizeHint() const override
    {
        return fontMetrics().size(Qt::TextShowMnemonic, text()) + QSize(2 * (kPadX + 1), 2 * (kPadY + 1));
    }
    // The same as the hint, so that a narrow busy line takes room from the label and does not cut
    // the button's text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::ButtonText));
        // A 1 px pen draws the right and bottom edges one pixel past the rectangle's size; without
        // the -1 both would be clipped away.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        style()->drawItemText(&p, rect().adjusted(kPadX + 1, kPadY + 1, -kPadX - 1, -kPadY - 1),
                              Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), text(),
                              QPalette::ButtonText);
    }

private:
    static constexpr int kPadX = 10;
    static constexpr int kPadY = 1;
};
} // namespace

// Creates the rows from top to bottom, then the animations, and ends with refresh(). That call
// uses nearly all of the members, so a new one that refresh() reads has to be created before it.
AiChatBar::AiChatBar(ZarvoProvider &provider, bool centerMode, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _centerMode(centerMode)
{
    setObjectName(centerMode ? QStringLiteral("aiChatBarCentre") : QStringLiteral("aiChatBarDocked"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Shown while browser runs exist; otherwise it takes no room.
    auto *strip = new BrowserAgentStrip(provider, this);
    // Flips the wish only; refresh() decides whether the live view can show, since that also
    // depends on the run and on there being a picture.
    strip->onToggleLiveView = [this] {
        _liveViewVisible = !_liveViewVisible;
        refresh();
    };
    strip->setVisible(false);
    _browserStrip = strip;
    column->addWidget(_browserStrip);
    // The live view follows the strip, built when a run first has something
    // to show.

    _chatArea = new QWidget(this);
    _chatArea->setObjectName(QStringLiteral("chatArea"));
    auto *areaColumn = new QVBoxLayout(_chatArea);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(0);
    _handle = new DragHandle([this](double dy) { dragHandle(dy); }, _chatArea);
    _handle->setVisible(!centerMode);
    areaColumn->addWidget(_handle);
    _tabs = new ChatTabStrip(provider, _chatArea);
    connect(_tabs, &ChatTabStrip::tabChosen, this, [this] { _scrollToBottom(); });
    areaColumn->addWidget(_tabs);
    _area = new QWidget(_chatArea);
    _area->setObjectName(QStringLiteral("chatMessageArea"));
    auto *areaLayout = new QVBoxLayout(_area);
    areaLayout->setContentsMargins(0, 4, 0, 0);
    _list = new ChatMessageList(_area);
    areaLayout->addWidget(_list);
    connect(_list, &ChatMessageList::screenshotOpened, this, &AiChatBar::openScreenshot);
    connect(_list, &ChatMessageList::retryRequested, this,
            [this](const ChatMessagePtr &failed) { _provider.chat().retryFailedRequest(failed); });
    _pill = new TapBox(_area);
    _pill->setObjectName(QStringLiteral("newMessagesPill"));
    _pill->setFixedSize(128, 26);
    _pill->setPainter([this](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        const QColor blue = ChatIndicators::agentBlue(_dark);
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        // A radius of 13 is half the pill's height of 26, which makes both ends half circles.
        p.drawRoundedRect(QRectF(box.rect()), 13, 13);
        p.setPen(Qt::white);
        p.setFont(AppTheme::font(11, QFont::DemiBold));
        p.drawText(QRectF(12, 0, box.width() - 34, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   _provider.s().tx("AiChatBar", "New messages"));
        GlyphIcon::paint(p, QRectF(box.width() - 24, 6, 14, 14), GlyphIcon::Kind::chevronDown, Qt::white);
    });
    _pill->setOnTap([this] {
        _scrollToBottom();
        // Hides the pill at once. Otherwise it would stay until the animated scroll came near
        // enough to the end for _onScrollChanged() to hide it.
        setPillShown(false);
    });
    // The pill has a row of its own under the list, so it never lies over a
    // message (over the top of the list it hid the user's own bubble).
    _pillRow = new QWidget(_area);
    auto *pillLayout = new QHBoxLayout(_pillRow);
    pillLayout->setContentsMargins(0, 4, 0, 4);
    pillLayout->addStretch(1);
    _pill->setParent(_pillRow);
    pillLayout->addWidget(_pill);
    pillLayout->addStretch(1);
    areaLayout->addWidget(_pillRow);
    _pillRow->hide();
    // The empty-chat hints lie over the area without being in its layout, so eventFilter() has to
    // pass each resize on to them.
    _area->installEventFilter(this);
    areaColumn->addWidget(_area, 1);
    // Docked, the area's fixed height rules, so the row gets no stretch; centred, it takes the
    // free height.
    column->addWidget(_chatArea, centerMode ? 1 : 0);

    _busyLine = new QWidget(this);
    _busyLine->setObjectName(QStringLiteral("chatBusyLine"));
    auto *busyRow = new QHBoxLayout(_busyLine);
    busyRow->setContentsMargins(10, 2, 12, 2);
    busyRow->setSpacing(2);
    _busyDot = new IndicatorMark(IndicatorMark::Kind::aura, 8, _busyLine);
    busyRow->addWidget(_busyDot);
    _busyBrowserDot = new IndicatorMark(IndicatorMark::Kind::browserAgent, 8, _busyLine);
    _busyBrowserDot->hide();
    busyRow->addWidget(_busyBrowserDot);
    _busyLabel = new QLabel(_busyLine);
    _busyLabel->setFont(AppTheme::font(12));
    _busyLabel->setMinimumWidth(20);
    // With the width hint ignored, a long progress line cannot widen the whole bar. The label gets
    // what the dots and Stop leave, down to 20 px.
    _busyLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    busyRow->addWidget(_busyLabel, 1);
    // Ends the local agent's run at any point: an open question is declined
    // and the commands it started end.
    _stopAgent = new OutlinedButton(_busyLine);
    _stopAgent->setObjectName(QStringLiteral("chatStopAgent"));
    _stopAgent->setCursor(Qt::PointingHandCursor);
    _stopAgent->setFont(AppTheme::font(11, QFont::DemiBold));
    _stopAgent->setVisible(false);
    connect(_stopAgent, &QPushButton::clicked, this, [this] { _provider.chat().stopLocalAgent(); });
    busyRow->addWidget(_stopAgent);
    _busyLine->setVisible(false);
    column->addWidget(_busyLine);

    // The agent's questions sit right over the input row, where the user is
    // looking, even while the message area is folded away.
    _approvals = new ApprovalCardStack(provider.approvals(), {QStringLiteral("chat")}, this);
    // A card shown or answered changes what the busy line says. Queued: the
    // card may come while the state is being drawn.
    connect(&provider.approvals(), &ApprovalGate::resolved, this, [this] { _provider.notifyListeners(); },
            Qt::QueuedConnection);
    connect(&provider.approvals(), &ApprovalGate::requested, this, [this] { _provider.notifyListeners(); },
            Qt::QueuedConnection);
    _approvals->setContentsMargins(10, 6, 10, 2);
    column->addWidget(_approvals);

    // The input row; its field, attachments and send button live beside the
    // expand toggle, which is its first control.
    _inputRow = new QWidget(this);
    _inputRow->setObjectName(QStringLiteral("chatInputRow"));
    auto *inputLayout = new QHBoxLayout(_inputRow);
    inputLayout->setContentsMargins(10, 8, 10, 8);
    inputLayout->setSpacing(6);
    _expandToggle = new TapBox(_inputRow);
    _expandToggle->setObjectName(QStringLiteral("chatExpandToggle"));
    _expandToggle->setFixedSize(28, 28);
    _expandToggle->setPainter([this](QPainter &p, const TapBox &box) {
        const QColor c = box.isHovered() ? ChatIndicators::agentBlue(_dark) : grey();
        GlyphIcon::paint(p, QRectF(5, 5, 18, 18),
                         _expanded ? GlyphIcon::Kind::chevronDown : GlyphIcon::Kind::chat, c);
    });
    _expandToggle->setOnTap([this] { toggleExpanded(); });
    inputLayout->addWidget(_expandToggle, 0, Qt::AlignBottom);
    _input = new ChatInputRow(provider, _inputRow);
    connect(_input, &ChatInputRow::expandRequested, this, [this] { setExpanded(true); });
    connect(_input, &ChatInputRow::scrollToBottomRequested, this, [this](int ms) { _scrollToBottom(ms); });
    inputLayout->addWidget(_input, 1);
    _approvals->setFocusAfterLast(_input->field());
    column->addWidget(_inputRow);

    // Shown while voice mode is on; until then it takes no room.
    _voiceBar = new VoiceModeBar(provider, this);
    column->addWidget(_voiceBar);
    if (!centerMode)
        column->addStretch(0);

    _areaAnim = new QVariantAnimation(this);
    _areaAnim->setDuration(ChatPanelTimings::kAreaAnimMs);
    _areaAnim->setEasingCurve(QEasingCurve::OutCubic);
    // Each step fixes the height, which sets minimum and maximum together. applyAreaHeight()
    // relies on this when it reads the maximum as the height reached so far.
    connect(_areaAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { _area->setFixedHeight(v.toInt()); });
    _scrollAnim = new QVariantAnimation(this);
    _scrollAnim->setEasingCurve(QEasingCurve::OutCubic);
    // The animation runs towards the list's end as it is at each step: rows
    // laid out during the scroll may still move it.
    connect(_scrollAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // From 200 with a maximum of 1000, t = 0.5 gives 600. If the maximum has grown to 1200 by
        // then, the same step gives 700, and t = 1 still lands on the real end.
        QScrollBar *bar = _list->verticalScrollBar();
        const double t = v.toDouble();
        bar->setValue(int(std::lround(_scrollFrom + (bar->maximum() - _scrollFrom) * t)));
    });
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &AiChatBar::_onScrollChanged);

    // The docked area starts folded; applyAreaHeight() opens it once the current tab has messages.
    if (!centerMode)
        _area->setFixedHeight(0);
    ChatDropOverlay::Handlers drops;
    drops.files = [this](const QStringList &paths) { _input->_handleFileDrop(paths); };
    drops.task = [this](const TaskItem &task) { _input->_handleTaskDrop(task); };
    _drop = new ChatDropOverlay(provider, this, std::move(drops));
    connect(&_provider, &ZarvoProvider::changed, this, &AiChatBar::refresh);
    refresh();
}

AiChatBar::~AiChatBar() = default;

// Not the same test as the busy line's: a loading chat or a browser run counts as busy for the
// list and the scroll speed, but does not bring up the line by itself.
bool AiChatBar::busy() const
{
    return _provider.chat().isAgentWorking() || _provider.chat().isChatLoading()
        || _provider.browser().browserAgentActive();
}

// Runs on each provider change, so every step has to bear repeating without rebuilding or
// restarting what is already right. applyTheme() comes before the rows that are handed _dark, and
// the list gets its tab before the cards and the scrolling, which work on its rows.
void AiChatBar::refresh()
{
    ChatController &chat = _provider.chat();
    _input->_applyPrefillIfNeeded();
    // A current tab must exist whenever this runs: its messages are read without a null check
    // here, in applyAreaHeight() and in paintEvent().
    const ChatTabPtr tab = chat.currentChatTab();
    const bool isBusy = busy();
    applyTheme();
    _input->refresh();
    _voiceBar->refresh(_dark);

    const BrowserAgentController &agent = _provider.browser();
    const bool browserRuns = agent.browserAgentActive();
    _browserStrip->setVisible(browserRuns);
    if (browserRuns)
        static_cast<BrowserAgentStrip *>(_browserStrip)->refresh(_dark, _liveViewVisible);
    {
        const QStringList shots = agent.browserAgentScreenshots();
        const std::optional<QString> frame = agent.browserAgentLiveFrameUrl();
        const bool somethingToShow = !shots.isEmpty() || agent.browserAgentScreenshotUrl() || (frame && !frame->isEmpty());
        // Centred, the view shows as soon as there is a picture; docked, it also needs the strip's
        // toggle. A run that is stopping hides it in both forms.
        const bool show = browserRuns && (_liveViewVisible || _centerMode) && somethingToShow
            && !agent.browserAgentStopping();
        // Built once and kept. Its place is looked up from the strip's index, so it lands right
        // below the strip whatever rows follow.
        if (show && !_liveView) {
            auto *live = new BrowserLiveView(this);
            live->onOpenFull = [this](const QString &url) { openScreenshot(url); };
            auto *column = static_cast<QVBoxLayout *>(layout());
            column->insertWidget(column->indexOf(_browserStrip) + 1, live);
            _liveView = live;
        }
        if (auto *live = static_cast<BrowserLiveView *>(_liveView)) {
            // Hiding clears the pictures once, while the view is still visible; later refreshes
            // leave the hidden view alone.
            if (show)
                live->setInputs(agent.browserAgentScreenshotUrl().value_or(QString()), shots, frame);
            else if (live->isVisible())
                live->setInputs(QString(), {}, std::nullopt);
            live->setVisible(show);
        }
    }

    // Auto-expand: while the agent works or a browser run exists, a
    // collapsed panel opens again.
    if (!_expanded && (chat.isAgentWorking() || browserRuns) && !_autoExpandPending) {
        _autoExpandPending = true;
        QTimer::singleShot(0, this, [this] {
            _autoExpandPending = false;
            if (!_expanded && isVisible()) {
                // Set before setExpanded(), which reads it for the area's height. It replaces a
                // height the user had dragged.
                _panelHeight = ChatPanelTimings::kAutoExpandHeight;
                setExpanded(true);
            }
        });
    }

    _list->setKorean(_provider.s().isKo());
    _list->setTab(tab, isBusy);
    syncArtifactCards();
    refreshHints(tab->messages.isEmpty());
    // The user's own new message takes the list to its end, wherever they
    // were reading: nothing newer is waiting below it, so no pill.
    const ChatMessagePtr newest = tab->messages.isEmpty() ? ChatMessagePtr() : tab->messages.last();
    // Messages are compared by pointer, so a text growing inside the same message object is not a
    // new one. Moving to a tab that ends with a user message does count, and scrolls too.
    const bool ownNewMessage = newest && newest != _newestSeen && newest->isUser;
    _newestSeen = newest;
    if (ownNewMessage && _expanded) {
        setPillShown(false);
        _scrollToBottom(ChatPanelTimings::kAutoScrollBusyMs);
    } else if (newest && _expanded) {
        _autoScrollIfActive(isBusy);
    }

    _chatArea->setVisible(_expanded || _centerMode);
    _tabs->refresh(_dark);
    applyAreaHeight(true);

    _approvals->setLook(_dark, _provider.s().locale);
    const bool agentRuns = chat.localAgentRunning();
    // Either state shows the line, but Stop appears for a local run alone, and the label and dots
    // are updated only while the agent is working.
    _busyLine->setVisible(chat.isAgentWorking() || agentRuns);
    _stopAgent->setVisible(agentRuns);
    if (agentRuns) {
        _stopAgent->setText(_provider.s().tx("AiChatBar", "Stop"));
        setTextColor(_stopAgent, AppTheme::current(_dark).error);
    }
    if (chat.isAgentWorking()) {
        const QString line = chat.agentProgressLine();
        _busyDot->setVisible(!browserRuns);
        _busyBrowserDot->setVisible(browserRuns);
        // A line without a known step marker gets the colour of thinking.
        _busyDot->setColor(ChatSteps::color(ChatSteps::parseStepKind(line).value_or(AuraKind::thinking)));
        _busyLabel->setText(busyText());
        setTextColor(_busyLabel, browserRuns ? ChatIndicators::agentBlue(_dark) : grey());
    }
}

// The first source that applies wins: the browser run with its task and time, as in "Task · 1m
// 05s", then the local agent's card or phase, then the last progress line.
QString AiChatBar::busyText() const
{
    const BrowserAgentController &agent = _provider.browser();
    if (agent.browserAgentActive())
        return agent.browserAgentTargetTask().value_or(QString()) + QStringLiteral(" · ")
            + _formatElapsed(agent.browserAgentElapsed(), _provider.s());
    // The line follows the run's state, not its last step line: while the
    // card waits it says so, and once the card is answered Allow the step
    // runs, whatever the line said while it was asked.
    const ChatController &chat = _provider.chat();
    if (chat.localAgentRunning()) {
        // Asked before the phase, so an open card wins: with the phase at runningStep and a card
        // waiting, the line still asks for the answer.
        if (chat.chatApprovalWaiting())
            return _provider.s().tx("AiChatBar", "Waiting for your answer on the card");
        switch (chat.agentRunPhase()) {
        case ChatController::AgentRunPhase::waitingOnCard:
            return _provider.s().tx("AiChatBar", "Waiting for your answer on the card");
        case ChatController::AgentRunPhase::runningStep:
            return _provider.s().tx("AiChatBar", "Allowed; running the step…");
        case ChatController::AgentRunPhase::declined:
            return _provider.s().tx("AiChatBar", "Declined; the agent goes on without that step");
        case ChatController::AgentRunPhase::notRun:
            return _provider.s().tx("AiChatBar", "The step did not run; the agent goes on");
        case ChatController::AgentRunPhase::failed:
            return _provider.s().tx("AiChatBar", "The step failed; the agent goes on");
        // Plain work has no sentence of its own and falls through to the progress line below.
        case ChatController::AgentRunPhase::working:
            break;
        }
    }
    // simplified() turns line breaks and runs of spaces into single spaces, which keeps the text
    // on one row.
    const QString stripped = ChatSteps::stripStepMarker(_provider.chat().agentProgressLine());
    return stripped.isEmpty() ? _provider.s().tx("AiChatBar", "Thinking...") : stripped.simplified();
}

void AiChatBar::setExpanded(bool expanded)
{
    // Also protects the saved scroll position: a second call to close would otherwise store the
    // position of a list that is already hidden.
    if (expanded == _expanded)
        return;
    // Read before the area is hidden, while the scroll bar still holds the user's position.
    // _reopening limits the restore below to an opening that follows a close.
    if (!expanded) {
        QScrollBar *bar = _list->verticalScrollBar();
        _closedScroll = bar->value();
        _closedAtBottom = _atBottom;
        _reopening = true;
    }
    _expanded = expanded;
    _expandToggle->update();
    _chatArea->setVisible(_expanded || _centerMode);
    // Opening shows the area at its height at once; only message changes animate.
    applyAreaHeight(false);
    if (expanded && std::exchange(_reopening, false)) {
        // A hidden list lays its rows out anew when shown, which puts it at
        // the top: it goes back to where the user left it.
        QTimer::singleShot(0, this, [this] {
            // A running scroll is already on its way to the end and must not be pulled back.
            if (!_expanded || !_list->isVisible() || _scrollAnim->state() == QAbstractAnimation::Running)
                return;
            _list->layoutNow();
            QScrollBar *bar = _list->verticalScrollBar();
            // A list closed at its end reopens at the new end, even if messages came meanwhile.
            // Otherwise the old value is capped: closed at 800 with a maximum now of 600, it goes
            // to 600.
            bar->setValue(_closedAtBottom ? bar->maximum() : std::min(_closedScroll, bar->maximum()));
        });
    }
}

int AiChatBar::messageAreaHeight() const { return _area->height(); }

void AiChatBar::applyAreaHeight(bool animate)
{
    // Centred, the area takes whatever height the other rows leave.
    if (_centerMode)
        return;
    const ChatTabPtr tab = _provider.chat().currentChatTab();
    const int target = tab->messages.isEmpty() ? 0 : int(std::lround(_panelHeight));
    // Compares targets, not the present height, so refreshes during an animation do not restart
    // it.
    if (target == _areaTarget)
        return;
    _areaTarget = target;
    // Stopped before the height is set directly, or its next step would overwrite that height.
    _areaAnim->stop();
    if (!animate || !_chatArea->isVisible()) {
        _area->setFixedHeight(target);
        return;
    }
    // The maximum is the height reached so far: an opening to 300 interrupted at 120 goes on from
    // 120. QWIDGETSIZE_MAX means no height was fixed yet, and counts as 0.
    _areaAnim->setStartValue(_area->maximumHeight() == QWIDGETSIZE_MAX ? 0 : _area->maximumHeight());
    _areaAnim->setEndValue(target);
    _areaAnim->start();
}

void AiChatBar::dragHandle(double dy)
{
    // Dragging up gives a negative dy and a taller area: 320 with dy = -15 becomes 335 if the
    // limits allow it. In an empty tab the target stays 0, and just the remembered height changes.
    _panelHeight = std::clamp(_panelHeight - dy, ChatPanelTimings::kMinHeight, ChatPanelTimings::kMaxHeight);
    // The area follows the pointer without lagging behind an animation.
    applyAreaHeight(false);
}

// Acts only when the end is reached or left, with some slack for near misses. It listens to the
// bar's value, not its range, so rows added below leave _atBottom true and _autoScrollIfActive()
// can still follow them.
void AiChatBar::_onScrollChanged()
{
    QScrollBar *bar = _list->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum() - ChatPanelTimings::kAtBottomSlack;
    if (atBottom == _atBottom)
        return;
    _atBottom = atBottom;
    setPillShown(!atBottom);
}

// The flag keeps the wish even while the area is hidden, when the row's isVisible() would say
// false.
void AiChatBar::setPillShown(bool shown)
{
    _showNewPill = shown;
    _pillRow->setVisible(shown);
}

// Follows new content only for a user who is at the end; one reading further up keeps the place
// and gets the pill.
void AiChatBar::_autoScrollIfActive(bool isBusy)
{
    if (!_atBottom) {
        if (!_showNewPill)
            setPillShown(true);
        return;
    }
    const qint64 now = Clock::nowMs();
    // Calls within the gap are dropped, not queued, so frequent refreshes do not keep restarting
    // the scroll. A later refresh catches up.
    if (now - _lastAutoScrollAt < ChatPanelTimings::kAutoScrollGapMs)
        return;
    _lastAutoScrollAt = now;
    _scrollToBottom(isBusy ? ChatPanelTimings::kAutoScrollBusyMs : ChatPanelTimings::kAutoScrollIdleMs);
}

void AiChatBar::_scrollToBottom(int durationMs)
{
    ++_scrollAnimations;
    // Put off to the next event loop turn, so that a caller in the middle of refresh() can finish
    // changing rows and heights first. layoutNow() then makes the bar's maximum current.
    QTimer::singleShot(0, this, [this, durationMs] {
        if (!_list->isVisible())
            return;
        _list->layoutNow();
        QScrollBar *bar = _list->verticalScrollBar();
        _scrollAnim->stop();
        _scrollAnim->setDuration(durationMs);
        // The value handler reads this, so it is set before the animation gets its values and
        // starts. A request during a scroll goes on from the position reached.
        _scrollFrom = bar->value();
        _scrollAnim->setStartValue(0.0);
        _scrollAnim->setEndValue(1.0);
        _scrollAnim->start();
    });
}

// 45 gives "45s" and 65 gives "1m 05s", with the seconds padded to two digits. There are no hours:
// 3725 gives "62m 05s".
QString AiChatBar::_formatElapsed(int seconds, const S &s)
{
    if (seconds < 60)
        return s.tx("AiChatBar", "%1s").arg(seconds);
    return s.tx("AiChatBar", "%1m %2s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Walks all rows after the list has its tab and gives each agent message that parses as an
// artifact line a card.
void AiChatBar::syncArtifactCards()
{
    ChatItemModel *model = _list->itemModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const ChatItem &item = model->item(row);
        // isGroup() is tested first, because the other tests read the row's message.
        if (item.isGroup() || item.message->isUser || (item.message->imageUrl && !item.message->imageUrl->isEmpty()))
            continue;
        const QModelIndex index = model->index(row, 0);
        const std::optional<ArtifactToken> token = ArtifactLine::parse(item.message->text);
        auto *card = qobject_cast<ArtifactCard *>(_list->indexWidget(index));
        if (!token) {
            if (card)
                _list->setIndexWidget(index, nullptr);
            continue;
        }
        // A card that still matches stays, since this runs at each refresh. Otherwise a new one is
        // set, and the view, which owns its index widgets, disposes of the old.
        if (card && card->token().id == token->id && card->token().kind == token->kind
            && card->token().fileName == token->fileName)
            continue;
        _list->setIndexWidget(index, new ArtifactCard(_provider, *token));
    }
}

void AiChatBar::refreshHints(bool empty)
{
    const bool show = _centerMode && empty;
    if (!show) {
        if (_hints)
            _hints->hide();
        return;
    }
    const WorkspaceController &ws = _provider.workspaces();
    const std::optional<MemoPage> page = ws.activeWorkspace();
    const QColor accent = WorkspaceColors::accentFor(page ? &*page : nullptr, ws.activeWorkspaceIndex());
    const S s = _provider.s();
    // Accent, theme and language are fixed when the hints are built, so a change in any of them
    // changes this key and has them built anew. With the same key they are just shown again.
    const QString look = accent.name() + (_dark ? QStringLiteral("d") : QStringLiteral("l")) + appLocaleName(s.locale);
    if (!_hints || look != _hintsLook) {
        delete _hints;
        _hintsLook = look;
        _hints = new EmptyChatHints([this](const QString &prompt) { _provider.chat().prefillChat(prompt); }, accent,
                                    _dark, s, _area);
    }
    // Placed by hand and raised, since they share the area with the list but are not in its
    // layout.
    _hints->setGeometry(_area->rect());
    _hints->show();
    _hints->raise();
}

void AiChatBar::openScreenshot(const QString &url)
{
    // Pictures from the list and from the live view both open here, over the whole window and not
    // just the bar.
    ScreenshotOverlay::open(window(), url, _list->image(url), _provider.s());
}

void AiChatBar::applyTheme()
{
    const bool dark = _provider.isDarkMode();
    // The property marks the first call, which has to style everything even when the provider's
    // theme equals the starting value of _dark.
    if (dark == _dark && property("themed").toBool())
        return;
    setProperty("themed", true);
    _dark = dark;
    _list->setDark(dark);
    static_cast<DragHandle *>(_handle)->dark = dark;
    _busyDot->setDark(dark);
    setTextColor(_busyLabel, grey());
    update();
}

bool AiChatBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _area && event->type() == QEvent::Resize) {
        if (_hints)
            _hints->setGeometry(_area->rect());
    }
    // The event is only watched; passing it on lets the area handle its own resize.
    return QWidget::eventFilter(watched, event);
}

void AiChatBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThemeData theme = AppTheme::current(_dark);
    const ChatTabPtr tab = _provider.chat().currentChatTab();
    // The area's geometry is relative to _chatArea, so that widget's position is added to get the
    // bar's coordinates.
    if (_chatArea->isVisible() && !tab->messages.isEmpty())
        p.fillRect(_area->geometry().translated(_chatArea->pos()), theme.surface);
    // The divider above the input row in the workspace's accent.
    const WorkspaceController &ws = _provider.workspaces();
    const std::optional<MemoPage> page = ws.activeWorkspace();
    QColor accent = WorkspaceColors::accentFor(page ? &*page : nullptr, ws.activeWorkspaceIndex());
    accent.setAlphaF(0.35f);
    // The line takes the top pixel of the input row, inside its 8 px margin, so it does not touch
    // the controls.
    p.fillRect(QRect(0, _inputRow->y(), width(), 1), accent);
}
