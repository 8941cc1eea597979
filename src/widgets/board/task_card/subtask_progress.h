#pragma once

#include <QWidget>

class QColor;
class QLabel;
class TapBox;

// A full card's subtask line: a thin bar filled to the share of subtasks
// done, and "done/total" beside it.
class SubtaskProgress : public QWidget
{
public:
    explicit SubtaskProgress(QWidget *parent);

    void setProgress(int done, int total);
    void setTextColor(const QColor &color);
    // The line's own height, without its margin above.
    int lineHeight() const;

private:
    TapBox *_bar;
    QLabel *_text;
};
