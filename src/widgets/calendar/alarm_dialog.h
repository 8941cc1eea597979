#pragma once

#include "models/task_item.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QVariantAnimation;
class QGraphicsOpacityEffect;

// The in-window reminder of one task whose alarm is due: a dark card over a
// dimmed window that only its button closes. Its language follows the task's
// text (Korean when it holds a Hangul syllable), not the app locale. It keeps
// no state beyond the task it was made for.
class AlarmDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kEntranceMs = 200;
    static constexpr int kMaxCardWidth = 400;
    static constexpr int kSideMargin = 24;
    static constexpr qreal kStartScale = 0.92;
    static constexpr int kBarrierAlpha = 115; // 45 % black

    AlarmDialog(const TaskItem &task, QWidget *parent = nullptr);
    ~AlarmDialog() override;

    // Opens the dialog over parent's window and returns at once; dialogs of
    // alarms that fire close together stack, the newest on top.
    static AlarmDialog *show(QWidget *parent, const TaskItem &task);

    // "9:05 AM", "12:00 PM"; empty without a time.
    static QString pillTime(const std::optional<QDateTime> &time);
    static bool isKorean(const TaskItem &task);
    static QString priorityLabel(TaskPriority priority);
    static QColor priorityColor(TaskPriority priority);
    static QString categoryLabel(TaskCategory category);

    const TaskItem &task() const { return _task; }
    bool isKo() const { return _isKo; }
    QFrame *card() const { return _card; }
    QPushButton *confirmButton() const { return _confirm; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *_buildHeader();
    QWidget *_buildBody();
    QWidget *_buildFooter();
    void placeCard();
    QString tr2(const char *ko, const char *en) const;

    TaskItem _task;
    bool _isKo = false;
    QFrame *_card = nullptr;
    QPushButton *_confirm = nullptr;
    QGraphicsOpacityEffect *_cardOpacity = nullptr;
    QVariantAnimation *_entrance = nullptr;
    qreal _progress = 0;
};
