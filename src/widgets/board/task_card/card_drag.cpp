/*
 * Paints the drag picture on a transparent pixmap with a margin around the card for its shadow.
 * The title is broken into lines first, because their number sets the height of the box and so of
 * the pixmap. The layers then go on from back to front, all placed relative to the box in logical
 * pixels.
 */
#include "widgets/board/task_card/card_drag.h"

#include "models/task_item.h"
#include "theme/app_theme.h"
#include "widgets/board/task_card.h"
#include "widgets/board/task_palette.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_icon.h"

#include <QGuiApplication>
#include <QPainter>

// The hot spot is counted from the pixmap's corner, margin included, so a grab at (0, 0) gives (8,
// 8). A null hotSpot is skipped, and a grab outside the box is moved to its nearest edge.
QPixmap CardDrag::feedback(const TaskItem &task, bool dark, QPoint grabAt, QPoint *hotSpot)
{
    constexpr int kShadow = 8;
    constexpr int kPad = 10;
    constexpr int kIcon = 16;
    const QColor accent = TaskPalette::priorityColor(task.priority, dark);
    const QFont font = TextStyle{13, QFont::Medium, 0, 0, {}}.font();
    // Taken off are the padding on both sides, the bar (4), a gap on each side of the text (8 and
    // 8) and the icon, 56 in all.
    const int textWidth = TaskCard::kFeedbackWidth - 2 * kPad - 4 - 8 - 8 - kIcon;
    const QStringList lines = ElidedLabel::elideLines(task.cleanDisplayText(), font, textWidth, 2);
    const int lineH = QFontMetrics(font).lineSpacing();
    // The minimum of 28 is the height of the bar drawn below. With a line height of 18, one line
    // gives 28 and two give 36, before the padding.
    const int contentH = qMax<int>(28, int(qMax<qsizetype>(1, lines.size())) * lineH);
    const QSize box(TaskCard::kFeedbackWidth, contentH + 2 * kPad);

    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The pixmap is sized in device pixels, and setting its ratio lets the painter work in logical
    // ones.
    QPixmap pm(QSize(box.width() + 2 * kShadow, box.height() + 2 * kShadow) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(kShadow, kShadow, box.width(), box.height());
    // A soft shadow in black at 15 %, as if raised a little.
    for (int i = kShadow; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(255 * 0.15 / kShadow)));
        p.drawRoundedRect(r.adjusted(-i / 2.0, -i / 4.0, i / 2.0, i), 12 + i / 2.0, 12 + i / 2.0);
    }
    p.setBrush(Qt::white);
    p.setPen(QPen(TaskPalette::withAlpha(accent, 0.4), 1.5));
    // The inset is half the pen's width and keeps the outline inside the box.
    p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(r.left() + kPad, r.center().y() - 14, 4, 28), 2, 2);
    p.setFont(font);
    p.setPen(QColor(0x11, 0x18, 0x27));
    const qreal textX = r.left() + kPad + 4 + 8;
    qreal y = r.center().y() - lines.size() * lineH / 2.0;
    for (const QString &line : lines) {
        p.drawText(QRectF(textX, y, textWidth, lineH), Qt::AlignVCenter | Qt::AlignLeft, line);
        y += lineH;
    }
    GlyphIcon::paint(p, QRectF(r.right() - kPad - kIcon, r.center().y() - kIcon / 2.0, kIcon, kIcon),
                     GlyphIcon::Kind::calendar, accent);
    p.end();
    // The grabbed point stays under the pointer, as far as the picture reaches.
    if (hotSpot)
        *hotSpot = QPoint(qBound(0, grabAt.x(), box.width() - 1), qBound(0, grabAt.y(), box.height() - 1))
            + QPoint(kShadow, kShadow);
    return pm;
}
