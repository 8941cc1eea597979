#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class ZarvoProvider;
class ConsentOverlay;
class AiPanel;
class CalendarPanel;
class MemoPad;
class ResizableSplitView;
class ResizeHandle;
class TapBox;
class QStackedWidget;
class QHBoxLayout;
class QVariantAnimation;
class QGraphicsOpacityEffect;
class QGraphicsBlurEffect;
class OnboardingOverlay;
class RemovalUndoNotice;
class LeftSidebarSlot;

// The signed-in user's home. At 600 px of width or more, the wide layout: a
// top bar over a body whose main row holds the workspace rail, the sidebar,
// the calendar panel with its resize handle and the split of memo pad and
// task board; above the row lie the settings scrim and panel and the
// overlays of other parts. Below 600 px, the narrow layout.
//
// Slots whose panels come with later work are named, empty placeholders:
// topBarSlot, workspaceRailSlot, sidebarSlot, settingsPanelSlot, proactiveBubbleSlot, workspaceOverviewSlot,
// cycleAddEffectSlot, onboardingOverlaySlot and narrowLayoutSlot.
class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 600;
    static constexpr qreal kCalendarDefaultWidth = 280;
    static constexpr qreal kCalendarMinWidth = 220;
    static constexpr qreal kCalendarMaxWidth = 520;
    static constexpr int kCalendarSlotMs = 350;
    static constexpr int kCalendarFadeMs = 250;
    static constexpr int kSettingsWidth = 360;
    static constexpr int kSettingsSlideMs = 320;
    static constexpr int kSettingsFadeMs = 280;
    static constexpr qreal kSettingsBlurRadius = 24; // about sigma 12
    // The narrowest the memo pad and the board together may get before the
    // side panels give way: below it cards lose their texts and the memo
    // wraps a word a line.
    static constexpr int kMinWorkWidth = 560;
    static constexpr int kBoardMinWidth = 220;

    // Which side panels keep their place in the main row at a body width.
    // The sidebar gives way first (to its rail, overlaid on demand), then
    // the calendar (laid over the work area at its side).
    struct RoomPlan
    {
        bool sidebarDocked = true;
        bool calendarDocked = true;
        bool operator==(const RoomPlan &) const = default;
    };
    static RoomPlan planRoom(int bodyWidth, bool sidebarWanted, int sidebarWidth, bool calendarShown,
                             int calendarWidth);

    explicit HomeScreen(ZarvoProvider &provider, QWidget *parent = nullptr);
    ~HomeScreen() override;
    void refresh();

    bool isWideLayout() const;
    AiPanel *aiPanel() const { return _aiPanel; }
    MemoPad *memoPad() const { return _memo; }
    ResizableSplitView *splitView() const { return _split; }
    ResizeHandle *calendarHandle() const { return _calendarHandle; }
    QWidget *calendarSlot() const { return _calendarSlot; }
    QWidget *calendarPanel() const { return _calendarPanel; }
    qreal calendarWidth() const { return _calendarWidth; }
    bool calendarHandleDragging() const { return _calendarDragging; }
    TapBox *settingsScrim() const { return _scrim; }
    QWidget *settingsPanel() const { return _settingsPanel; }
    OnboardingOverlay *onboardingOverlay() const { return _guide; }
    RemovalUndoNotice *removalUndoNotice() const { return _removalUndo; }
    QWidget *slot(const char *name) const;
    // The main row's children, left to right, as laid out now.
    QList<QWidget *> mainRowOrder() const;
    LeftSidebarSlot *sidebarSlot() const { return _sidebarSlot; }
    bool isCalendarOverlaid() const { return _calendarOverlaid; }
    // The calendar shown over the dimmed home (no room beside the work
    // area): a press on the dim or Escape closes it.
    bool isCalendarOverlayOpen() const;
    TapBox *calendarScrim() const { return _calendarScrim; }
    CalendarPanel *calendarView() const { return _calendarView; }

    // The calendar handle's actions.
    void dragCalendarHandle(qreal dx);
    void resetCalendarWidth();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWide();
    void arrangeRow();
    void placeBody();
    void animateCalendarSlot(bool animate);
    void applySettings(bool animate);
    void chooseLayout();
    void applyRoom();
    void setCalendarOverlaid(bool overlaid);
    void applyCalendarScrim();

    ZarvoProvider &_provider;
    QStackedWidget *_layouts;
    QWidget *_wide = nullptr;
    QWidget *_narrow = nullptr;
    QWidget *_topBar = nullptr;
    QWidget *_body = nullptr;
    QWidget *_mainRow = nullptr;
    QHBoxLayout *_rowLayout = nullptr;
    QWidget *_workspaceRail = nullptr;
    QWidget *_sidebar = nullptr;
    LeftSidebarSlot *_sidebarSlot = nullptr;
    bool _calendarOverlaid = false;
    MemoPad *_memo = nullptr;
    AiPanel *_aiPanel = nullptr;
    ResizableSplitView *_split = nullptr;
    ResizeHandle *_calendarHandle = nullptr;
    QWidget *_calendarSlot = nullptr;
    QWidget *_calendarPanel = nullptr;
    CalendarPanel *_calendarView = nullptr;
    QGraphicsOpacityEffect *_calendarOpacity = nullptr;
    QVariantAnimation *_calendarSlotAnim = nullptr;
    QVariantAnimation *_calendarFadeAnim = nullptr;
    TapBox *_calendarScrim = nullptr;
    TapBox *_scrim = nullptr;
    qreal _scrimOpacity = 0;
    QGraphicsBlurEffect *_blur = nullptr;
    QWidget *_settingsPanel = nullptr;
    QPointer<QWidget> _focusBeforeSettings;
    QGraphicsOpacityEffect *_settingsOpacity = nullptr;
    QVariantAnimation *_settingsSlideAnim = nullptr;
    QVariantAnimation *_settingsFadeAnim = nullptr;
    qreal _settingsSlide = 1; // 1: off to the right by its own width
    QWidget *_proactive = nullptr;
    QWidget *_overview = nullptr;
    QWidget *_cycleAddEffect = nullptr;
    // Voice and remote-job requests, the running remote job's notice.
    ConsentOverlay *_consent = nullptr;
    QWidget *_onboarding = nullptr;
    RemovalUndoNotice *_removalUndo = nullptr;
    OnboardingOverlay *_guide = nullptr;

    qreal _calendarWidth = kCalendarDefaultWidth;
    qreal _calendarSlotWidth = 0;
    bool _calendarDragging = false;
    std::optional<bool> _shownCalendar;
    std::optional<bool> _shownSettings;
    std::optional<bool> _calendarOnRight;
    std::optional<bool> _appliedDark;
};
