#pragma once

#include "models/task_item.h"
#include "widgets/common/notice_dialog.h"

#include <QList>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QVariantAnimation;
class QVBoxLayout;

// The past-due dialog: lists the tasks whose deadline date has passed and
// offers to clean them from the memo. Drawn inside the window over its dim
// barrier, which a press does not dismiss; only its button answers yes, any
// other way of closing it (Escape) answers no.
// Its language follows the first listed task, not the app locale.
class ExpiredTaskDialog : public NoticeDialog
{
    Q_OBJECT
public:
    static constexpr int kRowEntranceMs = 400;
    static constexpr int kRowStaggerMs = 120;
    static constexpr int kMaxCardWidth = 420;
    static constexpr int kSideMargin = 32;
    static constexpr int kMaxListHeight = 260;

    ExpiredTaskDialog(const QList<TaskItem> &tasks, QWidget *parent = nullptr);
    ~ExpiredTaskDialog() override;

    // Opens the dialog over parent's window (never a nested event loop);
    // done(true) when the button was pressed, done(false) otherwise.
    static ExpiredTaskDialog *openFor(QWidget *parent, const QList<TaskItem> &tasks, std::function<void(bool)> done);

    // Korean when the first task's display or raw text holds a Hangul syllable.
    static bool isKorean(const QList<TaskItem> &tasks);
    // The category as the row shows it, in the dialog's language.
    static QString categoryLabel(TaskCategory category, bool korean);

    const QList<TaskItem> &tasks() const { return _tasks; }
    bool isKo() const { return _isKo; }
    QPushButton *confirmButton() const { return _confirm; }

protected:
    void entranceStarted() override;

private:
    QWidget *_buildHeader();
    QWidget *_buildBody();
    QWidget *_buildTaskItem(const TaskItem &task, int index);
    QWidget *_metaChip(int icon, const QString &text);
    QWidget *_buildFooter();
    QString tx(const char *context, const char *source) const;

    QList<TaskItem> _tasks;
    bool _isKo = false;
    QPushButton *_confirm = nullptr;
    QList<QVariantAnimation *> _rowAnimations;
};
