#include "widgets/board/task_board_section.h"

#include "providers/home_controller.h"
#include "providers/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/tap_box.h"
#include "widgets/board/task_card.h"
#include "widgets/board/task_palette.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int kListHeaderHeight = 30;
constexpr int kGridHeaderHeight = 26;
constexpr int kSectionGap = 10;
} // namespace

TaskBoardSection::TaskBoardSection(ZarvoProvider &provider, ClarifyHandler onClarify, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _onClarify(std::move(onClarify))
    , _header(new TapBox(this))
    , _highlightAnim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("taskSection"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, kSectionGap);
    layout->setSpacing(6);
    _header->setObjectName(QStringLiteral("sectionHeader"));
    _header->setFixedHeight(kListHeaderHeight);
    _header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _header->setPainter([this](QPainter &p, const TapBox &box) { paintHeader(p, box); });
    // The label is read when tapped: the header outlives language switches.
    _header->setOnTap([this] { _provider.home().setHighlightKeyword(_label); });
    layout->addWidget(_header);

    _highlightAnim->setDuration(kHighlightMs);
    connect(_highlightAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _highlightAmount = v.toReal();
        _header->update();
    });
}

QList<TaskCard *> TaskBoardSection::cards() const
{
    return _ordered;
}

void TaskBoardSection::paintHeader(QPainter &p, const TapBox &box) const
{
    const QRectF r = QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_highlightAmount > 0) {
        p.setBrush(TaskPalette::withAlpha(_color, 0.08 * _highlightAmount));
        p.setPen(QPen(TaskPalette::withAlpha(_color, 0.25 * _highlightAmount), 1));
        p.drawRoundedRect(r, 8, 8);
    }
    const qreal barH = _grid ? 12 : 14;
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawRoundedRect(QRectF(8, (box.height() - barH) / 2, 3, barH), 1.5, 1.5);

    QFont font = TextStyle{_grid ? 12 : 13, QFont::Bold, 0, 0, {}}.font();
    p.setFont(font);
    p.setPen(_color);
    const QFontMetrics fm(font);
    const int labelX = 18;
    const int labelW = fm.horizontalAdvance(_label);
    p.drawText(QRect(labelX, 0, labelW + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    QFont countFont = TextStyle{_grid ? 11 : 12, QFont::DemiBold, 0, 0, {}}.font();
    p.setFont(countFont);
    p.setPen(TaskPalette::withAlpha(_color, 0.5));
    p.drawText(QRect(labelX + labelW + 6, 0, 60, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QString::number(_count));

    if (!_grid) {
        const QRectF icon(box.width() - 24, (box.height() - 14) / 2.0, 14, 14);
        if (_highlighted) {
            GlyphIcon::paint(p, icon, GlyphIcon::Kind::highlighter, _color);
        } else {
            QColor faint = AppTheme::current(AppTheme::isDark).smallText;
            faint.setAlphaF(box.isHovered() ? 0.8f : 0.45f);
            GlyphIcon::paint(p, icon, GlyphIcon::Kind::pointingHand, faint);
        }
    }
}

void TaskBoardSection::setContent(const QString &label, const QColor &color, const QList<TaskItem> &tasks, bool grid,
                                  bool highlighted)
{
    _label = label;
    _color = color;
    _count = int(tasks.size());
    if (_highlighted != highlighted || !_built) {
        _highlighted = highlighted;
        const qreal target = highlighted ? 1.0 : 0.0;
        if (!_built) {
            _highlightAmount = target;
        } else {
            _highlightAnim->stop();
            _highlightAnim->setStartValue(_highlightAmount);
            _highlightAnim->setEndValue(target);
            _highlightAnim->start();
        }
    }
    if (!_built || grid != _grid)
        rebuildContainer(grid);
    _built = true;
    _header->setFixedHeight(_grid ? kGridHeaderHeight : kListHeaderHeight);
    if (_grid)
        syncGrid(tasks);
    else
        syncList(tasks);
    _header->update();
}

void TaskBoardSection::rebuildContainer(bool grid)
{
    _grid = grid;
    for (TaskCard *card : std::as_const(_ordered)) {
        card->hide();
        card->deleteLater(); // a card may be inside its own click handler
    }
    _ordered.clear();
    _byId.clear();
    if (_container) {
        _container->hide();
        _container->deleteLater();
    }
    _container = new QWidget(this);
    _container->setAttribute(Qt::WA_TranslucentBackground);
    if (grid) {
        auto *g = new QGridLayout(_container);
        g->setContentsMargins(0, 0, 0, 0);
        g->setHorizontalSpacing(kGridGap);
        g->setVerticalSpacing(kGridGap);
        g->setColumnStretch(0, 1);
        g->setColumnStretch(1, 1);
    } else {
        auto *v = new QVBoxLayout(_container);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
    }
    static_cast<QVBoxLayout *>(layout())->addWidget(_container);
}

TaskCard *TaskBoardSection::makeCard(const TaskItem &task, int index, bool compact)
{
    auto *card = new TaskCard(_provider, task, {}, {}, index, compact, _container);
    // The callbacks ask the card for its task when they run, so a reused
    // card never acts on the task it showed before.
    card->setCallbacks([this, card] { _provider.memo().toggleTaskCompletion(card->task().id); },
                       [this, card] {
                           if (_onClarify)
                               _onClarify(card->task());
                       });
    return card;
}

void TaskBoardSection::syncList(const QList<TaskItem> &tasks)
{
    auto *v = static_cast<QVBoxLayout *>(_container->layout());
    QHash<QString, TaskCard *> kept;
    QList<TaskCard *> ordered;
    ordered.reserve(tasks.size());
    for (int i = 0; i < tasks.size(); ++i) {
        const TaskItem &task = tasks[i];
        TaskCard *card = _byId.take(task.id);
        if (card) {
            card->setTask(task, i);
        } else {
            card = makeCard(task, i, false);
            card->playBoardEntrance();
        }
        kept.insert(task.id, card);
        ordered.append(card);
    }
    for (TaskCard *gone : std::as_const(_byId)) {
        v->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    if (ordered != _ordered) {
        for (TaskCard *card : std::as_const(ordered))
            v->removeWidget(card);
        for (TaskCard *card : std::as_const(ordered)) {
            v->addWidget(card);
            card->show();
        }
    }
    _byId = kept;
    _ordered = ordered;
}

void TaskBoardSection::syncGrid(const QList<TaskItem> &tasks)
{
    auto *g = static_cast<QGridLayout *>(_container->layout());
    while (_ordered.size() > tasks.size()) {
        TaskCard *gone = _ordered.takeLast();
        g->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    for (int i = 0; i < tasks.size(); ++i) {
        if (i < _ordered.size()) {
            _ordered[i]->setTask(tasks[i], i);
            continue;
        }
        TaskCard *card = makeCard(tasks[i], i, true);
        g->addWidget(card, i / 2, i % 2);
        card->show();
        _ordered.append(card);
    }
}
