/*
 * Drives one task card around three parts: the content that draws the task, the frame that holds
 * it and the flash that wraps the frame. Task data enters through setTask or rebind and is pushed
 * down by applyTask and applyTheme, while refresh pulls what lives outside the task (locale, flash
 * mark, investigation, browser run, theme) from the provider and passes on what differs from the
 * values last shown. The entrance and a drag share one effect on the whole card, which
 * updateEffect installs and removes; the completion fade has its own effect on the content, so the
 * two can run together. Mouse handlers turn a press into either a click or a drag.
 */
#include "widgets/board/task_card.h"

#include "providers/browser/browser_agent_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/memo/enrichment_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/board/task_card/card_drag.h"
#include "widgets/board/task_card/card_effect.h"
#include "widgets/board/task_card/card_entrance.h"
#include "widgets/board/task_card/card_frame.h"
#include "widgets/board/task_card/card_geometry.h"
#include "widgets/board/task_card/compact_card.h"
#include "widgets/board/task_card/full_card.h"
#include "widgets/board/task_detail_dialog.h"
#include "widgets/board/task_drag.h"
#include "widgets/board/task_palette.h"
#include "widgets/common/flash_highlight.h"

#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr qreal kSlideFraction = 0.05; // the card slides in from 5 % of its width
constexpr qreal kBoardRise = 10;       // the board's entrance rises from 10 px below
} // namespace

TaskCard::TaskCard(ZarvoProvider &provider, const TaskItem &task, std::function<void()> onToggle,
                   std::function<void()> onClarify, int index, bool compact, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _task(task)
    , _onToggle(std::move(onToggle))
    , _onClarify(std::move(onClarify))
    , _index(index)
    , _compact(compact)
{
    setObjectName(QStringLiteral("taskCard"));
    _frame = new CardFrame(nullptr);
    // The controls act on whatever task the card shows when they are used.
    const CardContent::Actions actions{[this] { runCallback(_onToggle); }, [this] { runCallback(_onClarify); },
                                       [this] { _provider.enrichment().runSmartTaskEnrichment(_task.id); }};
    if (_compact)
        _content = new CompactCard(_provider, actions, _frame);
    else
        _content = new FullCard(_provider, actions, _frame);
    auto *frameLayout = new QVBoxLayout(_frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(_content);
    applyTexts();

    const QString rawText = _task.rawText;
    _flash = new FlashHighlight(_frame, _provider.memo().isTaskFlashPending(rawText), {},
                                accentColor(_task.priority, AppTheme::isDark), kFlashRadius, this);
    // The end of the flash uses up the mark of whatever task the card shows then.
    _flash->setOnDone([this] { _provider.memo().consumeTaskFlash(_task.rawText); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, _compact ? 0 : CardGeometry::kCardGap);
    layout->setSpacing(0);
    layout->addWidget(_flash);

    _effect = new CardEffect(this);
    setGraphicsEffect(_effect);

    // These calls reach into the content, the frame and the flash, so they come after all three
    // are built.
    applyTask();
    applyTheme();
    // Without animation, a card made for a task that is already completed starts at the completed
    // opacity instead of fading to it.
    setCompletedLook(_task.isCompleted, false);

    // The callback leads to effectOpacity and effectOffset, which treat a null _entrance as not
    // yet begun: opacity 0 and the full sideways shift. With a stagger of 40 ms, index 3 starts
    // after 120 ms.
    _entrance = new CardEntrance([this] { updateEffect(); }, this);
    // Until its turn the card is fully transparent.
    _entrance->startAfter(_index * kStaggerMs);
}

TaskCard::~TaskCard()
{
    // The effect asks the card for its offset while the widget base tears
    // down; drop it while the card is still whole.
    setGraphicsEffect(nullptr);
    // setGraphicsEffect deletes the effect it replaces, so the pointer has to be cleared with it;
    // updateEffect also relies on null meaning that none is installed.
    _effect = nullptr;
}

void TaskCard::resizeEvent(QResizeEvent *event)
{
    _content->setNarrow(width() < CardGeometry::kNarrowWidth);
    QWidget::resizeEvent(event);
}

QColor TaskCard::accentColor(TaskPriority priority, bool dark)
{
    return TaskPalette::priorityColor(priority, dark);
}

QColor TaskCard::browserBlue(bool dark)
{
    return dark ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3);
}

QString TaskCard::formatSecs(int secs)
{
    // Minutes are not folded into hours: 59 gives "59s", 125 gives "2:05" and 3600 gives "60:00".
    if (secs < 60)
        return QString::number(secs) + QLatin1Char('s');
    return QString::number(secs / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(secs % 60, 2, 10, QLatin1Char('0'));
}

QString TaskCard::formatElapsed(int secs, const S &s)
{
    if (secs < 60)
        return s.tx("TaskCard", "%1s").arg(secs);
    return s.tx("TaskCard", "%1m %2s").arg(QString::number(secs / 60), QStringLiteral("%1").arg(secs % 60, 2, 10, QLatin1Char('0')));
}

QString TaskCard::formatAlarmTime(const QDateTime &time)
{
    const int h = time.time().hour();
    // Twelve-hour clock: hour 0 shows as 12, 12 stays 12 and 13 becomes 1, so 00:05 reads "12:05
    // AM" and 13:05 reads "1:05 PM".
    const int shown = h == 0 ? 12 : (h >= 13 ? h - 12 : h);
    return QString::number(shown) + QLatin1Char(':') + QStringLiteral("%1").arg(time.time().minute(), 2, 10, QLatin1Char('0'))
        + (h < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

void TaskCard::runCallback(const std::function<void()> &callback)
{
    // A copy: the action may make the board hand this card new callbacks.
    const std::function<void()> run = callback;
    if (run)
        run();
}

void TaskCard::setTask(const TaskItem &task, int index)
{
    _index = index;
    // An unchanged task skips the rebuild of the content. The index is stored before this test, so
    // a task that merely moved still gets its new place, without restarting its entrance.
    const bool same = task.isEnriching == _task.isEnriching && task.sameStoredFields(_task);
    if (!same) {
        // Compared with the look last applied rather than with the old task, because
        // _shownCompleted is what setCompletedLook last headed for, even if its fade is still
        // running.
        const bool completedChanged = task.isCompleted != _shownCompleted;
        _task = task;
        applyTask();
        applyTheme();
        if (completedChanged)
            setCompletedLook(task.isCompleted, true);
    }
    // Needed for an unchanged task too: the flash mark, the investigation and the browser run can
    // change while the task's own fields stay the same.
    refresh();
}

void TaskCard::setCallbacks(std::function<void()> onToggle, std::function<void()> onClarify)
{
    _onToggle = std::move(onToggle);
    _onClarify = std::move(onClarify);
}

void TaskCard::applyTexts()
{
    const S s = _provider.s();
    // Remembered so that refresh can tell when the provider's locale has moved on and the words
    // must be set again.
    _appliedLocale = s.locale;
    _content->applyTexts(s);
}

void TaskCard::refresh()
{
    if (_appliedLocale != _provider.locale()) {
        applyTexts();
        applyTask();
    }
    // The mark is looked up by the raw text, not the id, so tasks with identical text share one
    // mark.
    _flash->setActive(_provider.memo().isTaskFlashPending(_task.rawText));
    // A task without an id is not looked up: it counts as neither investigated nor worked on by a
    // browser run.
    const bool investigating = !_task.id.isEmpty() && _provider.chat().isTaskInvestigating(_task.id);
    const BrowserAgentController &agent = _provider.browser();
    std::optional<BrowserRunView> view;
    if (!_task.id.isEmpty()) {
        if (const BrowserAgentRunPtr run = agent.browserRunForMemoTask(_task.id)) {
            view = BrowserRunView{agent.browserRunKeyForMemoTask(_task.id).value_or(QString()), run->elapsedSeconds,
                                  run->currentLine, run->flashLine, run->assistQuestion, run->awaitingUserAssist()};
        }
    }
    const bool browser = view.has_value();
    // Activity goes first, since it hands the content the on/off state together with the run still
    // stored; setBrowserRun below then supplies the new one. When a run starts, the content
    // briefly gets "active" with no run, so it has to accept that pair.
    if (investigating != _investigating || browser != _browserActive)
        setActivity(investigating, browser);
    // Compares each field that the view carries, so a refresh with nothing new leaves the content
    // alone, while one more elapsed second is enough to update it.
    const auto sameRun = [](const std::optional<BrowserRunView> &a, const std::optional<BrowserRunView> &b) {
        if (a.has_value() != b.has_value())
            return false;
        if (!a)
            return true;
        return a->runKey == b->runKey && a->elapsedSeconds == b->elapsedSeconds && a->currentLine == b->currentLine
            && a->flashLine == b->flashLine && a->assistQuestion == b->assistQuestion
            && a->awaitingUserAssist == b->awaitingUserAssist;
    };
    if (!sameRun(view, _browserRun))
        setBrowserRun(view);
    if (_appliedDark != AppTheme::isDark)
        applyTheme();
}

void TaskCard::applyTask()
{
    _content->applyTask(_task);
}

void TaskCard::applyTheme()
{
    const bool dark = AppTheme::isDark;
    _appliedDark = dark;
    const ThemeData theme = AppTheme::current(dark);
    // The accent depends on the task's priority as well as the theme, which is why setTask and
    // rebind call this after storing a new task.
    const QColor accent = accentColor(_task.priority, dark);
    _flash->setColor(accent);
    _frame->setColors(accent, theme.card, theme.cardBorder);
    _content->applyTheme(_task, dark);
}

// Shows the task as completed or open through an opacity effect on the content. The effect is
// created the first time a completed look is needed, so a card that has shown only open tasks
// carries none. Setting the look without animation keeps an existing effect, at 1.0 for an open
// task; the end of a fade to open removes it.
void TaskCard::setCompletedLook(bool completed, bool animate)
{
    _shownCompleted = completed;
    const qreal target = completed ? kCompletedOpacity : 1.0;
    if (!_completedEffect) {
        if (!completed)
            return;
        _completedEffect = new QGraphicsOpacityEffect(_content);
        // Starts fully opaque so that an animated completion fades down from 1.0 to 0.55.
        _completedEffect->setOpacity(1.0);
        _content->setGraphicsEffect(_completedEffect);
    }
    if (!animate) {
        _completedEffect->setOpacity(target);
        return;
    }
    if (!_completedAnim) {
        _completedAnim = new QVariantAnimation(this);
        _completedAnim->setDuration(kCompletedFadeMs);
        connect(_completedAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            if (_completedEffect)
                _completedEffect->setOpacity(v.toReal());
        });
        connect(_completedAnim, &QVariantAnimation::finished, this, [this] {
            // Fully opaque content needs no effect.
            if (!_shownCompleted && _completedEffect) {
                // Replacing the effect deletes it, hence the cleared pointer. The test on
                // _shownCompleted keeps the effect after a fade towards completed, where the
                // content must stay dimmed.
                _content->setGraphicsEffect(nullptr);
                _completedEffect = nullptr;
            }
        });
    }
    _completedAnim->stop();
    // Starting from the present opacity avoids a jump when the state flips in mid-fade: reopened
    // at 0.7, the content goes from 0.7 to 1.0.
    _completedAnim->setStartValue(_completedEffect->opacity());
    _completedAnim->setEndValue(target);
    _completedAnim->start();
}

void TaskCard::playBoardEntrance()
{
    _entrance->playBoardEntrance();
}

void TaskCard::resumeEntrance(qint64 elapsedMs, bool boardEntrance, int staggerSlot)
{
    // The entrance takes the stagger slot before the board flag, the reverse of this method's own
    // order.
    _entrance->resume(elapsedMs, staggerSlot, boardEntrance);
}

bool TaskCard::entranceStarted() const
{
    return _entrance->started();
}

bool TaskCard::isEntranceDone() const
{
    return _entrance->isDone();
}

bool TaskCard::isIdle() const
{
    // A running entrance or a glow does not make the card busy; the animation object is missing
    // until the first animated change, so null counts as not fading.
    const bool fading = _completedAnim && _completedAnim->state() == QAbstractAnimation::Running;
    return !_flash->isFlashing() && !_dragging && !_pressed && !fading;
}

// Applies the task without comparing it to the old one, and leaves the callbacks and the entrance
// as they are: those are replaced through setCallbacks and resumeEntrance.
void TaskCard::rebind(const TaskItem &task, int index)
{
    _index = index;
    _task = task;
    applyTask();
    applyTheme();
    // A fade still running would write its next value over the opacity set below.
    if (_completedAnim)
        _completedAnim->stop();
    setCompletedLook(task.isCompleted, false);
    // The flash mark is the new task's own: a pending one plays from the start.
    _flash->setActive(false);
    // Nothing of the pointer or the glow of the task shown before stays.
    _frame->clearHover();
    // A release that arrives after the swap must not open the details of the new task.
    _pressed = false;
    // Cleared before setActivity, which passes the stored run to the content. The closing refresh
    // then compares against "no run, no activity" and feeds in whatever the new task has.
    _browserRun.reset();
    if (BrowserAgentRow *row = _content->browserRow())
        row->resetAssist();
    setActivity(false, false);
    refresh();
}

TaskCard::Shape TaskCard::shapeOf(const TaskItem &task) const
{
    return _content->shapeOf(task);
}

int TaskCard::heightFor(const Shape &shape, int width) const
{
    return _content->heightFor(shape, width);
}

int TaskCard::browserRunExtra(const BrowserRunView &run, int width)
{
    return _content->browserRunExtra(run, width);
}

BrowserAgentRow *TaskCard::browserRow() const
{
    return _content->browserRow();
}

QWidget *TaskCard::compactBrowserLine() const
{
    return _content->compactBrowserLine();
}

qreal TaskCard::effectOpacity() const
{
    // Before the entrance object exists the card has not had its turn.
    const qreal entrance = _entrance ? _entrance->fade() * _entrance->rise() : 0.0;
    // The factors multiply: fade 0.5, rise 0.8 and a drag at 0.25 give 0.1.
    return entrance * (_dragging ? kDraggingOpacity : 1.0);
}

QPointF TaskCard::effectOffset() const
{
    const qreal fade = _entrance ? _entrance->fade() : 0.0;
    const qreal rise = _entrance ? _entrance->rise() : 1.0;
    // At a width of 400, fade 0.5 shifts the card 10 px to the right (5 % is 20 px, half of it
    // left), and rise 0.6 puts it 4 px down. Both reach zero as the values reach 1.
    return {kSlideFraction * width() * (1 - fade), kBoardRise * (1 - rise)};
}

QPointF TaskCard::effectReach() const
{
    // Gives the full distance of each axis while its movement is unfinished, not the present
    // offset; a finished axis gives 0.
    const bool sliding = !_entrance || _entrance->fade() < 1;
    const bool rising = _entrance && _entrance->rise() < 1;
    return {sliding ? kSlideFraction * width() : 0.0, rising ? kBoardRise : 0.0};
}

void TaskCard::updateEffect()
{
    // Keeps an effect installed just while the entrance or a drag needs one. A drag on a settled
    // card therefore creates a new effect, and its end removes it; in between, changes of value
    // only refresh the one in place.
    const bool plain = isEntranceDone() && !_dragging;
    if (plain && _effect) {
        setGraphicsEffect(nullptr);
        _effect = nullptr;
    } else if (!plain && !_effect) {
        _effect = new CardEffect(this);
        setGraphicsEffect(_effect);
    } else if (_effect) {
        _effect->refresh();
    }
}

void TaskCard::setActivity(bool investigating, bool browserActive)
{
    _investigating = investigating;
    _browserActive = browserActive;
    _frame->setActivity(investigating, browserActive);
    applyBrowserRun();
}

void TaskCard::setBrowserRun(const std::optional<BrowserRunView> &run)
{
    _browserRun = run;
    applyBrowserRun();
}

void TaskCard::applyBrowserRun()
{
    _content->showBrowserRun(_browserActive, _browserRun);
}

bool TaskCard::isGlowing() const
{
    return _frame->isGlowing();
}

qreal TaskCard::glowValue() const
{
    return _frame->glow();
}

void TaskCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        // Serves twice: as the origin for the drag distance and as the grab point of the drag
        // picture.
        _pressPos = event->position().toPoint();
    } else if (event->button() == Qt::RightButton) {
        openDetail();
    }
    event->accept();
}

void TaskCard::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is the sum of both axes, so with a start distance of 10, a move of 6 across and
    // 4 down begins a drag.
    if (_pressed && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - _pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag begins, so that a later release is not taken for a click.
        _pressed = false;
        startDrag();
    }
    event->accept();
}

void TaskCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = _pressed;
    // A release of any button ends the press, but details open only for the left one, let go
    // inside the card.
    _pressed = false;
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openDetail();
    event->accept();
}

void TaskCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
    QWidget::changeEvent(event);
}

void TaskCard::openDetail()
{
    Q_EMIT detailRequested(_task);
    TaskDetailDialog::openFor(_provider, this, _task);
}

void TaskCard::startDrag()
{
    auto *drag = new QDrag(this);
    drag->setMimeData(TaskDrag::mimeData(_task));
    QPoint hotSpot;
    drag->setPixmap(dragFeedback(_task, AppTheme::isDark, _pressPos, &hotSpot));
    drag->setHotSpot(hotSpot);
    _dragging = true;
    // Dims the card where it stands; the picture was made beforehand from the task itself, not
    // from the dimmed widget.
    updateEffect();
    // The drag runs its own loop; the board may replace this card meanwhile.
    QPointer<TaskCard> self(this);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    if (!self)
        return;
    _dragging = false;
    // Restores the opacity and, if the entrance is over, drops the effect again.
    updateEffect();
}

QPixmap TaskCard::dragFeedback(const TaskItem &task, bool dark, QPoint grabAt, QPoint *hotSpot)
{
    return CardDrag::feedback(task, dark, grabAt, hotSpot);
}
