#pragma once

#include "models/task_item.h"
#include "widgets/board/browser_agent_row.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

class ZarvoProvider;
class FlashHighlight;
class CardEffect;
class CardFrame;
class ElidedLabel;
class Chip;
class TapBox;
class QLabel;
class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class QGraphicsOpacityEffect;
class QVariantAnimation;
class QTimer;
class ChipFlow;

// One task of the task board and the handle by which the user acts on it:
// the checkbox completes it, "?" explains why it needs clarification, the
// stars button enriches it, a click or right-click opens its details, and a
// drag carries the task to the calendar, the chat or the drop zone. It fades
// in staggered by its index, flashes once when the last analysis added it,
// and glows while the chat investigates it or a browser run works on it.
class TaskCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kEntranceMs = 350;
    static constexpr int kStaggerMs = 40;
    static constexpr int kBoardEntranceMs = 360;
    static constexpr int kGlowMs = 1500;
    static constexpr int kCompletedFadeMs = 320;
    static constexpr qreal kCompletedOpacity = 0.55;
    static constexpr qreal kDraggingOpacity = 0.25;
    static constexpr int kFeedbackWidth = 200;
    static constexpr qreal kFlashRadius = 10;

    TaskCard(ZarvoProvider &provider, const TaskItem &task, std::function<void()> onToggle,
             std::function<void()> onClarify, int index, bool compact, QWidget *parent = nullptr);
    ~TaskCard() override;

    // A new configuration for the same place: the content follows the task,
    // the flash follows the state's new-task mark.
    void setTask(const TaskItem &task, int index);
    // Another task in this place, as when the board recycles a card that
    // scrolled away: no completion fade and no flash carried over from the
    // task shown before.
    void rebind(const TaskItem &task, int index);
    // The entrance as it stands elapsedMs after the board first listed the
    // card's task: the staggered fade and slide, with the board's own rise
    // in list mode. A finished entrance leaves no effect on the card.
    void resumeEntrance(qint64 elapsedMs, bool boardEntrance);
    // Nothing in flight that belongs to the task shown: no flash, drag,
    // press or completion fade. Only such a card may show another task.
    bool isIdle() const;
    // What decides the height of a card besides its width: the title, its
    // width on one line, the chips under it and the marks beside it. Taken
    // once per task; a new width needs no new text measuring.
    struct Shape
    {
        QString title;
        // The title's width on one line, or a little more: an estimate that
        // is never short of it.
        int titleAdvance = 0;
        QList<int> chipWidths; // full card: the chips under the title, in order
        bool alarm = false;
        bool clarify = false;
        bool subtasks = false;
    };
    Shape shapeOf(const TaskItem &task) const;
    // The height this card takes at the given width when it shows the task:
    // the board places cards it has not made yet by it.
    int heightFor(const Shape &shape, int width) const;
    int heightFor(const TaskItem &task, int width) const { return heightFor(shapeOf(task), width); }
    void setCallbacks(std::function<void()> onToggle, std::function<void()> onClarify);
    // Re-reads the state object (new-task mark, theme colours).
    void refresh();
    // The board's own entrance of a list card: a rise from 10 px below while
    // fading in, together with the card's staggered entrance.
    void playBoardEntrance();
    // Whether the chat investigates the task and a browser run works on it;
    // either makes the card glow.
    void setActivity(bool investigating, bool browserActive);
    // The run of the browser agent on this task, fed by the browser agent
    // while setActivity says one works on it: the full card shows its row in
    // place of the chips, the compact card its spinner and elapsed time.
    // heightFor does not count the row: the board that feeds runs measures
    // the card with it.
    void setBrowserRun(const std::optional<BrowserRunView> &run);
    // How much taller the card is at this width while the run works on its
    // task: the full card's browser row in place of the chips, or the
    // compact card's line. The board adds it to heightFor.
    int browserRunExtra(const BrowserRunView &run, int width);
    BrowserAgentRow *browserRow() const { return _browserRow; }
    QWidget *compactBrowserLine() const { return _compactBrowser; }

    const TaskItem &task() const { return _task; }
    int index() const { return _index; }
    bool isCompact() const { return _compact; }
    FlashHighlight *flash() const { return _flash; }
    bool isGlowing() const;
    qreal glowValue() const { return _glow; }
    bool entranceStarted() const { return _entranceStarted; }
    bool isEntranceDone() const;

    // The card's opacity and displacement now (entrance and drag together).
    qreal effectOpacity() const;
    QPointF effectOffset() const;

    static QString formatAlarmTime(const QDateTime &time);
    // A browser run's elapsed time: the compact card's "59s", "2:05" and
    // the full card's "59s", "2m 05s" ("59초", "2분 05초" in Korean).
    static QString formatSecs(int secs);
    static QString formatElapsed(int secs, const S &s);
    static QColor browserBlue(bool dark);
    static QColor accentColor(TaskPriority priority, bool dark);
    // The picture under the pointer while the card is dragged; grabAt is where
    // the card was grabbed, hotSpot receives the matching point of the picture.
    static QPixmap dragFeedback(const TaskItem &task, bool dark, QPoint grabAt, QPoint *hotSpot);

Q_SIGNALS:
    // A click or right-click on the card outside its buttons.
    void detailRequested(const TaskItem &task);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setNarrow(bool narrow);
    void buildFull();
    void buildCompact();
    void applyTask();
    // The card's own words in the provider's language.
    void applyTexts();
    void applyTheme();
    void updateEffect();
    void startEntrance(int fromMs);
    void startBoardEntrance(int fromMs);
    void startDrag();
    void openDetail();
    void setCompletedLook(bool completed, bool animate);
    static void runCallback(const std::function<void()> &callback);

    ZarvoProvider &_provider;
    TaskItem _task;
    mutable QHash<QString, int> _chipWidths; // chip label -> width, for shapeOf
    mutable QHash<char16_t, int> _charAdvances; // title character -> advance, for shapeOf
    int titleAdvanceBound(const QString &title) const;
    // Sizes of this card's parts that do not depend on the task, read once
    // per theme for heightFor.
    struct PartSizes
    {
        int lineSpacing = 0;
        int chipHeight = 0;
        int imageBadge = 0;
        int enrichedBadge = 0;
        int enrichingBadge = 0;
        int subtaskRow = 0;
    };
    mutable std::optional<PartSizes> _partSizes;
    const PartSizes &partSizes() const;
    std::function<void()> _onToggle;
    std::function<void()> _onClarify;
    int _index;
    const bool _compact;

    FlashHighlight *_flash = nullptr;
    CardFrame *_frame = nullptr;
    QWidget *_content = nullptr;
    CardEffect *_effect = nullptr;
    QGraphicsOpacityEffect *_completedEffect = nullptr;
    QVariantAnimation *_completedAnim = nullptr;
    bool _shownCompleted = false;
    bool _appliedDark = false;
    std::optional<AppLocale> _appliedLocale;

    TapBox *_bar = nullptr;
    TapBox *_checkbox = nullptr;
    ElidedLabel *_title = nullptr;
    ChipFlow *_chipsRow = nullptr;
    Chip *_categoryChip = nullptr;
    Chip *_dDayChip = nullptr;
    Chip *_imageBadge = nullptr;
    Chip *_enrichedBadge = nullptr;
    Chip *_enrichingBadge = nullptr;
    QWidget *_subtaskRow = nullptr;
    TapBox *_subtaskBar = nullptr;
    QLabel *_subtaskText = nullptr;
    QLabel *_alarm = nullptr;
    TapBox *_stars = nullptr;
    TapBox *_clarify = nullptr;
    QLabel *_handle = nullptr;
    BrowserAgentRow *_browserRow = nullptr;
    QVBoxLayout *_column = nullptr;
    QWidget *_compactBrowser = nullptr;
    QLabel *_compactBrowserText = nullptr;
    std::optional<BrowserRunView> _browserRun;
    void applyBrowserRun();
    // The browser row, built on first need (full cards only; null on compact ones).
    BrowserAgentRow *ensureBrowserRow();
    QHBoxLayout *_row = nullptr;
    QBoxLayout *_icons = nullptr;
    bool _narrow = false;

    QTimer *_entranceDelay = nullptr;
    QVariantAnimation *_entrance = nullptr;
    QVariantAnimation *_boardEntrance = nullptr;
    qreal _entranceT = 0;  // eased
    qreal _boardT = 1;     // eased; 1 when the board plays no entrance
    bool _entranceStarted = false;

    QVariantAnimation *_glowAnim = nullptr;
    qreal _glow = 0;
    bool _investigating = false;
    bool _browserActive = false;

    QPoint _pressPos;
    bool _pressed = false;
    bool _dragging = false;
};
