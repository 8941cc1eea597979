/*
 * Puts the priority bar and the checkbox in one row and draws both through painter callbacks.
 * Accent and completion are not stored in the header: each change installs a new painter that
 * holds the value. Hover and the dark theme are read when the painter runs.
 */
#include "widgets/board/task_card/card_header.h"

#include "theme/app_theme.h"
#include "widgets/board/task_card/card_geometry.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/tap_box.h"

#include <QHBoxLayout>
#include <QPainter>

using namespace CardGeometry;

CardHeader::CardHeader(QSize barSize, int spacing, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , _layout(new QHBoxLayout(this))
    , _bar(new TapBox(this))
    , _checkbox(new TapBox(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The header keeps to its layout's size hint, so spare width in the card's row goes to its
    // neighbours.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(spacing);
    _bar->setObjectName(QStringLiteral("priorityBar"));
    _bar->setInteractive(false);
    _bar->setFixedSize(barSize);
    _checkbox->setObjectName(QStringLiteral("checkbox"));
    _checkbox->setFixedSize(kCheckboxSize, kCheckboxSize);
    _layout->addWidget(_bar, 0, alignment);
    _layout->addWidget(_checkbox, 0, alignment);
}

void CardHeader::setOnToggle(std::function<void()> onToggle)
{
    _checkbox->setOnTap(std::move(onToggle));
}

void CardHeader::setSpacing(int spacing)
{
    _layout->setSpacing(spacing);
}

void CardHeader::setAccent(const QColor &accent)
{
    // The colour is captured by value because the painter runs long after the caller's reference
    // may be gone.
    _bar->setPainter([accent](QPainter &p, const TapBox &box) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(box.rect()), 2, 2);
    });
}

void CardHeader::setCompleted(bool completed)
{
    _checkbox->setPainter([completed](QPainter &p, const TapBox &box) {
        // Half of the 1.5 px pen used for the open box, so its outline ends exactly at the
        // widget's edge: an 18 px box gives a 16.5 px path.
        const QRectF r = QRectF(box.rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        if (completed) {
            p.setPen(Qt::NoPen);
            p.setBrush(kDoneGreen);
            p.drawRoundedRect(r, 5, 5);
            GlyphIcon::paint(p, r.adjusted(2, 2, -2, -2), GlyphIcon::Kind::check, Qt::white);
        } else {
            // Read at paint time, so a repaint after a theme change picks the right grey without a
            // new painter.
            QColor border = AppTheme::isDark ? QColor(0x6B, 0x72, 0x80) : QColor(0xC4, 0xC9, 0xD0);
            if (box.isHovered())
                border = kDoneGreen;
            p.setPen(QPen(border, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, 5, 5);
        }
    });
}
