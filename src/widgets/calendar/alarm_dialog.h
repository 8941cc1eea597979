#pragma once

#include "l10n/strings.h"
#include "models/task_item.h"

#include "widgets/common/notice_dialog.h"

class QLabel;
class QPushButton;

// The in-window reminder of one task whose alarm is due: a dark card over a
// dimmed window that a press on the barrier does not close. Its language follows the task's
// text (Korean when it holds a Hangul syllable), not the app locale. It keeps
// no state beyond the task it was made for.
class AlarmDialog : public NoticeDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxCardWidth = 400;
    static constexpr int kSideMargin = 24;
    static constexpr int kBarrierAlpha = 115; // 45 % black

    AlarmDialog(const TaskItem &task, QWidget *parent = nullptr);
    ~AlarmDialog() override;

    // Opens the dialog over parent's window and returns at once; dialogs of
    // alarms that fire close together stack, the newest on top.
    // Restores (when minimized), raises and asks attention for parent's
    // window first.
    static AlarmDialog *show(QWidget *parent, const TaskItem &task);

    // "9:05 AM", "12:00 PM"; empty without a time.
    static QString pillTime(const std::optional<QDateTime> &time);
    static bool isKorean(const TaskItem &task);
    static QString priorityLabel(TaskPriority priority, const S &s);
    static QColor priorityColor(TaskPriority priority);
    static QString categoryLabel(TaskCategory category, const S &s);

    const TaskItem &task() const { return _task; }
    bool isKo() const { return _isKo; }
    QPushButton *confirmButton() const { return _confirm; }

private:
    QWidget *_buildHeader();
    QWidget *_buildBody();
    QWidget *_buildFooter();
    QString tx(const char *context, const char *source) const;

    TaskItem _task;
    bool _isKo = false;
    QPushButton *_confirm = nullptr;
};
