/*
 * Shows a small action menu above a round button, opened by hover or tap, and runs the callback
 * that belongs to the chosen row. The button creates the menu as a child of the window, so the
 * menu can extend beyond the button and its parents, and keeps it placed through an event filter
 * on that window. Rows report taps to the menu, the menu emits the row's index, and the button
 * maps the index to an action. Closing depends on two hover flags, one for the button and one for
 * the menu, which are checked after a delay.
 */
#include "widgets/chat/plus_menu_button.h"

#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kRowHeight = 36;
constexpr int kShadow = 8; // room around the card for its shadow
const QColor kHoverBlue(0x25, 0x63, 0xEB);

QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}
} // namespace

// ---------------------------------------------------------------- row

PlusMenuRow::PlusMenuRow(ChatGlyph::Kind icon, QString label, bool dark, QWidget *parent)
    : QWidget(parent)
    , _icon(icon)
    , _label(std::move(label))
    , _dark(dark)
{
    setFixedHeight(kRowHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void PlusMenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(kHoverBlue, 0.08));
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 8, 8);
    }
    const QColor icon = _hovered ? kHoverBlue : (_dark ? QColor(0xB8, 0xB8, 0xB8) : QColor(0x4B, 0x55, 0x63));
    const QColor text = _hovered ? kHoverBlue : (_dark ? QColor(0xE4, 0xE4, 0xE4) : QColor(0x11, 0x18, 0x27));
    // In a 36 px row the 17 px icon starts at y 9.5. It ends at x 31, so the label at x 40 keeps a
    // 9 px gap, and 8 px stay free on the right.
    ChatGlyph::paint(p, QRectF(14, (height() - 17) / 2.0, 17, 17), _icon, icon);
    p.setFont(AppTheme::font(13, QFont::Medium));
    p.setPen(text);
    p.drawText(QRectF(40, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

void PlusMenuRow::enterEvent(QEnterEvent *)
{
    _hovered = true;
    update();
}

void PlusMenuRow::leaveEvent(QEvent *)
{
    _hovered = false;
    update();
}

void PlusMenuRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release counts only while the pointer is still inside the row, so dragging off before
    // letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

// ---------------------------------------------------------------- menu

PlusMenu::PlusMenu(PlusMenuButton &button, bool korean, bool dark, QWidget *layer)
    : QWidget(layer)
    , _button(button)
    , _dark(dark)
{
    setObjectName(QStringLiteral("plusMenu"));
    setAttribute(Qt::WA_Hover);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kShadow, kShadow + 6, kShadow, kShadow + 6);
    column->setSpacing(0);
    struct Entry
    {
        ChatGlyph::Kind icon;
        const char *text;
    };
    // The position in this table is the index sent with rowChosen, and openMenu() looks up the
    // callback by it. A reordered or added entry needs the same change in the action array there.
    static const Entry kEntries[] = {
        {ChatGlyph::Kind::paperclip, QT_TRANSLATE_NOOP("PlusMenuButton", "Attach file")},
        {ChatGlyph::Kind::picture, QT_TRANSLATE_NOOP("PlusMenuButton", "Paste image")},
        {ChatGlyph::Kind::robot, QT_TRANSLATE_NOOP("PlusMenuButton", "Run Computer Use")},
        {ChatGlyph::Kind::mic, QT_TRANSLATE_NOOP("PlusMenuButton", "Voice chat")},
    };
    const S s = S::of(korean);
    int index = 0;
    for (const Entry &e : kEntries) {
        auto *row = new PlusMenuRow(e.icon, s.tx("PlusMenuButton", e.text), dark, this);
        // The index is captured by value because the counter goes on changing while the loop runs.
        connect(row, &PlusMenuRow::tapped, this, [this, index] { Q_EMIT rowChosen(index); });
        column->addWidget(row);
        _rows.append(row);
        ++index;
    }
    // The shadow margin is added on both sides: 230 + 16 = 246 px wide. Four 36 px rows and two 14
    // px margins make it 172 px high.
    setFixedSize(PlusMenuButton::kMenuWidth + 2 * kShadow, sizeHint().height());
}

void PlusMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    p.setPen(Qt::NoPen);
    // Four translucent layers for i = 8, 6, 4, 2 overlap, so the shadow is darkest next to the
    // card. The widest reaches 8 px down but 2 px up, which stays inside the kShadow margin.
    for (int i = kShadow; i > 0; i -= 2) {
        p.setBrush(QColor(0, 0, 0, _dark ? 10 : 6));
        p.drawRoundedRect(card.adjusted(-i / 2.0, -i / 4.0, i / 2.0, i), 12 + i / 2.0, 12 + i / 2.0);
    }
    p.setPen(QPen(_dark ? QColor(0x2E, 0x2E, 0x2E) : QColor(0xE5, 0xE7, 0xEB), 1));
    p.setBrush(_dark ? QColor(0x18, 0x18, 0x18) : QColor(Qt::white));
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void PlusMenu::enterEvent(QEnterEvent *) { _button.setMenuHovered(true); }

void PlusMenu::leaveEvent(QEvent *) { _button.setMenuHovered(false); }

// ---------------------------------------------------------------- button

PlusMenuButton::PlusMenuButton(ZarvoProvider &provider, Actions actions, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _actions(std::move(actions))
{
    setObjectName(QStringLiteral("plusMenuButton"));
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
}

// The window owns the menu, not the button, so it has to be taken down here; it holds a reference
// to this button.
PlusMenuButton::~PlusMenuButton() { closeMenu(); }

void PlusMenuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ChatGlyph::paint(p, QRectF(3, 3, 22, 22), ChatGlyph::Kind::plusCircle, alpha(QColor(0x9C, 0xA3, 0xAF), 0.7));
}

void PlusMenuButton::enterEvent(QEnterEvent *)
{
    _buttonHovered = true;
    openMenu();
}

void PlusMenuButton::leaveEvent(QEvent *)
{
    _buttonHovered = false;
    scheduleClose();
}

void PlusMenuButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

// With a mouse, hovering has normally opened the menu already, so the first click closes it and
// the next one opens it again.
void PlusMenuButton::tap()
{
    if (_menu)
        closeMenu();
    else
        openMenu();
}

void PlusMenuButton::setMenuHovered(bool hovered)
{
    _menuHovered = hovered;
    if (!hovered)
        scheduleClose();
}

// Timers are not cancelled; each one looks at the flags when it fires. A pointer that moves from
// the button to the menu within the delay has set _menuHovered by then, and the menu stays.
void PlusMenuButton::scheduleClose()
{
    QTimer::singleShot(closeDelayMs, this, [this] {
        ++_closeChecks;
        if (isVisible() && !_buttonHovered && !_menuHovered)
            closeMenu();
    });
}

void PlusMenuButton::openMenu()
{
    if (_menu || !isVisible())
        return;
    QWidget *layer = window();
    // The locale is read once: an open menu keeps its language.
    const bool korean = _provider.locale() == AppLocale::ko;
    _menu = new PlusMenu(*this, korean, _provider.isDarkMode(), layer);
    // The menu is closed before the action runs, so it does not lie over whatever the action
    // shows. Index 0 is attachFile and 3 is startVoice, as in kEntries; an unset callback is
    // skipped.
    connect(_menu, &PlusMenu::rowChosen, this, [this](int index) {
        closeMenu();
        const std::function<void()> *action[] = {&_actions.attachFile, &_actions.pasteImage,
                                                 &_actions.runComputerUse, &_actions.startVoice};
        if (*action[index])
            (*action[index])();
    });
    layer->installEventFilter(this);
    place();
    _menu->show();
    _menu->raise();
}

void PlusMenuButton::closeMenu()
{
    if (!_menu)
        return;
    // The flag belongs to the menu being closed; left set, it would keep the next menu open after
    // the pointer had gone.
    _menuHovered = false;
    if (QWidget *layer = _menu->parentWidget())
        layer->removeEventFilter(this);
    // Later, not now: the menu may be closing from inside one of its rows' events.
    _menu->hide();
    _menu->deleteLater();
    _menu = nullptr;
}

void PlusMenuButton::place()
{
    if (!_menu)
        return;
    // Its bottom-left corner 4 px left of and 8 px above the button's top-left: it opens upwards.
    const QPoint anchor = mapTo(_menu->parentWidget(), QPoint(0, 0));
    // With the button at (100, 600) and a 172 px high menu this gives (88, 428). The visible card
    // then starts at x 96 and ends at y 592, while the widget's shadow margin reaches down to y
    // 600, so the pointer crosses no gap on its way up.
    _menu->move(anchor.x() - 4 - kShadow, anchor.y() - 8 - _menu->height() + kShadow);
}

void PlusMenuButton::hideEvent(QHideEvent *event)
{
    closeMenu();
    QWidget::hideEvent(event);
}

bool PlusMenuButton::eventFilter(QObject *watched, QEvent *event)
{
    if (_menu && watched == _menu->parentWidget() && event->type() == QEvent::Resize)
        place();
    // The resize is only observed, not consumed: the window still handles it.
    return QWidget::eventFilter(watched, event);
}
