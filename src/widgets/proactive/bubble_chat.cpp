/*
 * Stacks the card from top to bottom as header, scrolling turns, request cards, divider and input
 * field. The conversation lives in a turn list shared with the owner: _send appends to it, and
 * rebuildTurns turns the new entries into widgets, then fits the scroll area and the card to them.
 * A new set of waiting messages or a change in the request cards goes through rebuildTurns too,
 * because every part shares one height budget. After a send, a reply or a card change, onChanged
 * runs once the new height is set, so the owner can read cardHeight() inside it.
 */
#include "widgets/proactive/bubble_chat.h"

#include "providers/proactive/proactive_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/approval_card_stack.h"
#include "widgets/common/spinner.h"
#include "widgets/proactive/bubble_parts.h"
#include "widgets/proactive/pan_tap_filter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These fixed heights enter the sums in rebuildTurns and cardHeight. With the 1 pixel divider and
// the 2 pixels of frame margin they take 107 of the 480 pixels, which leaves at most 373 for the
// turns and the request cards.
constexpr int kHeaderHeight = 48;
constexpr int kInputHeight = 56;
constexpr int kRadius = 20;

enum Icon { expandIcon, closeIcon, sendIcon };

// Draws at twice the size with a device pixel ratio of 2, so the icon stays sharp on dense screens
// while the coordinates remain logical. Size 18 gives a 36 x 36 pixmap in which s * 0.5 = 9 is the
// middle.
QIcon drawnIcon(Icon kind, const QColor &color, int size = 18)
{
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal s = size;
    switch (kind) {
    case expandIcon: // two arrows out to the corners
        p.drawLine(QPointF(s * 0.58, s * 0.42), QPointF(s * 0.8, s * 0.2));
        p.drawPolyline(QList<QPointF>{{s * 0.56, s * 0.2}, {s * 0.8, s * 0.2}, {s * 0.8, s * 0.44}});
        p.drawLine(QPointF(s * 0.42, s * 0.58), QPointF(s * 0.2, s * 0.8));
        p.drawPolyline(QList<QPointF>{{s * 0.2, s * 0.56}, {s * 0.2, s * 0.8}, {s * 0.44, s * 0.8}});
        break;
    case closeIcon:
        p.drawLine(QPointF(s * 0.28, s * 0.28), QPointF(s * 0.72, s * 0.72));
        p.drawLine(QPointF(s * 0.72, s * 0.28), QPointF(s * 0.28, s * 0.72));
        break;
    case sendIcon: // an upward arrow
        p.drawLine(QPointF(s * 0.5, s * 0.78), QPointF(s * 0.5, s * 0.24));
        p.drawPolyline(QList<QPointF>{{s * 0.28, s * 0.45}, {s * 0.5, s * 0.22}, {s * 0.72, s * 0.45}});
        break;
    }
    return QIcon(pm);
}

} // namespace

// The turn list must not be null, since the closing rebuildTurns() already reads it. The callbacks
// are still unset while this runs, so each handler tests its callback when it fires rather than
// when it is connected.
BubbleChat::BubbleChat(ZarvoProvider &provider, ProactiveMessage message, Turns turns, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _message(std::move(message))
    , _turns(std::move(turns))
    , _turnFont(AppTheme::font(13))
{
    setObjectName(QStringLiteral("bubbleChat"));
    setFixedWidth(kWidth);
    const S s = _provider.s();
    const ThemeData theme = AppTheme::current(_provider.isDarkMode());

    auto *root = new QVBoxLayout(this);
    // The 1 pixel margin keeps the child widgets off the outline drawn in paintEvent. It is the "+
    // 2" in the height sums and the "- 2" in consentHeight.
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);

    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("bubbleChatHeader"));
    _header->setFixedHeight(kHeaderHeight);
    auto *head = new QHBoxLayout(_header);
    head->setContentsMargins(14, 6, 10, 0);
    head->setSpacing(8);
    head->addWidget(new ZarvoAvatar(1, _header));
    auto *title = new QLabel(QStringLiteral("Zarvo"), _header);
    title->setFont(AppTheme::font(14, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme.mainText.name()));
    head->addWidget(title);
    head->addStretch(1);
    head->addWidget(_miniBtn(expandIcon, s.tx("BubbleChat", "Continue in chat"), [this] {
        if (onContinueInChat)
            onContinueInChat();
    }));
    head->addWidget(_miniBtn(closeIcon, s.tx("BubbleChat", "Close"), [this] {
        if (onClose)
            onClose();
    }));
    root->addWidget(_header);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("bubbleChatTurns"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _list = new QWidget(_scroll);
    _list->setAttribute(Qt::WA_TranslucentBackground);
    {
        // One sheet for every turn: user turns on a tint of the accent blue, the assistant's on grey.
        QColor userTint = AppTheme::accentBlue;
        userTint.setAlphaF(theme.dark ? 0.30 : 0.12);
        const QColor assistant = theme.dark ? QColor(0x2B, 0x31, 0x3C) : QColor(0xF1, 0xF3, 0xF5);
        // The rules match by object name, so the name passed to turnLine picks the colours. A name
        // without a rule here gets only the transparent base.
        const QString turn = QStringLiteral("QLabel#%1 { background: %2; color: %3; border-radius: 14px; padding: 8px 12px; }");
        _list->setStyleSheet(QStringLiteral("QWidget { background: transparent; }")
                             + turn.arg(QStringLiteral("userTurn"), userTint.name(QColor::HexArgb), theme.mainText.name())
                             + turn.arg(QStringLiteral("assistantTurn"), assistant.name(QColor::HexArgb), theme.mainText.name())
                             + turn.arg(QStringLiteral("waitingTurn"), assistant.name(QColor::HexArgb), theme.mainText.name()));
    }
    auto *listRoot = new QVBoxLayout(_list);
    listRoot->setContentsMargins(14, 6, 14, 10);
    listRoot->setSpacing(8);
    // The conversation has a box of its own above the waiting messages, so turns added later land
    // above them, and each group can be cleared without touching the other.
    auto *turnsBox = new QWidget(_list);
    _listLayout = new QVBoxLayout(turnsBox);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(8);
    listRoot->addWidget(turnsBox);
    _waitingBox = new QWidget(_list);
    _waitingBox->setObjectName(QStringLiteral("bubbleChatWaiting"));
    _waitingLayout = new QVBoxLayout(_waitingBox);
    _waitingLayout->setContentsMargins(0, 0, 0, 0);
    _waitingLayout->setSpacing(8);
    _waitingBox->hide();
    listRoot->addWidget(_waitingBox);
    _scroll->setWidget(_list);
    // An unfilled viewport lets the card background from paintEvent show between the turns.
    _scroll->viewport()->setAutoFillBackground(false);
    root->addWidget(_scroll);

    // A step the reply waits on shows here, above the input, until answered.
    auto *consentRow = new QWidget(this);
    auto *consentLayout = new QVBoxLayout(consentRow);
    consentLayout->setContentsMargins(12, 0, 12, 8);
    _consent = new ApprovalCardStack(_provider.approvals(), {QStringLiteral("bubble")}, consentRow);
    _consent->setLook(_provider.isDarkMode(), _provider.locale());
    // The stack is the context object, so this connection ends when the stack is destroyed.
    connect(&_provider, &ZarvoProvider::changed, _consent,
            [this] { _consent->setLook(_provider.isDarkMode(), _provider.locale()); });
    consentLayout->addWidget(_consent);
    // Hidden without cards, the row takes no space, not even its 8 pixel bottom margin. That
    // matches consentHeight, which returns 0 for a count of 0.
    consentRow->setVisible(_consent->count() > 0);
    connect(_consent, &ApprovalCardStack::cardsChanged, this, [this, consentRow] {
        consentRow->setVisible(_consent->count() > 0);
        // A request card that comes or goes changes the room left for the turns, so the scroll
        // height is worked out again before the owner hears of it.
        rebuildTurns();
        if (onChanged)
            onChanged();
    });
    root->addWidget(consentRow);

    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme.divider.name(QColor::HexArgb)));
    root->addWidget(divider);

    auto *inputRow = new QWidget(this);
    inputRow->setFixedHeight(kInputHeight);
    auto *row = new QHBoxLayout(inputRow);
    row->setContentsMargins(14, 8, 10, 10);
    row->setSpacing(8);
    _input = new QLineEdit(inputRow);
    _input->setObjectName(QStringLiteral("bubbleChatInput"));
    _input->setPlaceholderText(s.tx("BubbleChat", "Reply here…"));
    _input->setFont(AppTheme::font(13));
    _input->setFixedHeight(36);
    _input->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 18px; padding: 0 12px; }")
                              .arg(theme.dark ? QStringLiteral("#1F2430") : QStringLiteral("#F3F4F6"),
                                   theme.mainText.name(), theme.cardBorder.name(QColor::HexArgb)));
    connect(_input, &QLineEdit::returnPressed, this, [this] { _send(); });
    row->addWidget(_input, 1);
    auto *send = new QToolButton(inputRow);
    send->setObjectName(QStringLiteral("bubbleChatSend"));
    send->setAccessibleName(s.tx("BubbleChat", "Send"));
    send->setToolTip(send->accessibleName());
    send->setFixedSize(36, 36);
    send->setIcon(drawnIcon(sendIcon, Qt::white));
    send->setIconSize(QSize(18, 18));
    send->setCursor(Qt::PointingHandCursor);
    send->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 18px; }"
                                       "QToolButton:hover { background: %2; }")
                            .arg(AppTheme::accentBlue.name(), AppTheme::accentBlue.darker(115).name()));
    connect(send, &QToolButton::clicked, this, [this] { _send(); });
    row->addWidget(send);
    root->addWidget(inputRow);

    // The header is the filter's parent and so owns it. Without onDragUpdate the start and the end
    // of a drag are dropped as well, so the owner never gets half a drag.
    auto *drag = new PanTapFilter(_header);
    drag->onPanStart = [this] {
        if (onDragUpdate && onDragStart)
            onDragStart();
    };
    drag->onPanUpdate = [this](QPointF delta) {
        if (onDragUpdate)
            onDragUpdate(delta);
    };
    drag->onPanEnd = [this](QPointF velocity) {
        if (onDragUpdate && onDragEnd)
            onDragEnd(velocity);
    };

    rebuildTurns();
}

// Takes the icon as an int because the Icon enum is local to this source file and cannot appear in
// the class declaration. The action is called without a check, so it must not be empty.
QToolButton *BubbleChat::_miniBtn(int icon, const QString &tooltip, std::function<void()> action)
{
    auto *b = new QToolButton(_header);
    b->setIcon(drawnIcon(Icon(icon), QColor(0x9C, 0xA3, 0xAF)));
    b->setIconSize(QSize(18, 18));
    b->setFixedSize(30, 30);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 15px; background: transparent; }"
                                    "QToolButton:hover { background: rgba(156, 163, 175, 0.18); }"));
    connect(b, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    return b;
}

// Depends on onDragUpdate, which is set after construction; showEvent therefore calls this on each
// show instead of the constructor doing it once.
void BubbleChat::applyHeaderDrag()
{
    _header->setCursor(onDragUpdate ? Qt::SizeAllCursor : Qt::ArrowCursor);
}

// Brings the widgets in line with the turn list and the sending flag, then sets the heights. Turns
// already shown are not read again, so a changed text in an old entry would not appear. With 2
// turns shown and 3 in the list, only index 2 gets a new line.
void BubbleChat::rebuildTurns()
{
    // The list only grows while the card lives: new turns are added below
    // the shown ones, and the ring row follows the sending flag.
    delete _ringRow;
    _ringRow = nullptr;
    // A list shorter than what is shown means that it was reset, so all lines are dropped and
    // built again from index 0.
    if (_turns->size() < _shownTurns) {
        while (QLayoutItem *item = _listLayout->takeAt(0)) {
            // A layout item does not own its widget, so both have to be deleted.
            delete item->widget();
            delete item;
        }
        _shownTurns = 0;
    }
    for (; _shownTurns < _turns->size(); ++_shownTurns) {
        const BubbleTurn &turn = _turns->at(_shownTurns);
        QWidget *line = turnLine(turn.text, turn.isUser,
                                 turn.isUser ? QStringLiteral("userTurn") : QStringLiteral("assistantTurn"),
                                 _listLayout->parentWidget());
        _listLayout->addWidget(line);
        // Shown now, not after the queued show of a new child, so the height below counts it.
        line->show();
    }
    if (_sending) {
        _ringRow = new QWidget(_list);
        auto *h = new QHBoxLayout(_ringRow);
        h->setContentsMargins(6, 2, 0, 2);
        auto *ring = new Spinner(18, AppTheme::accentBlue, _ringRow);
        ring->setObjectName(QStringLiteral("bubbleChatRing"));
        h->addWidget(ring);
        h->addStretch(1);
        _listLayout->addWidget(_ringRow);
        _ringRow->show();
    }
    // Applies the pending layout changes first, so that the size hint measured below covers the
    // lines just added or removed.
    _list->layout()->activate();
    const int others = kHeaderHeight + consentHeight() + 1 + kInputHeight + 2;
    // With 500 pixels of content and no request card, the scroll area gets min(500, 480 - 107) =
    // 373 and the card is 480 high. With 350 pixels of request cards only 23 would be left, so the
    // floor of 60 applies and the card grows to 517. Content shorter than 60 keeps its own height.
    const int content = _list->sizeHint().height();
    // The cards keep their room; the turns scroll in what is left.
    _scroll->setFixedHeight(std::max(std::min(content, 60), std::min(content, kMaxHeight - others)));
    setFixedHeight(cardHeight());
}

// Builds one row with a label of fixed width, pushed to the right for the user and to the left
// otherwise by a stretch on the opposite side.
QWidget *BubbleChat::turnLine(const QString &text, bool isUser, const QString &name, QWidget *parent) const
{
    auto *line = new QWidget(parent);
    auto *h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(text, line);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Plain text keeps any markup in a message or reply visible as typed instead of being
    // rendered.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(_turnFont);
    // As wide as the text wants, up to the bubble limit, so a short reply is not wrapped early.
    const QFontMetrics metrics(_turnFont);
    int textWidth = 0;
    // Each line is measured by itself, because the label breaks at newlines and only the widest
    // line decides the width. A widest line of 120 gives a label of 160; one of 280 is capped at
    // 300 and may wrap. The side padding from the style sheet uses 24 of the 40 extra pixels.
    for (const QString &part : text.split(QLatin1Char('\n')))
        textWidth = std::max(textWidth, metrics.horizontalAdvance(part));
    label->setFixedWidth(std::min(kMaxBubbleWidth, textWidth + 40)); // padding and fallback-font slack
    if (isUser)
        h->addStretch(1);
    h->addWidget(label);
    if (!isUser)
        h->addStretch(1);
    return line;
}

// Compares only the texts, in order, so a call with the same texts keeps the existing widgets.
// Otherwise all waiting lines are replaced and the heights recomputed. onChanged is not called
// here, so a caller that places the card has to read the new height itself.
void BubbleChat::setWaiting(const QList<ProactiveMessage> &waiting)
{
    QStringList texts;
    for (const ProactiveMessage &m : waiting)
        texts.append(m.text);
    if (texts == _waitingTexts)
        return;
    _waitingTexts = texts;
    while (QLayoutItem *item = _waitingLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &text : std::as_const(_waitingTexts)) {
        QWidget *line = turnLine(text, false, QStringLiteral("waitingTurn"), _waitingBox);
        _waitingLayout->addWidget(line);
        line->show();
    }
    _waitingBox->setVisible(!_waitingTexts.isEmpty());
    rebuildTurns();
}

// Height of the request row including its margins, or 0 without cards. The layout is activated
// first so that a card just added counts, and where the height depends on the width it is asked
// for the 378 pixels inside the frame.
int BubbleChat::consentHeight() const
{
    if (!_consent || _consent->count() == 0)
        return 0;
    QWidget *row = _consent->parentWidget();
    row->layout()->activate();
    return row->layout()->hasHeightForWidth() ? row->layout()->heightForWidth(kWidth - 2) : row->sizeHint().height();
}

// Uses the scroll height last set by rebuildTurns, so it is current only after that has run. The
// fixed parts are the same as in the sum called others there, and the two must change together.
int BubbleChat::cardHeight() const
{
    return kHeaderHeight + _scroll->height() + consentHeight() + 1 + kInputHeight + 2;
}

// Runs up to the co_await within the caller's event, so the user's turn and the ring show at once.
// It resumes when the reply arrives.
QCoro::Task<> BubbleChat::_send()
{
    // Blank input, or a send while a reply is still due, does nothing and leaves the field as it
    // is. The sending flag thus keeps the card to one request at a time and the turns in question
    // and answer order.
    const QString text = _input->text().trimmed();
    if (text.isEmpty() || _sending)
        co_return;
    _input->clear();
    _turns->append(BubbleTurn{true, text});
    _sending = true;
    rebuildTurns();
    if (onChanged)
        onChanged();
    _scrollDown();

    // The reply comes back whether or not the card still shows; a closed
    // card drops it, and the user's turn stays in the overlay's list.
    QPointer<BubbleChat> self(this);
    const QString reply = co_await _provider.proactive().chatWithinBubble(text, _message.context);
    // This test must come before any member is touched, _turns included, because the card may have
    // been destroyed during the wait.
    if (!self)
        co_return;
    _turns->append(BubbleTurn{false, reply});
    // Cleared before rebuildTurns, which would otherwise draw the ring again below the reply.
    _sending = false;
    rebuildTurns();
    if (onChanged)
        onChanged();
    _scrollDown();
}

void BubbleChat::_scrollDown()
{
    // Waits for the next pass of the event loop, so that the scroll bar's maximum already covers
    // the new lines. With the card as context, the call is dropped if the card is destroyed first.
    QTimer::singleShot(0, this, [this] {
        QScrollBar *bar = _scroll->verticalScrollBar();
        auto *anim = new QPropertyAnimation(bar, "value", this);
        anim->setDuration(200);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        anim->setStartValue(bar->value());
        anim->setEndValue(bar->maximum());
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void BubbleChat::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the card from its field or its buttons, as the close
    // mark does; what was typed stays for the next opening.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (onClose)
            onClose();
        // The event stays accepted, so Escape does not travel on to the parent widget, even when
        // onClose is unset.
        return;
    }
    QWidget::keyPressEvent(event);
}

void BubbleChat::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyHeaderDrag();
    // Focus and the scroll to the newest turn happen on the first show only; a card hidden and
    // shown again keeps its scroll position.
    if (_firstShow) {
        _firstShow = false;
        _input->setFocus();
        _scrollDown();
    }
}

void BubbleChat::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeData theme = AppTheme::current(_provider.isDarkMode());
    // The half pixel inset centres the 1 pixel outline on whole pixels, so it is neither blurred
    // nor cut at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(AppTheme::accentBlue, 1));
    painter.setBrush(theme.dark ? theme.card : theme.surface);
    painter.drawRoundedRect(r, kRadius, kRadius);
}
