/*
 * Shows subtask progress as a thin bar with a "done/total" text beside it. Each setProgress()
 * installs a painter holding the new fraction, so the bar is drawn from the last counts at
 * whatever width it has. lineHeight() serves the card's height sums and must stay in step with the
 * layout built here.
 */
#include "widgets/board/task_card/subtask_progress.h"

#include "theme/app_theme.h"
#include "widgets/board/task_card/card_geometry.h"
#include "widgets/board/task_palette.h"
#include "widgets/common/tap_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace CardGeometry;

SubtaskProgress::SubtaskProgress(QWidget *parent)
    : QWidget(parent)
    , _bar(new TapBox(this))
    , _text(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, kSubtaskTopMargin, 0, 0);
    layout->setSpacing(6);
    _bar->setObjectName(QStringLiteral("subtaskBar"));
    _bar->setInteractive(false);
    // Fixes both dimensions; the next lines free the width again, from 20 px up, so only the
    // height of 3 stays fixed.
    _bar->setFixedSize(10, 3);
    _bar->setMinimumWidth(20);
    _bar->setMaximumWidth(QWIDGETSIZE_MAX);
    _bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _text->setObjectName(QStringLiteral("subtaskProgress"));
    _text->setFont(TextStyle{10, QFont::Medium, 0, 0, {}}.font());
    layout->addWidget(_bar, 1, Qt::AlignVCenter);
    layout->addWidget(_text);
}

void SubtaskProgress::setProgress(int done, int total)
{
    _text->setText(QString::number(done) + QLatin1Char('/') + QString::number(total));
    // A total of 0 gives an empty bar instead of a division by zero. With 3 of 4 done, a 200 px
    // bar is filled for 150 px.
    const qreal fraction = total > 0 ? qreal(done) / total : 0.0;
    _bar->setPainter([fraction](QPainter &p, const TapBox &box) {
        // Centres the 2.5 px track in the 3 px box, leaving 0.25 px above and below.
        const QRectF r(0, (box.height() - 2.5) / 2, box.width(), 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(TaskPalette::withAlpha(kSubtaskBlue, 0.08));
        p.drawRoundedRect(r, 1.25, 1.25);
        if (fraction > 0) {
            p.setBrush(TaskPalette::withAlpha(kSubtaskBlue, 0.55));
            p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * fraction, r.height()), 1.25, 1.25);
        }
    });
}

void SubtaskProgress::setTextColor(const QColor &color)
{
    // A colour in the palette, not a style sheet of its own: Qt parses a
    // widget's own sheet again at every polish, and every card made on the
    // board polished one.
    QPalette palette = _text->palette();
    palette.setColor(QPalette::WindowText, color);
    _text->setPalette(palette);
}

int SubtaskProgress::lineHeight() const
{
    // Leaves out the top margin of the layout, which FullCard::heightFor() adds itself; including
    // it here would count it twice.
    return qMax(_bar->maximumHeight(), _text->sizeHint().height());
}
