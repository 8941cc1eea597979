#include "screens/home_screen.h"

#include "screens/remote_coding_screen.h"
#include "providers/home/home_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "theme/app_theme.h"
#include "widgets/common/removal_undo_notice.h"
#include "widgets/board/ai_panel.h"
#include "widgets/calendar/calendar_panel.h"
#include "widgets/common/after_first_paint.h"
#include "widgets/home/left_sidebar.h"
#include "widgets/memo/memo_pad.h"
#include "widgets/home/narrow_home_layout.h"
#include "widgets/common/consent_overlay.h"
#include "widgets/common/resizable_split_view.h"
#include "widgets/common/resize_handle.h"
#include "widgets/common/tap_box.h"
#include "widgets/cycles/cycle_add_effect_overlay.h"
#include "widgets/home/top_bar.h"
#include "widgets/onboarding/onboarding_overlay.h"
#include "widgets/proactive/proactive_bubble_overlay.h"
#include "widgets/settings/settings_panel.h"
#include "providers/onboarding/onboarding_controller.h"
#include "widgets/workspace/workspace_overview_overlay.h"
#include "widgets/workspace/workspace_rail.h"

#include <QApplication>
#include <QDialog>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr qreal kSplitInitial = 0.6;
constexpr qreal kSplitMin = 0.05;
constexpr qreal kSplitMax = 0.8;
constexpr qreal kSplitCollapse = 0.12;
constexpr qreal kScrimTint = 0.06;
// The home under a calendar laid over it: dim enough that the memo beside
// the panel reads as out of play.
constexpr qreal kCalendarDim = 0.35;
// Where the user left the memo/board divider and the calendar's width.
const QString kSplitRatioKey = QStringLiteral("zarvo_home_split_ratio");
const QString kCalendarWidthKey = QStringLiteral("zarvo_home_calendar_width");

QWidget *namedSlot(QWidget *parent, const char *name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// The settings panel's place: the surface and a hairline on its left edge,
// painted here rather than by a style sheet, which would send the whole
// panel under it through the style-sheet style.
class SettingsSlot : public QWidget
{
public:
    explicit SettingsSlot(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("settingsPanelSlot"));
    }

    void setLook(const QColor &fill, const QColor &edge)
    {
        if (fill == _fill && edge == _edge)
            return;
        _fill = fill;
        _edge = edge;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!_fill.isValid())
            return;
        QPainter p(this);
        p.fillRect(rect(), _fill);
        p.fillRect(QRect(0, 0, 1, height()), _edge);
    }

private:
    QColor _fill;
    QColor _edge;
};

// Puts one view into a named slot, edge to edge.
void fill(QWidget *slot, QWidget *view)
{
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view);
}

} // namespace

HomeScreen::HomeScreen(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _layouts(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("homeScreen"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(_layouts);

    buildWide();
    // The narrow layout (compact bar, one panel, bottom tabs) takes this place.
    // Its views are built the first time the window is narrow: most windows
    // never are, and a second memo pad and board cost start-up dearly.
    _narrow = namedSlot(_layouts, "narrowLayoutSlot");
    // The window decides which layout shows; neither layout's minimum may
    // keep the window from becoming narrow (or wide).
    _wide->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    _narrow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    _layouts->addWidget(_wide);
    _layouts->addWidget(_narrow);

    // The onboarding guide covers both layouts, the top bar included.
    _onboarding = namedSlot(this, "onboardingOverlaySlot");
    _onboarding->hide();
    // Over both layouts too, under the guide.
    _removalUndo = new RemovalUndoNotice(_provider, this);

    // Every press anywhere on the screen counts as interaction, whatever
    // child takes it.
    qApp->installEventFilter(this);

    // After the first frame, once: the onboarding guide may start. A zero
    // timer would run before that frame is painted, and the guide's card and
    // shadow would hold up the home's first paint.
    new AfterFirstPaint(this, [this] { OnboardingController::of(_provider).maybeStartOnboarding(); });
    refresh();
}

HomeScreen::~HomeScreen()
{
    qApp->removeEventFilter(this);
}

void HomeScreen::buildWide()
{
    _wide = new QWidget(_layouts);
    _wide->setObjectName(QStringLiteral("wideLayout"));
    auto *column = new QVBoxLayout(_wide);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The wide top bar (brand, date, urgent line, drop zone, settings button).
    _topBar = namedSlot(_wide, "topBarSlot");
    fill(_topBar, new TopBar(_provider, _topBar));
    column->addWidget(_topBar);
    _body = new QWidget(_wide);
    _body->setObjectName(QStringLiteral("homeBody"));
    _body->installEventFilter(this);
    column->addWidget(_body, 1);

    _mainRow = new QWidget(_body);
    _mainRow->setObjectName(QStringLiteral("mainRow"));
    _rowLayout = new QHBoxLayout(_mainRow);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(0);

    _workspaceRail = namedSlot(_mainRow, "workspaceRailSlot");
    fill(_workspaceRail, new WorkspaceRail(_provider, _workspaceRail));
    _sidebar = namedSlot(_mainRow, "sidebarSlot");
    // The sidebar slot carries its own resize handle.
    _sidebarSlot = new LeftSidebarSlot(_provider, _sidebar);
    fill(_sidebar, _sidebarSlot);
    _sidebarSlot->setOverlayHost(_body);

    // Each view is made inside its place: a view made without a parent is
    // a window of its own, polished as one, and moving it into the screen
    // restyles its whole tree again.
    _memo = new MemoPad(_provider, _mainRow);
    _aiPanel = new AiPanel(_provider, _mainRow);
    _split = new ResizableSplitView(_memo, _aiPanel, kSplitInitial, kSplitMin, kSplitMax, kSplitCollapse, _mainRow);
    // Below this the board's cards and cycle cards no longer fit.
    _split->setRightMinWidth(kBoardMinWidth);
    PreferenceStore &prefs = _provider.storage().prefs();
    if (const auto ratio = prefs.getDouble(kSplitRatioKey))
        _split->setRatio(*ratio);
    _split->onRatioChosen = [this](qreal ratio) { _provider.storage().prefs().setDouble(kSplitRatioKey, ratio); };
    if (const auto width = prefs.getDouble(kCalendarWidthKey); width && std::isfinite(*width))
        _calendarWidth = qBound(kCalendarMinWidth, qreal(*width), kCalendarMaxWidth);

    _calendarHandle = new ResizeHandle({}, _mainRow);
    _calendarHandle->setObjectName(QStringLiteral("calendarHandle"));
    _calendarHandle->onDragStart = [this] { _calendarDragging = true; };
    _calendarHandle->onDragUpdate = [this](qreal dx) { dragCalendarHandle(dx); };
    _calendarHandle->onDragEnd = [this] {
        _calendarDragging = false;
        _provider.storage().prefs().setDouble(kCalendarWidthKey, _calendarWidth);
    };
    _calendarHandle->onDoubleClick = [this] { resetCalendarWidth(); };

    _calendarSlot = new QWidget(_mainRow);
    _calendarSlot->setObjectName(QStringLiteral("calendarSlot"));
    _calendarSlot->setFixedWidth(0);
    _calendarSlot->installEventFilter(this);
    // The calendar panel stays built while hidden.
    _calendarPanel = namedSlot(_calendarSlot, "calendarPanelSlot");
    _calendarView = new CalendarPanel(_provider, _calendarPanel);
    fill(_calendarPanel, _calendarView);
    _calendarOpacity = new QGraphicsOpacityEffect(_calendarPanel);
    _calendarOpacity->setOpacity(0);
    _calendarPanel->setGraphicsEffect(_calendarOpacity);

    _calendarSlotAnim = new QVariantAnimation(this);
    _calendarSlotAnim->setDuration(kCalendarSlotMs);
    _calendarSlotAnim->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_calendarSlotAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _calendarSlotWidth = v.toReal();
        _calendarSlot->setFixedWidth(qRound(_calendarSlotWidth));
    });
    // Once folded away the panel is hidden, so that it does not rebuild for
    // every change while nobody can see it.
    connect(_calendarSlotAnim, &QVariantAnimation::finished, this,
            [this] { _calendarView->setVisible(_shownCalendar.value_or(false)); });
    _calendarFadeAnim = new QVariantAnimation(this);
    _calendarFadeAnim->setDuration(kCalendarFadeMs);
    connect(_calendarFadeAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _calendarOpacity->setOpacity(v.toReal());
        _calendarScrim->update();
    });
    _calendarView->onClose = [this] { _provider.home().setShowCalendar(false); };

    // Under an overlaid calendar, over everything else of the body.
    _calendarScrim = new TapBox(_body);
    _calendarScrim->setObjectName(QStringLiteral("calendarScrim"));
    _calendarScrim->unsetCursor();
    _calendarScrim->hide();
    _calendarScrim->setOnTap([this] { _provider.home().setShowCalendar(false); });
    _calendarScrim->setPainter([this](QPainter &p, const TapBox &box) {
        QColor tint = Qt::black;
        tint.setAlphaF(float(kCalendarDim * _calendarOpacity->opacity()));
        p.fillRect(box.rect(), tint);
    });

    // Layers over the main row, bottom to top.
    _scrim = new TapBox(_body);
    _scrim->setObjectName(QStringLiteral("settingsScrim"));
    _scrim->unsetCursor();
    _scrim->setOnTap([this] {
        if (_provider.home().showSettings())
            _provider.home().toggleSettings();
    });
    _scrim->setPainter([this](QPainter &p, const TapBox &box) {
        if (_scrimOpacity <= 0)
            return;
        QColor tint = AppTheme::isDark ? Qt::black : QColor(0x11, 0x18, 0x27);
        tint.setAlphaF(float(kScrimTint * _scrimOpacity));
        p.fillRect(box.rect(), tint);
    });
    _blur = new QGraphicsBlurEffect(_mainRow);
    _blur->setBlurRadius(0);
    _blur->setEnabled(false);
    _mainRow->setGraphicsEffect(_blur);

    _settingsPanel = new SettingsSlot(_body);
    // The panel itself is built the first time it opens (applySettings):
    // closed, it is never seen, and it is the dearest part of the screen.
    _settingsOpacity = new QGraphicsOpacityEffect(_settingsPanel);
    _settingsOpacity->setOpacity(0);
    _settingsPanel->setGraphicsEffect(_settingsOpacity);
    _settingsSlideAnim = new QVariantAnimation(this);
    _settingsSlideAnim->setDuration(kSettingsSlideMs);
    _settingsSlideAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_settingsSlideAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _settingsSlide = v.toReal();
        placeBody();
    });
    _settingsFadeAnim = new QVariantAnimation(this);
    _settingsFadeAnim->setDuration(kSettingsFadeMs);
    connect(_settingsFadeAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal o = v.toReal();
        _settingsOpacity->setOpacity(o);
        _scrimOpacity = o;
        _blur->setEnabled(o > 0);
        _blur->setBlurRadius(kSettingsBlurRadius * o);
        _scrim->update();
    });

    // Takes the pointer only where its tab, bubble or card shows.
    _proactive = new ProactiveBubbleOverlay(_provider, _body);
    _proactive->setObjectName(QStringLiteral("proactiveBubbleSlot"));
    // The overview takes presses (a press outside its card closes it), so it
    // is no passive overlay; it shows and hides itself.
    auto *overview = new WorkspaceOverviewOverlay(_provider, _body);
    overview->setObjectName(QStringLiteral("workspaceOverviewSlot"));
    overview->setBackdrop(_mainRow);
    _overview = overview;
    _cycleAddEffect = new CycleAddEffectOverlay(_provider, _body);
    _consent = new ConsentOverlay(_provider, _body);
}

QWidget *HomeScreen::slot(const char *name) const
{
    return findChild<QWidget *>(QLatin1String(name));
}

bool HomeScreen::isWideLayout() const
{
    return _layouts->currentWidget() == _wide;
}

QList<QWidget *> HomeScreen::mainRowOrder() const
{
    QList<QWidget *> out;
    for (int i = 0; i < _rowLayout->count(); ++i)
        if (QWidget *w = _rowLayout->itemAt(i)->widget(); w && !w->isHidden())
            out.append(w);
    return out;
}

void HomeScreen::arrangeRow()
{
    const bool right = _provider.calendarOnRight();
    if (_calendarOnRight == right)
        return;
    _calendarOnRight = right;
    for (QWidget *w : {_workspaceRail, _sidebar, static_cast<QWidget *>(_split), static_cast<QWidget *>(_calendarHandle),
                       _calendarSlot})
        _rowLayout->removeWidget(w);
    _rowLayout->addWidget(_workspaceRail);
    _rowLayout->addWidget(_sidebar);
    // An overlaid calendar lies over the body, outside the row.
    if (right) {
        _rowLayout->addWidget(_split, 1);
        _rowLayout->addWidget(_calendarHandle);
        if (!_calendarOverlaid)
            _rowLayout->addWidget(_calendarSlot);
    } else {
        if (!_calendarOverlaid)
            _rowLayout->addWidget(_calendarSlot);
        _rowLayout->addWidget(_calendarHandle);
        _rowLayout->addWidget(_split, 1);
    }
    // The panel sits against the slot's outer edge; the inner edge is cut.
    QTimer::singleShot(0, this, [this] { placeBody(); });
}

void HomeScreen::refresh()
{
    arrangeRow();
    HomeController &home = _provider.home();

    const bool calendar = home.showCalendar();
    if (_shownCalendar != calendar) {
        const bool first = !_shownCalendar.has_value();
        _shownCalendar = calendar;
        // The handle goes at once; the slot shrinks and the panel fades.
        _calendarHandle->setVisible(calendar && !_calendarOverlaid);
        animateCalendarSlot(!first);
        _calendarFadeAnim->stop();
        _calendarFadeAnim->setStartValue(_calendarOpacity->opacity());
        _calendarFadeAnim->setEndValue(calendar ? 1.0 : 0.0);
        if (first)
            _calendarOpacity->setOpacity(calendar ? 1.0 : 0.0);
        else
            _calendarFadeAnim->start();
        applyCalendarScrim();
    }

    const bool settings = home.showSettings();
    if (_shownSettings != settings) {
        const bool first = !_shownSettings.has_value();
        _shownSettings = settings;
        applySettings(!first);
    }
    _proactive->setVisible(!settings);
    _calendarHandle->setTooltipText(_provider.s().tx("HomeScreen", "Drag to resize the calendar · double-click for its default width"));
    applyRoom();

    // A new guide each time it opens, so it starts at step 1.
    const bool guide = OnboardingController::of(_provider).onboardingActive();
    if (guide && !_guide) {
        _guide = new OnboardingOverlay(_provider, _onboarding);
        fill(_onboarding, _guide);
        _onboarding->setGeometry(rect());
        _onboarding->show();
        _onboarding->raise();
    } else if (!guide && _guide) {
        _onboarding->hide();
        delete _onboarding->layout();
        _guide->hide();
        _guide->deleteLater();
        _guide = nullptr;
    }

    _removalUndo->refresh();
    if (_removalUndo->isVisible())
        _removalUndo->stackUnder(_onboarding);

    if (_appliedDark != AppTheme::isDark) {
        _appliedDark = AppTheme::isDark;
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        static_cast<SettingsSlot *>(_settingsPanel)->setLook(theme.surface, theme.cardBorder);
        _calendarHandle->refresh();
        update();
    }
}

HomeScreen::RoomPlan HomeScreen::planRoom(int bodyWidth, bool sidebarWanted, int sidebarWidth, bool calendarShown,
                                          int calendarWidth)
{
    const int fixed = WorkspaceRail::kWidth + kMinWorkWidth;
    const int sidebar = sidebarWidth + ResizeHandle::kWidth;
    const int rail = CollapsedSidebarRail::kWidth;
    const int calendar = calendarShown ? calendarWidth + ResizeHandle::kWidth : 0;
    if (fixed + sidebar + calendar <= bodyWidth)
        return {true, true};
    if (fixed + rail + calendar <= bodyWidth)
        return {false, true};
    // The calendar lies over the work area; the sidebar may still fit.
    return {sidebarWanted && fixed + sidebar <= bodyWidth, false};
}

void HomeScreen::applyRoom()
{
    const HomeController &home = _provider.home();
    const RoomPlan plan = planRoom(_body->width(), home.showLeftSidebar(), qRound(home.leftSidebarWidth()),
                                   _shownCalendar.value_or(false), qRound(_calendarWidth));
    _sidebarSlot->setCrowded(!plan.sidebarDocked);
    setCalendarOverlaid(!plan.calendarDocked);
}

void HomeScreen::setCalendarOverlaid(bool overlaid)
{
    if (_calendarOverlaid == overlaid)
        return;
    _calendarOverlaid = overlaid;
    if (overlaid) {
        _rowLayout->removeWidget(_calendarSlot);
        _calendarSlot->setParent(_body);
    } else {
        _calendarSlot->setParent(_mainRow);
    }
    _calendarSlot->show();
    _calendarHandle->setVisible(_shownCalendar.value_or(false) && !overlaid);
    _calendarOnRight.reset();
    arrangeRow();
    applyCalendarScrim();
    placeBody();
}

bool HomeScreen::isCalendarOverlayOpen() const
{
    return _calendarOverlaid && _shownCalendar.value_or(false) && isWideLayout();
}

void HomeScreen::applyCalendarScrim()
{
    const bool open = _calendarOverlaid && _shownCalendar.value_or(false);
    _calendarScrim->setVisible(open);
    _calendarView->setCloseShown(_calendarOverlaid);
    if (open)
        placeBody();
}

void HomeScreen::animateCalendarSlot(bool animate)
{
    const qreal target = _shownCalendar.value_or(false) ? _calendarWidth : 0.0;
    _calendarSlotAnim->stop();
    if (_shownCalendar.value_or(false))
        _calendarView->show();
    if (!animate || _calendarDragging) {
        _calendarView->setVisible(_shownCalendar.value_or(false));
        _calendarSlotWidth = target;
        _calendarSlot->setFixedWidth(qRound(target));
        return;
    }
    _calendarSlotAnim->setStartValue(_calendarSlotWidth);
    _calendarSlotAnim->setEndValue(target);
    _calendarSlotAnim->start();
}

void HomeScreen::dragCalendarHandle(qreal dx)
{
    if (_provider.calendarOnRight())
        dx = -dx;
    _calendarWidth = qBound(kCalendarMinWidth, _calendarWidth + dx, kCalendarMaxWidth);
    animateCalendarSlot(!_calendarDragging);
    placeBody();
}

void HomeScreen::resetCalendarWidth()
{
    _calendarWidth = kCalendarDefaultWidth;
    _provider.storage().prefs().remove(kCalendarWidthKey);
    animateCalendarSlot(true);
    placeBody();
}

void HomeScreen::applySettings(bool animate)
{
    const bool open = _shownSettings.value_or(false);
    if (open && !_settingsPanel->layout())
        fill(_settingsPanel, new SettingsPanel(_provider));
    // The keys follow the panel: when it closes they go back where the user
    // was, not to a control sliding out of the window.
    QWidget *focused = QApplication::focusWidget();
    if (open) {
        if (focused && !_settingsPanel->isAncestorOf(focused))
            _focusBeforeSettings = focused;
    } else if (!focused || _settingsPanel->isAncestorOf(focused)) {
        if (_focusBeforeSettings && _focusBeforeSettings->isVisible() && _focusBeforeSettings->isEnabled()
            && !_settingsPanel->isAncestorOf(_focusBeforeSettings))
            _focusBeforeSettings->setFocus(Qt::OtherFocusReason);
        else if (focused)
            focused->clearFocus();
        _focusBeforeSettings = nullptr;
    }
    // Only the open panel's scrim takes the pointer.
    _scrim->setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    const qreal slideTarget = open ? 0.0 : 1.0;
    const qreal fadeTarget = open ? 1.0 : 0.0;
    _settingsSlideAnim->stop();
    _settingsFadeAnim->stop();
    if (!animate) {
        _settingsSlide = slideTarget;
        _settingsOpacity->setOpacity(fadeTarget);
        _scrimOpacity = fadeTarget;
        _blur->setEnabled(open);
        _blur->setBlurRadius(open ? kSettingsBlurRadius : 0);
        placeBody();
        return;
    }
    _settingsSlideAnim->setStartValue(_settingsSlide);
    _settingsSlideAnim->setEndValue(slideTarget);
    _settingsSlideAnim->start();
    _settingsFadeAnim->setStartValue(_settingsOpacity->opacity());
    _settingsFadeAnim->setEndValue(fadeTarget);
    _settingsFadeAnim->start();
}

void HomeScreen::placeBody()
{
    const QRect r = _body->rect();
    _mainRow->setGeometry(r);
    if (_calendarOverlaid) {
        // Against the body's edge on its side, or just after the sidebar,
        // over the dimmed rest of the body.
        const int w = _calendarSlot->width();
        const int x = _provider.calendarOnRight() ? r.width() - w : _sidebar->geometry().right() + 1;
        _calendarScrim->setGeometry(r);
        _calendarScrim->raise();
        _calendarSlot->setGeometry(x, 0, w, r.height());
        _calendarSlot->raise();
    }
    _scrim->setGeometry(r);
    const int x = r.width() - kSettingsWidth + qRound(kSettingsWidth * _settingsSlide);
    _settingsPanel->setGeometry(x, 0, kSettingsWidth, r.height());
    // Clear of the workspace rail and the sidebar's chat rows: a tab docked
    // at the left edge would cover their icons and labels.
    if (_proactive->parentWidget() == _body) {
        int left = _workspaceRail->isVisible() ? WorkspaceRail::kWidth : 0;
        if (_sidebar->isVisible() && _sidebar->width() > 0)
            left = std::max(left, _sidebar->mapTo(_body, QPoint(_sidebar->width(), 0)).x());
        _proactive->setGeometry(r.adjusted(std::min(left, r.width() / 2), 0, 0, 0));
    }
    _overview->setGeometry(r);
    _cycleAddEffect->setGeometry(r);
    _scrim->raise();
    _settingsPanel->raise();
    if (_proactive->parentWidget() == _body)
        _proactive->raise();
    _overview->raise();
    _cycleAddEffect->raise();
    _consent->place(r);

    const int calW = qRound(_calendarWidth);
    const int slotW = _calendarSlot->width();
    const int panelX = _provider.calendarOnRight() ? slotW - calW : 0;
    _calendarPanel->setGeometry(panelX, 0, calW, _calendarSlot->height());
}

void HomeScreen::chooseLayout()
{
    QWidget *target = width() >= kWideFrom ? _wide : _narrow;
    if (target == _narrow && !_narrow->layout()) {
        auto *narrow = new NarrowHomeLayout(_provider, {}, _narrow);
        narrow->setRemoteScreenFactory([this](QWidget *parent) { return new RemoteCodingScreen(_provider, parent); });
        fill(_narrow, narrow);
    }
    if (_layouts->currentWidget() != target)
        _layouts->setCurrentWidget(target);
    // The bubble lies over the body of the wide layout, and over the whole
    // screen in the narrow one, which has no body of its own.
    QWidget *host = target == _wide ? _body : static_cast<QWidget *>(this);
    if (_proactive->parentWidget() != host) {
        _proactive->setParent(host);
        _proactive->setVisible(!_provider.home().showSettings());
        if (host == _body)
            placeBody();
    }
    if (host == this) {
        // Over the narrow layout, under the guide.
        _proactive->setGeometry(rect());
        _proactive->stackUnder(_onboarding);
    }
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    chooseLayout();
    _onboarding->setGeometry(rect());
    _onboarding->raise();
    _removalUndo->refresh();
    if (_removalUndo->isVisible())
        _removalUndo->stackUnder(_onboarding);
}

bool HomeScreen::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Escape closes the settings panel, from wherever the focus is in
        // this window (no focus at all included), unless a dialog or menu
        // has the keys.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && _provider.home().showSettings()
            && watched->isWidgetType() && !QApplication::activePopupWidget() && !QApplication::activeModalWidget()) {
            auto *w = static_cast<QWidget *>(watched);
            bool inDialog = false;
            for (QWidget *up = w; up && !inDialog; up = up->isWindow() ? nullptr : up->parentWidget())
                inDialog = qobject_cast<QDialog *>(up) != nullptr;
            if (!inDialog && (w == window() || w == this || isAncestorOf(w))) {
                _provider.home().setShowSettings(false);
                return true;
            }
        }
        // Escape closes a calendar lying over the home, from wherever the
        // focus is in this window, unless a dialog or menu has the keys.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && isCalendarOverlayOpen()
            && watched->isWidgetType() && !QApplication::activePopupWidget() && !QApplication::activeModalWidget()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w == this || isAncestorOf(w)) {
                _provider.home().setShowCalendar(false);
                return true;
            }
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        if (watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w == this || isAncestorOf(w))
                _provider.recordUserInteraction();
        }
        break;
    case QEvent::Resize:
        if (watched == _body)
            applyRoom();
        if (watched == _body || watched == _calendarSlot)
            placeBody();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void HomeScreen::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current(AppTheme::isDark).scaffold);
    QWidget::paintEvent(event);
}
