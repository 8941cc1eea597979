#pragma once

#include <QWidget>

#include <functional>

class QColor;
class QHBoxLayout;
class TapBox;

// The start of a card: the bar in the priority's colour and the checkbox
// that completes the task (green with a check once it is done).
class CardHeader : public QWidget
{
public:
    // alignment places the bar and the checkbox in the header's height.
    CardHeader(QSize barSize, int spacing, Qt::Alignment alignment, QWidget *parent);

    void setOnToggle(std::function<void()> onToggle);
    void setSpacing(int spacing);
    void setAccent(const QColor &accent);
    void setCompleted(bool completed);

private:
    QHBoxLayout *_layout;
    TapBox *_bar;
    TapBox *_checkbox;
};
