/*
 * Lays out a card's right-hand controls and decides which of them show. The task's need for
 * clarification and the narrow form arrive through separate setters, in either order; each setter
 * stores its flag and ends in the one method that combines both for the drag handle. The alarm and
 * the stars only get their place and size here, while the "?" button is also painted here.
 */
#include "widgets/board/task_card/card_actions.h"

#include "models/task_item.h"
#include "theme/app_theme.h"
#include "widgets/board/task_card/card_geometry.h"
#include "widgets/board/task_card/card_glyph.h"
#include "widgets/board/task_palette.h"
#include "widgets/common/tap_box.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace CardGeometry;

CardActions::CardActions(QWidget *parent)
    : QWidget(parent)
    , _layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(kRowSpacing);
    constexpr Qt::Alignment iconAlign = Qt::AlignTop | Qt::AlignHCenter;
    const auto iconLabel = [this](const QString &name) {
        auto *label = new QLabel(this);
        label->setObjectName(name);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setFixedSize(kIconSize, kIconSize);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };

    _alarm = iconLabel(QStringLiteral("alarmIcon"));
    _layout->addWidget(_alarm, 0, iconAlign);

    _stars = new TapBox(this);
    _stars->setObjectName(QStringLiteral("enrichButton"));
    _stars->setFixedSize(kStarsSize, kStarsSize);
    _layout->addWidget(_stars, 0, iconAlign);

    _clarify = new TapBox(this);
    _clarify->setObjectName(QStringLiteral("clarifyButton"));
    _clarify->setFixedSize(kClarifySize, kClarifySize);
    // The painter asks the box for its hover state at each paint: the fill is the amber at 25 %
    // under the pointer and 15 % otherwise. It captures nothing and uses a fixed amber, so
    // applyTheme has no need to replace it.
    _clarify->setPainter([](QPainter &p, const TapBox &box) {
        p.setPen(Qt::NoPen);
        p.setBrush(TaskPalette::withAlpha(kClarifyAmber, box.isHovered() ? 0.25 : 0.15));
        p.drawRoundedRect(QRectF(box.rect()), 5, 5);
        QFont f = TextStyle{12, QFont::Bold, 0, 0, {}}.font();
        p.setFont(f);
        p.setPen(kClarifyAmber);
        p.drawText(box.rect(), Qt::AlignCenter, QStringLiteral("?"));
    });
    _layout->addWidget(_clarify, 0, iconAlign);

    _handle = iconLabel(QStringLiteral("dragHandle"));
    _layout->addWidget(_handle, 0, iconAlign);
}

void CardActions::setOnClarify(std::function<void()> onClarify)
{
    _clarify->setOnTap(std::move(onClarify));
}

void CardActions::applyTask(const TaskItem &task)
{
    _needsClarification = task.needsClarification;
    _clarify->setVisible(task.needsClarification);
    applyHandle();
}

void CardActions::applyHandle()
{
    // Either condition alone hides the handle. A task that needs clarification therefore stays
    // without one when its card goes from narrow back to wide.
    _handle->setVisible(!_needsClarification && !_narrow);
}

void CardActions::applyTheme(const QColor &faint, qreal ratio)
{
    QColor handle = faint;
    handle.setAlphaF(0.5f);
    // The glyph is rendered for this colour and pixel ratio, so a change of either needs another
    // call.
    _handle->setPixmap(CardGlyph::pixmap(GlyphIcon::Kind::dragHandle, 16, handle, ratio));
}

void CardActions::setNarrow(bool narrow)
{
    _narrow = narrow;
    _layout->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    _layout->setSpacing(narrow ? kNarrowIconSpacing : kRowSpacing);
    applyHandle();
}
