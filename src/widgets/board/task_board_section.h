#pragma once

#include "models/task_item.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class ZarvoProvider;
class TaskCard;
class TapBox;
class QVariantAnimation;

// One section of the task board: a header in the section colour (tapping
// it sets the memo highlight keyword) and the section's cards, as a list
// of full cards keyed by task id or as a two-column grid of compact cards
// reused by position.
class TaskBoardSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHighlightMs = 150;
    static constexpr int kGridGap = 6;

    using ClarifyHandler = std::function<void(const TaskItem &task)>;

    TaskBoardSection(ZarvoProvider &provider, ClarifyHandler onClarify, QWidget *parent = nullptr);

    // Brings the section to this content, keeping the cards that still fit;
    // every kept card re-reads the state object on the way.
    void setContent(const QString &label, const QColor &color, const QList<TaskItem> &tasks, bool grid,
                    bool highlighted);

    QString label() const { return _label; }
    QColor color() const { return _color; }
    bool isGrid() const { return _grid; }
    bool isHighlighted() const { return _highlighted; }
    TapBox *header() const { return _header; }
    QList<TaskCard *> cards() const;

private:
    void rebuildContainer(bool grid);
    TaskCard *makeCard(const TaskItem &task, int index, bool compact);
    void syncList(const QList<TaskItem> &tasks);
    void syncGrid(const QList<TaskItem> &tasks);
    void paintHeader(QPainter &p, const TapBox &box) const;

    ZarvoProvider &_provider;
    ClarifyHandler _onClarify;
    QString _label;
    QColor _color;
    int _count = 0;
    bool _grid = false;
    bool _highlighted = false;
    qreal _highlightAmount = 0;
    TapBox *_header;
    QVariantAnimation *_highlightAnim;
    QWidget *_container = nullptr;
    QList<TaskCard *> _ordered;       // cards in display order
    QHash<QString, TaskCard *> _byId; // list mode only
    bool _built = false;
};
