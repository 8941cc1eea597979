#pragma once

#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class TapBox;
struct TaskItem;

// A full card's marks and buttons at its right: the alarm bell, the stars
// that enrich the task, "?" when it needs clarification, and the drag
// handle. Side by side, or stacked in a column on a narrow card.
class CardActions : public QWidget
{
public:
    explicit CardActions(QWidget *parent);

    QLabel *alarm() const { return _alarm; }
    TapBox *stars() const { return _stars; }
    void setOnClarify(std::function<void()> onClarify);

    // The "?" and the handle for this task; the alarm and the stars are the
    // card's to set.
    void applyTask(const TaskItem &task);
    void applyTheme(const QColor &faint, qreal ratio);
    void setNarrow(bool narrow);

private:
    void applyHandle();

    QBoxLayout *_layout;
    QLabel *_alarm;
    TapBox *_stars;
    TapBox *_clarify;
    QLabel *_handle;
    bool _narrow = false;
    bool _needsClarification = false;
};
