#pragma once

#include "models/task_item.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class ZarvoProvider;

// The chat panel as a drop target: files from the desktop (as a URI list)
// and task cards dragged from the board. While a drag hovers, this overlay
// covers the whole panel and says what a drop will do.
class ChatDropOverlay : public QWidget
{
    Q_OBJECT
public:
    struct Handlers
    {
        std::function<void(const QStringList &)> files;
        std::function<void(const TaskItem &)> task;
    };

    // Watches `panel` (which must accept drops) and covers it.
    ChatDropOverlay(ZarvoProvider &provider, QWidget *panel, Handlers handlers);

    bool fileDragOver() const { return _fileDragOver; }
    bool taskDragOver() const { return _taskDragOver; }
    QString text() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setDragState(bool file, bool task);

    ZarvoProvider &_provider;
    QWidget *_panel;
    Handlers _handlers;
    bool _fileDragOver = false;
    bool _taskDragOver = false;
};
