#pragma once

#include "models/task_item.h"
#include "widgets/board/browser_agent_row.h"
#include "widgets/board/task_card/card_shape.h"

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

class ZarvoProvider;
class FlashHighlight;
class CardContent;
class CardEffect;
class CardEntrance;
class CardFrame;
class QGraphicsOpacityEffect;
class QVariantAnimation;

// One task of the task board and the handle by which the user acts on it:
// the checkbox completes it, "?" explains why it needs clarification, the
// stars button enriches it, a click or right-click opens its details, and a
// drag carries the task to the calendar, the chat or the drop zone. It fades
// in staggered by its index, flashes once when the last analysis added it,
// and glows while the chat investigates it or a browser run works on it.
// The card holds that behaviour; what it shows is its content (full or
// compact), built from the parts in task_card/: header, chips, actions,
// subtask line, browser row, frame, entrance, drag picture.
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
    // staggerSlot: the card's turn in the stagger; 0 for a card that
    // appears at once (below the first screen).
    void resumeEntrance(qint64 elapsedMs, bool boardEntrance, int staggerSlot);
    // Nothing in flight that belongs to the task shown: no flash, drag,
    // press or completion fade. Only such a card may show another task.
    bool isIdle() const;
    // What decides a card's height besides its width, taken once per task.
    using Shape = TaskCardShape;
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
    BrowserAgentRow *browserRow() const;
    QWidget *compactBrowserLine() const;

    const TaskItem &task() const { return _task; }
    int index() const { return _index; }
    bool isCompact() const { return _compact; }
    FlashHighlight *flash() const { return _flash; }
    bool isGlowing() const;
    qreal glowValue() const;
    bool entranceStarted() const;
    bool isEntranceDone() const;

    // The card's opacity and displacement now (entrance and drag together).
    qreal effectOpacity() const;
    QPointF effectOffset() const;
    // The farthest the entrance can still shift the card: the offset only
    // shrinks from here to the end.
    QPointF effectReach() const;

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
    void applyTask();
    // The card's own words in the provider's language.
    void applyTexts();
    void applyTheme();
    void applyBrowserRun();
    void updateEffect();
    void startDrag();
    void openDetail();
    void setCompletedLook(bool completed, bool animate);
    static void runCallback(const std::function<void()> &callback);

    ZarvoProvider &_provider;
    TaskItem _task;
    std::function<void()> _onToggle;
    std::function<void()> _onClarify;
    int _index;
    const bool _compact;

    FlashHighlight *_flash = nullptr;
    CardFrame *_frame = nullptr;
    CardContent *_content = nullptr;
    CardEffect *_effect = nullptr;
    CardEntrance *_entrance = nullptr;
    QGraphicsOpacityEffect *_completedEffect = nullptr;
    QVariantAnimation *_completedAnim = nullptr;
    bool _shownCompleted = false;
    bool _appliedDark = false;
    std::optional<AppLocale> _appliedLocale;

    std::optional<BrowserRunView> _browserRun;
    bool _investigating = false;
    bool _browserActive = false;

    QPoint _pressPos;
    bool _pressed = false;
    bool _dragging = false;
};
