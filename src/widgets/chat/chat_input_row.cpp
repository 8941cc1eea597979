/*
 * Runs the chat's input line: a one-line field, a strip of attachment chips above it, a plus menu,
 * and a round button that either sends or toggles voice mode. Pasted, picked and dropped files go
 * into the chat controller's pending list, and refresh() copies that list into the chips, so the
 * controller holds the truth and the row only mirrors it. Typing drives the slash command list,
 * which floats on the window and gets first say on some keys. Text and files are kept per chat
 * tab, and refresh() swaps them before it reads anything else.
 */
#include "widgets/chat/chat_input_row.h"

#include "providers/voice/voice_mode_controller.h"

#include "models/saved_file.h"

#include "providers/browser/browser_agent_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "providers/zarvo_provider.h"
#include "services/ai/gemini_service.h"
#include "services/capture/desktop_clipboard_service.h"
#include "services/chat/chat_texts.h"
#include "theme/app_theme.h"
#include "theme/workspace_colors.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/chat/chat_glyphs.h"
#include "widgets/chat/pasted_image.h"
#include "widgets/chat/plus_menu_button.h"
#include "widgets/common/filled_box.h"
#include "widgets/common/plain_tooltip.h"
#include "widgets/common/style_sheet.h"
#include "widgets/common/tap_box.h"
#include "widgets/common/transient_notice.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <exception>
#include <stdexcept>

namespace {
const char kTag[] = "ChatBar";
constexpr int kChipHeight = 26;
constexpr int kPasteErrorNoticeMs = 3000;
// Longest file name, in pixels, that a chip shows in full; sizeHint() caps the name here and
// paintEvent() elides the rest.
constexpr int kChipNameWidth = 100;
const QColor kVoiceBlue(0x4F, 0x7D, 0xF3);
const QColor kGrey(0x9C, 0xA3, 0xAF);

QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

// Integer division drops the remainder, so 20971520 bytes give 20 and 1.5 MB gives 1. It suits a
// limit that is a whole number of megabytes.
QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

// These extensions only build the file dialog's filter. Dropped files are not checked against
// them, so a type left out here can still arrive by a drop.
const QStringList &pickExtensions()
{
    static const QStringList kExtensions{
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"),
        QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("xlsx"), QStringLiteral("pptx"),
    };
    return kExtensions;
}

// The chat field in its rounded box, the text 10 px from the sides. The
// style fills a frameless field's whole rectangle with Base, which is kept
// see-through: the box is drawn here, under the text.
class BoxedInputField : public ChatInputField
{
public:
    explicit BoxedInputField(QWidget *parent)
        : ChatInputField(parent)
    {
        setFrame(false);
        // The added 1 on each side is the border's own pixel, so the 10 px are counted from inside
        // the drawn line.
        setTextMargins(10 + 1, 1, 10 + 1, 1);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
    }

    void setLook(const QColor &fill, const QColor &border)
    {
        if (_look.set(fill, border))
            update();
    }
    // The box lies within the text margins: none of the room a style keeps
    // around a field for its frame.
    QSize sizeHint() const override { return ChatInputField::sizeHint() - frameRoom(); }
    QSize minimumSizeHint() const override { return ChatInputField::minimumSizeHint() - frameRoom(); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // This painter lives in its own block so that it has ended before the base class
            // paints: QLineEdit opens a painter on the same widget, and two may not be active at
            // once. The order also puts the box beneath the text.
            QPainter p(this);
            FilledBox::paint(p, rect(), _look.fill, _look.border, 10);
        }
        ChatInputField::paintEvent(event);
    }

private:
    // Asks the style how large a line edit with empty contents would be. The answer is just the
    // padding the style adds, which both size hints then subtract.
    QSize frameRoom() const
    {
        QStyleOptionFrame option;
        initStyleOption(&option);
        return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(0, 0), this);
    }

    BoxLook _look;
};

// The slash commands in a rounded box, 2 px inside its border. The lines
// are drawn over the box: the viewport fills nothing.
class SlashList : public QListWidget
{
public:
    explicit SlashList(QWidget *parent)
        : QListWidget(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setViewportMargins(2 + 1, 2 + 1, 2 + 1, 2 + 1);
        viewport()->setAutoFillBackground(false);
    }

    void setLook(const QColor &fill, const QColor &border)
    {
        if (_look.set(fill, border))
            update();
    }

protected:
    bool event(QEvent *event) override
    {
        // The list's own paint event is its frame's (the lines are the
        // viewport's): the box goes there.
        if (event->type() == QEvent::Paint) {
            // The painter goes out of scope at the end of this branch, before the base class
            // handles the same paint event.
            QPainter p(this);
            FilledBox::paint(p, rect(), _look.fill, _look.border, 8);
        }
        return QListWidget::event(event);
    }

private:
    BoxLook _look;
};

// The short names the hand-over line uses (shorter than the board's).
QString priorityLabel(TaskPriority priority, const S &s)
{
    // There is no default branch, so a compiler that checks enum switches can point out a priority
    // added later without a label.
    switch (priority) {
    case TaskPriority::urgent: return s.tx("ChatInputRow", "urgent");
    case TaskPriority::deadline: return s.tx("ChatInputRow", "due soon");
    case TaskPriority::today: return s.tx("ChatInputRow", "today");
    case TaskPriority::scheduled: return s.tx("ChatInputRow", "scheduled");
    case TaskPriority::someday: return s.tx("ChatInputRow", "someday");
    case TaskPriority::unclear: return s.tx("ChatInputRow", "needs review");
    }
    return {};
}
} // namespace

// ---------------------------------------------------------------- field

ChatInputField::ChatInputField(QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("chatInputField"));
    // Drops belong to the whole panel, which turns files into attachments.
    setAcceptDrops(false);
}

// Offers key events to the filter before Qt's own handling. It has to happen here and not in
// keyPressEvent(), because QWidget::event() turns Tab into a focus change before keyPressEvent()
// would see it.
bool ChatInputField::event(QEvent *event)
{
    const QEvent::Type type = event->type();
    // Both event types are carried by QKeyEvent, which is what makes the cast valid; the type test
    // must stay in front of it.
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && _keyFilter
        && _keyFilter(static_cast<const QKeyEvent &>(*event))) {
        // An override accepted here keeps window shortcuts (Escape closing
        // a panel) from taking the key; the press that follows is ours.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void ChatInputField::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is masked out because the modifiers are compared for equality below. That
    // equality also means Ctrl+Shift+V is not taken here and goes on to QLineEdit.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_V && (mods == Qt::ControlModifier || mods == Qt::MetaModifier)) {
        event->accept();
        // The field does not paste by itself on this key. The row answers the signal, since the
        // clipboard may hold an image that has to become an attachment.
        Q_EMIT pasteKeyPressed();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- chip

AttachmentChip::AttachmentChip(const ChatAttachment &attachment, bool dark, QWidget *parent)
    : QWidget(parent)
    , _attachment(attachment)
    , _dark(dark)
{
    setObjectName(QStringLiteral("attachmentChip"));
    // The size is fixed once from the file name. That is enough because a chip shows one
    // attachment for its whole life and is replaced when the list changes.
    setFixedSize(sizeHint());
    setToolTip(plainToolTip(attachment.fileName));
}

QSize AttachmentChip::sizeHint() const
{
    const QFontMetrics fm(AppTheme::font(12, QFont::Medium));
    const int name = std::min(kChipNameWidth, fm.horizontalAdvance(_attachment.fileName) + 1);
    // From left to right: margin 8, icon 14, gap 6, the name, gap 6, close mark 14, margin 6. That
    // is 54 px plus the name, so at most 154 px. paintEvent() repeats these numbers, and both must
    // change together.
    return {8 + 14 + 6 + name + 6 + 14 + 6, kChipHeight};
}

// An 18 px square that starts 22 px from the right edge; in a chip 26 px high its top is at 4. The
// cross is drawn 3 px inside it, and clicks count up to 3 px outside it, so the target is 24 px
// wide and the cross 12.
QRect AttachmentChip::closeRect() const { return QRect(width() - 22, (height() - 18) / 2, 18, 18); }

void AttachmentChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue = _dark ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3);
    p.setPen(QPen(alpha(blue, 0.25), 1));
    p.setBrush(alpha(blue, _dark ? 0.14 : 0.08));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const ChatGlyph::Kind icon = _attachment.isImage() ? ChatGlyph::Kind::picture
        : _attachment.isPdf()                          ? ChatGlyph::Kind::pdfPage
                                                       : ChatGlyph::Kind::document;
    ChatGlyph::paint(p, QRectF(8, (height() - 14) / 2.0, 14, 14), icon, blue);
    const QFont font = AppTheme::font(12, QFont::Medium);
    p.setFont(font);
    p.setPen(_dark ? QColor(0xE4, 0xE4, 0xE4) : QColor(0x11, 0x18, 0x27));
    // The name starts at 28 (8 + 14 + 6) and leaves 26 on the right (6 + 14 + 6), which gives back
    // exactly the name width sizeHint() reserved.
    const QRectF name(28, 0, width() - 28 - 26, height());
    p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font).elidedText(_attachment.fileName, Qt::ElideRight, int(name.width())));
    ChatGlyph::paint(p, QRectF(closeRect()).adjusted(3, 3, -3, -3), ChatGlyph::Kind::close, kGrey);
}

void AttachmentChip::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release inside the enlarged square, so a press that is dragged off the cross before
    // letting go removes nothing.
    if (event->button() == Qt::LeftButton && closeRect().adjusted(-3, -3, 3, 3).contains(event->position().toPoint()))
        Q_EMIT removeRequested();
}

// ---------------------------------------------------------------- row

ChatInputRow::ChatInputRow(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("chatInputRowBody"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    PlusMenuButton::Actions actions;
    actions.attachFile = [this] { _pickFile(); };
    // The task that comes back is dropped on purpose: the coroutine starts at once and runs to its
    // end without an owner.
    actions.pasteImage = [this] { _handlePasteKey(); };
    actions.runComputerUse = [this] { _runComputerUseFromInput(); };
    actions.startVoice = [this] { _startVoice(); };
    _plus = new PlusMenuButton(provider, std::move(actions), this);
    row->addWidget(_plus, 0, Qt::AlignBottom);

    _column = new QWidget(this);
    auto *column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _strip = new QScrollArea(_column);
    _strip->setObjectName(QStringLiteral("attachmentStrip"));
    _strip->setFrameShape(QFrame::NoFrame);
    _strip->setWidgetResizable(true);
    _strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _strip->setFixedHeight(kChipHeight + 2);
    _strip->viewport()->setAutoFillBackground(false);
    // Made without a parent because the scroll area takes ownership in setWidget().
    _chipBox = new QWidget;
    _chipRow = new QHBoxLayout(_chipBox);
    _chipRow->setContentsMargins(0, 0, 0, 0);
    _chipRow->setSpacing(6);
    // The stretch stays last and pushes the chips to the left. rebuildChips() inserts each chip by
    // index, in front of it.
    _chipRow->addStretch(1);
    _strip->setWidget(_chipBox);
    // The scroll area turns the fill of its widget on: the row shows through.
    _chipBox->setAutoFillBackground(false);
    _strip->setVisible(false);
    column->addWidget(_strip);
    _field = new BoxedInputField(_column);
    _field->setMinimumHeight(34);
    column->addWidget(_field);
    row->addWidget(_column, 1);

    _right = new TapBox(this);
    _right->setObjectName(QStringLiteral("chatSendButton"));
    _right->setFixedSize(32, 32);
    // The painter reads the state when it runs, not when it is set, so any change that affects the
    // look must be followed by an update() of the button.
    _right->setPainter([this](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(box.rect()).adjusted(1, 1, -1, -1);
        if (showsSendButton()) {
            p.setPen(Qt::NoPen);
            p.setBrush(_dark ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3));
            p.drawEllipse(r);
            ChatGlyph::paint(p, r.adjusted(7, 7, -7, -7), ChatGlyph::Kind::arrowUp, Qt::white);
            return;
        }
        // Neutral with a grey outline microphone; filled blue while voice mode is on.
        const QColor neutral = _dark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xF3, 0xF4, 0xF6);
        // Blends each channel from the neutral colour to blue by _filled, which the animation
        // moves between 0 and 1. In the light theme red goes from 243 to 79, so halfway it is 161.
        const QColor fill = QColor::fromRgbF(neutral.redF() + (kVoiceBlue.redF() - neutral.redF()) * _filled,
                                             neutral.greenF() + (kVoiceBlue.greenF() - neutral.greenF()) * _filled,
                                             neutral.blueF() + (kVoiceBlue.blueF() - neutral.blueF()) * _filled);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(r);
        ChatGlyph::paint(p, r.adjusted(7, 7, -7, -7), ChatGlyph::Kind::mic, _filled > 0.5 ? Qt::white : kGrey);
    });
    // Asks the same question as the painter, so a tap does what the visible glyph promises. Keep
    // both on showsSendButton().
    _right->setOnTap([this] {
        if (showsSendButton())
            _send();
        else
            _startVoice();
    });
    row->addWidget(_right, 0, Qt::AlignBottom);

    _lookAnim = new QVariantAnimation(this);
    _lookAnim->setDuration(ChatInputTimings::kButtonLookMs);
    connect(_lookAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _filled = v.toReal();
        _right->update();
    });

    _field->setKeyFilter([this](const QKeyEvent &event) { return slashListKey(event); });
    // Return arrives here only when the slash list did not take the key; the filter above sees it
    // first.
    connect(_field, &QLineEdit::returnPressed, this, &ChatInputRow::_send);
    connect(_field, &ChatInputField::pasteKeyPressed, this, [this] { _handlePasteKey(); });
    // The text listener: the right button follows whether the text is blank.
    connect(_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        // textChanged also fires for setText(), so a restored draft, a pasted text or a prefill
        // updates the slash list just as typing does.
        updateSlashList(text);
        const bool has = !text.trimmed().isEmpty();
        if (has != _hasText) {
            _hasText = has;
            _right->update();
        }
    });
    refresh();
}

// The list is a child of the window, so the window may have deleted it already. The guarded
// pointer is null in that case and the delete does nothing.
ChatInputRow::~ChatInputRow()
{
    // The list lives on the window, over the panel: it goes with the row.
    delete _slashList;
}

// Shows, refills or hides the command list for the present text. It runs on each text change, so
// the list widget is made once, at the first match, and only its lines are replaced afterwards.
void ChatInputRow::updateSlashList(const QString &text)
{
    const QList<ChatTexts::SlashCommand> commands = ChatTexts::matchingSlashCommands(text);
    if (commands.isEmpty()) {
        if (_slashList)
            _slashList->hide();
        return;
    }
    // Looked up here and not in the constructor, because window() gives the top-level window only
    // once the row has been placed inside it.
    QWidget *host = window();
    if (!_slashList) {
        _slashList = new SlashList(host);
        _slashList->setObjectName(QStringLiteral("slashCommandList"));
        QFont listFont;
        listFont.setPixelSize(12); // the size alone: the rest follows the window's font
        _slashList->setFont(listFont);
        // Keyboard focus must stay in the field so that typing goes on filtering; the arrow keys
        // reach the list through the key filter instead.
        _slashList->setFocusPolicy(Qt::NoFocus);
        _slashList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _slashList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(_slashList, &QListWidget::itemClicked, this, &ChatInputRow::takeSlashCommand);
        // The field's place in the window changes only when it or one of
        // the widgets it lies in moves or is resized.
        for (QWidget *w = _field; w; w = w->parentWidget()) {
            // Watches the field and each widget around it up to the window, since a move of an
            // outer widget shifts the field in the window without sending the field itself a move
            // event.
            w->installEventFilter(this);
            if (w == host)
                break;
        }
    }
    const ThemeData theme = AppTheme::current(_dark);
    static_cast<SlashList *>(_slashList.data())->setLook(theme.surface, theme.divider);
    setTextColor(_slashList, theme.mainText);
    _slashList->clear();
    for (const ChatTexts::SlashCommand &c : commands) {
        auto *item = new QListWidgetItem(c.name + QStringLiteral("  ") + (korean() ? c.ko : c.en), _slashList);
        // The bare command name is stored beside the visible line, which also contains the
        // description. takeSlashCommand() puts only this stored name into the field.
        item->setData(Qt::UserRole, c.name);
    }
    // The first line is highlighted, so Enter right away takes the best fit.
    _slashList->setCurrentRow(0);
    // Comes after the lines are filled in, because the height and width are taken from the row
    // count and the longest line.
    placeSlashList();
    _slashList->show();
    _slashList->raise();
}

void ChatInputRow::placeSlashList()
{
    QWidget *host = _slashList ? _slashList->parentWidget() : nullptr;
    if (!host)
        return;
    // 22 px stands in when the list gives no usable row height. With three such rows the list is 3
    // * 22 + 8 = 74 px high, of which 6 px are its top and bottom margins.
    const int rowHeight = _slashList->sizeHintForRow(0) > 0 ? _slashList->sizeHintForRow(0) : 22;
    const QPoint at = _field->mapTo(host, QPoint(0, 0));
    const int height = rowHeight * _slashList->count() + 8;
    // As wide as its longest line (a command's options cut to "--ask:…"
    // read as nothing), within the window.
    const int widest = _slashList->sizeHintForColumn(0);
    // The widest of the field, 280 px and the longest line plus 18 px wins, but the list ends 8 px
    // before the window's right edge. With a field of 240 px and a longest line of 300 px it
    // becomes 318 px, if the window has that room.
    const int width = std::min(std::max({_field->width(), 280, widest + 2 * (2 + 1) + 12}), host->width() - at.x() - 8);
    // Sits above the field with a gap of 4 px: a field at y 500 and a height of 74 give 422. A
    // negative result is raised to 0 so the list starts inside the window.
    _slashList->setGeometry(at.x(), std::max(0, at.y() - height - 4), width, height);
}

bool ChatInputRow::eventFilter(QObject *watched, QEvent *event)
{
    // The list lies in the window, over the field: when the field or a
    // widget it lies in moves or changes size, the list follows once the
    // layouts have placed the field.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && _slashList && _slashList->isVisible())
        QTimer::singleShot(0, this, &ChatInputRow::placeSlashList);
    return QWidget::eventFilter(watched, event);
}

void ChatInputRow::takeSlashCommand(const QListWidgetItem *item)
{
    if (!item)
        return;
    // The name must be read before the field changes. setText() runs updateSlashList(), which may
    // clear the list and delete this very item, so nothing after this line may touch it.
    _field->setText(item->data(Qt::UserRole).toString() + QLatin1Char(' '));
    _field->setFocus();
    // Needed after setText(), which may just have shown the list again if the name with its blank
    // still matches a command.
    if (_slashList)
        _slashList->hide();
}

// Tells the field whether the open list takes a key, and acts on it if so. It is asked twice for
// one key stroke, first for the shortcut override and then for the press; only the press may
// change anything.
bool ChatInputRow::slashListKey(const QKeyEvent &event)
{
    if (!_slashList || !_slashList->isVisible() || _slashList->count() == 0)
        return false;
    // The keypad flag is not in this mask, so Enter on the keypad, which carries it, still picks a
    // command.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier))
        return false;
    const int key = event.key();
    const bool ours = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter
        || key == Qt::Key_Tab || key == Qt::Key_Escape;
    // Asked before the press whether a shortcut may have the key: only say so.
    if (!ours || event.type() != QEvent::KeyPress)
        return ours;
    const int count = _slashList->count();
    // currentRow() is -1 when no line is selected; the arithmetic below needs a valid row.
    const int current = std::max(0, _slashList->currentRow());
    switch (key) {
    // Adding count before the modulo keeps the value from going negative. With three lines, Up
    // from row 0 gives (0 + 3 - 1) % 3 = 2, and Down from row 2 gives 3 % 3 = 0.
    case Qt::Key_Up: _slashList->setCurrentRow((current + count - 1) % count); break;
    case Qt::Key_Down: _slashList->setCurrentRow((current + 1) % count); break;
    case Qt::Key_Escape: _slashList->hide(); break;
    default: takeSlashCommand(_slashList->item(current)); break;
    }
    return true;
}

QFileDialog *ChatInputRow::fileDialog() const { return _fileDialog; }

bool ChatInputRow::korean() const { return _provider.locale() == AppLocale::ko; }

// Decides between send and microphone for both painting and tapping. The files are read live from
// the controller, while _hasText is kept up to date by the text listener.
bool ChatInputRow::showsSendButton() const
{
    return _hasText || !_provider.chat().pendingAttachments().isEmpty();
}

QList<AttachmentChip *> ChatInputRow::chips() const
{
    return _chipBox->findChildren<AttachmentChip *>(QString(), Qt::FindDirectChildrenOnly);
}

// Swaps the field's text and pending files when the current chat tab has changed. Leaving tab A
// with "hello" for an unused tab B stores "hello" under A and empties the field; going back to A
// takes it out of the store again.
void ChatInputRow::followChatTab()
{
    ChatController &chat = _provider.chat();
    const QString tab = chat.currentChatTab()->id;
    // The first call only notes which tab is current, and leaves the field and the files as they
    // are.
    if (!_draftTab) {
        _draftTab = tab;
        return;
    }
    if (*_draftTab == tab)
        return;
    // Captured before anything below overwrites the field and the pending list. If only blanks and
    // no files are left, the stored draft is removed instead, so empty drafts do not pile up.
    Draft leaving{_field->text(), chat.pendingAttachments()};
    if (leaving.text.trimmed().isEmpty() && leaving.attachments.isEmpty())
        _drafts.remove(*_draftTab);
    else
        _drafts.insert(*_draftTab, std::move(leaving));
    // Drafts of tabs that are gone go with them.
    QSet<QString> live;
    for (const ChatTabPtr &t : chat.chatTabs())
        live.insert(t->id);
    for (auto it = _drafts.begin(); it != _drafts.end();)
        it = live.contains(it.key()) ? std::next(it) : _drafts.erase(it);

    // Set before the attachments and text change, so that a refresh() reached from one of those
    // changes finds the tab already followed and returns early instead of storing a half-swapped
    // draft.
    _draftTab = tab;
    // take() also removes the entry, and gives an empty draft for a tab that has none, which
    // clears the field and the files below.
    const Draft coming = _drafts.take(tab);
    // Removes from the back, so the indexes still to be removed do not shift.
    for (qsizetype i = chat.pendingAttachments().size(); i > 0; --i)
        chat.removePendingAttachment(int(i - 1));
    for (const ChatAttachment &a : coming.attachments)
        chat.addPendingAttachment(a);
    _field->setText(coming.text);
    _field->setCursorPosition(int(coming.text.size()));
}

void ChatInputRow::refresh()
{
    // Must come first: it may replace the pending files, which are read on the next line.
    followChatTab();
    const QList<ChatAttachment> pending = _provider.chat().pendingAttachments();
    const bool dark = _provider.isDarkMode();
    // _themed is false until the first pass, which forces the initial styling even if the theme
    // equals the default value of _dark.
    const bool themeChanged = !_themed || dark != _dark;
    _dark = dark;
    _themed = true;
    // Compares the count, then path and name at each position, so an unchanged list keeps its
    // chips and a notification about something else does not rebuild them.
    bool changed = pending.size() != _shownAttachments.size();
    for (int i = 0; !changed && i < pending.size(); ++i)
        changed = pending.at(i).filePath != _shownAttachments.at(i).filePath
            || pending.at(i).fileName != _shownAttachments.at(i).fileName;
    if (changed || themeChanged) {
        // The copy is renewed first because rebuildChips() works from it and not from the
        // controller.
        _shownAttachments = pending;
        rebuildChips();
    }
    // The field's border follows the active workspace's accent as well.
    const WorkspaceController &ws = _provider.workspaces();
    const std::optional<MemoPage> page = ws.activeWorkspace();
    const QColor accent = WorkspaceColors::accentFor(page ? &*page : nullptr, ws.activeWorkspaceIndex());
    if (themeChanged || accent != _accent) {
        _accent = accent;
        applyLook();
    }
    const S s = _provider.s();
    _field->setPlaceholderText(pending.isEmpty()
                                   ? s.tx("ChatInputRow", "Ask AI... (paste image Ctrl+V)")
                                   : s.tx("ChatInputRow", "Ask about the file or paste image (Ctrl+V)..."));
    // The microphone fills while voice mode is on.
    const qreal target = _provider.voiceMode().voiceModeActive() ? 1 : 0;
    // qFuzzyCompare() compares relative to the values and is of no use near 0, so 1 is added to
    // both sides: target 0 and fill 0 are compared as 1 and 1.
    if (!qFuzzyCompare(1 + target, 1 + _filled) && _lookAnim->state() != QAbstractAnimation::Running) {
        _lookAnim->setStartValue(_filled);
        _lookAnim->setEndValue(target);
        _lookAnim->start();
    }
    // The button changes with the text and the attachments, each of which
    // repaints it on its own way in; a notification repaints it only when
    // its look differs from the last one it had here.
    const std::pair look{showsSendButton(), _dark};
    if (look != _rightLook) {
        _rightLook = look;
        _right->update();
    }
}

void ChatInputRow::applyLook()
{
    const ThemeData theme = AppTheme::current(_dark);
    QColor border = _accent;
    border.setAlpha(140); // 55 %
    static_cast<BoxedInputField *>(_field)
        ->setLook(_dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xFF, 0xFF, 0xFF), border);
    setTextColor(_field, theme.mainText);
    // Read back only after setTextColor(), so that adding the placeholder colour keeps the palette
    // as that call left it.
    QPalette palette = _field->palette();
    QColor placeholder = theme.mainText;
    placeholder.setAlpha(128); // the text's colour at half strength
    palette.setColor(QPalette::PlaceholderText, placeholder);
    _field->setPalette(palette);
    _field->setFont(AppTheme::font(13));
}

void ChatInputRow::rebuildChips()
{
    for (AttachmentChip *chip : chips())
        delete chip;
    for (int i = 0; i < _shownAttachments.size(); ++i) {
        auto *chip = new AttachmentChip(_shownAttachments.at(i), _dark, _chipBox);
        // The index is fixed when the chip is made and is right only while the shown list matches
        // the pending one. refresh() keeps it so by rebuilding all the chips when the list
        // differs.
        connect(chip, &AttachmentChip::removeRequested, this,
                [this, i] { _provider.chat().removePendingAttachment(i); });
        _chipRow->insertWidget(i, chip);
    }
    _strip->setVisible(!_shownAttachments.isEmpty());
    // Files alone are enough to turn the microphone into the send arrow, so the button is
    // repainted with the chips.
    _right->update();
}

void ChatInputRow::showNotice(const QString &text, int durationMs)
{
    QWidget *host = window();
    TransientNotice::show(host, text, false, _dark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0x37, 0x41, 0x51), durationMs);
}

// A file of exactly the limit is accepted. A refused name is collected and not reported at once,
// so that several large files end up in one notice.
bool ChatInputRow::acceptSize(const QString &name, qint64 size, QStringList *refused) const
{
    if (size <= GeminiService::kMaxAttachmentBytes)
        return true;
    refused->append(name);
    return false;
}

void ChatInputRow::noticeRefused(const QStringList &refused)
{
    if (refused.isEmpty())
        return;
    const QString limit = megabytes(GeminiService::kMaxAttachmentBytes);
    const QString names = refused.join(QStringLiteral(", "));
    // The two-argument form of arg() fills both places in one pass, so a percent sign followed by
    // a digit in a file name is left as it is.
    showNotice(_provider.s().tx("ChatInputRow", "File too large (max %1 MB): %2").arg(limit, names),
               ChatInputTimings::kTooLargeNoticeMs);
}

// ---------------------------------------------------------------- operations

void ChatInputRow::_send()
{
    // Copied before the field is cleared. Only the text is passed on below; the files are already
    // in the controller's pending list.
    const QString text = _field->text().trimmed();
    if (text.isEmpty() && _provider.chat().pendingAttachments().isEmpty())
        return;
    // Clearing fires textChanged, which also updates the slash list and the right button.
    _field->clear();
    // With files only, the request to the model reads in the user's language.
    _provider.chat().sendChatMessage(text.isEmpty() ? _provider.s().tx("ChatInputRow", "Please analyze the attached file")
                                                    : text);
    Q_EMIT expandRequested();
    Q_EMIT scrollToBottomRequested(ChatInputTimings::kSendScrollMs);
}

void ChatInputRow::_startVoice()
{
    VoiceModeController &voice = _provider.voiceMode();
    if (voice.voiceModeActive()) {
        voice.stopVoiceMode();
        return;
    }
    voice.startVoiceMode();
    Q_EMIT expandRequested();
}

// Pastes text at the cursor if the clipboard has any, and otherwise turns an image into a pending
// attachment. It can suspend while the bitmap is fetched, and the row may be hidden or destroyed
// by the time it goes on.
QCoro::Task<> ChatInputRow::_handlePasteKey()
{
    // Lives in the coroutine's frame and not in the row, so it can still be asked after the wait
    // whether the row exists.
    QPointer<ChatInputRow> self(this);
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty()) {
        _insertTextAtCursor(text);
        co_return;
    }
    try {
        ChatAttachment attachment;
        // An image that came encoded keeps its own bytes and format; only a
        // bare bitmap is written out as BMP.
        const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
        if (std::optional<PastedImage> encoded = clip ? savePastedImage(*clip, _clipboardFolder, Clock::nowMs())
                                                      : std::nullopt) {
            attachment.filePath = encoded->path;
            attachment.fileName = encoded->fileName;
            attachment.mimeType = encoded->mimeType;
        } else {
            DesktopClipboardService service(_clipboardFolder);
            const std::optional<QString> path = co_await service.grabNow();
            // self is tested before isVisible(), which is a call on this row and must not be made
            // once the row is gone.
            if (!path || !self || !isVisible())
                co_return;
            attachment.filePath = *path;
            attachment.fileName = QStringLiteral("clipboard_image.bmp");
            attachment.mimeType = QStringLiteral("image/bmp");
        }
        if (!self || !isVisible())
            co_return;
        const QFileInfo info(attachment.filePath);
        // Ends in the handler below, so a vanished file gets the same log line and notice as a
        // failed grab.
        if (!info.exists())
            throw std::runtime_error("the saved image is gone");
        QStringList refused;
        if (!acceptSize(attachment.fileName, info.size(), &refused)) {
            // This file was saved by the paste itself, so it is deleted when refused. Picked and
            // dropped files are the user's own and are merely skipped.
            QFile::remove(attachment.filePath);
            noticeRefused(refused);
            co_return;
        }
        attachment.fileSize = info.size();
        _provider.chat().addPendingAttachment(attachment);
        refresh();
    } catch (const std::exception &e) {
        // Logging comes before the check of self because it uses no member; the notice does and
        // needs the row alive.
        zlog(kTag, QStringLiteral("Paste image error: ") + QString::fromLocal8Bit(e.what()));
        if (self)
            showNotice(_provider.s().tx("ChatInputRow", "Couldn't paste the image. Copy it again and retry."),
                       kPasteErrorNoticeMs);
    }
}

// Rebuilds the whole text around the insertion. With "world" selected in "hello world" (start 6,
// length 5), inserting "Qt" gives "hello Qt" with the cursor at 6 + 2 = 8.
void ChatInputRow::_insertTextAtCursor(const QString &text)
{
    const QString old = _field->text();
    QString next;
    int cursor = 0;
    if (_field->hasSelectedText()) {
        const int start = _field->selectionStart();
        const int length = _field->selectedText().size();
        next = old.left(start) + text + old.mid(start + length);
        cursor = start + int(text.size());
    } else {
        const int at = _field->cursorPosition();
        next = old.left(at) + text + old.mid(at);
        cursor = at + int(text.size());
    }
    _field->setText(next);
    // setText() leaves the cursor at the end, so it is put back behind the inserted part
    // afterwards.
    _field->setCursorPosition(cursor);
    Q_EMIT expandRequested();
}

void ChatInputRow::_runComputerUseFromInput()
{
    const QString text = _field->text().trimmed();
    if (text.isEmpty()) {
        showNotice(_provider.s().tx("ChatInputRow", "Type what you want the computer to do first."),
                   ChatInputTimings::kComputerUseNoticeMs);
        return;
    }
    _field->clear();
    Q_EMIT expandRequested();
    // Not awaited: the run reports into the chat by itself.
    _provider.browser().startComputerUseFromChat(text);
    Q_EMIT scrollToBottomRequested(ChatInputTimings::kSendScrollMs);
}

void ChatInputRow::_pickFile()
{
    // One dialog at a time: a second request does nothing while one is open.
    if (_fileDialog)
        return;
    QStringList patterns;
    for (const QString &ext : pickExtensions())
        patterns << QStringLiteral("*.") + ext;
    // The patterns are joined by blanks inside the parentheses, as in "(*.jpg *.jpeg)", which is
    // the form QFileDialog reads as one filter.
    _fileDialog = new QFileDialog(window(), QString(), QString(),
                                  _provider.s().tx("ChatInputRow", "Files (%1)").arg(patterns.join(QLatin1Char(' '))));
    _fileDialog->setObjectName(QStringLiteral("chatFileDialog"));
    _fileDialog->setFileMode(QFileDialog::ExistingFiles);
    _fileDialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ChatInputRow> self(this);
    connect(_fileDialog, &QFileDialog::filesSelected, this, [this, self](const QStringList &files) {
        if (!self || !isVisible())
            return;
        QStringList refused;
        for (const QString &path : files) {
            const QFileInfo info(path);
            const QString name = info.fileName();
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            // A file that is too large is skipped and the loop goes on, so the others of the same
            // selection are still added.
            if (!acceptSize(name, info.size(), &refused))
                continue;
            ChatAttachment attachment;
            attachment.filePath = path;
            attachment.fileName = name;
            attachment.mimeType = _guessMime(dot >= 0 ? name.mid(dot + 1) : name);
            attachment.fileSize = info.size();
            _provider.chat().addPendingAttachment(attachment);
        }
        noticeRefused(refused);
        refresh();
    });
    // Returns at once, without waiting for the user; the chosen files come later through
    // filesSelected.
    _fileDialog->open();
}

// Takes the extension without its dot and makes a file name of it, because the table is asked by
// name: "pdf" is looked up as "attachment.pdf".
QString ChatInputRow::_guessMime(const QString &extension)
{
    // The same table the saved-file store uses, so a file keeps one type.
    return SavedFile::mimeTypeFor(QStringLiteral("attachment.") + extension);
}

void ChatInputRow::_handleFileDrop(const QStringList &paths)
{
    QStringList refused;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Folders and paths that no longer exist are passed over without a notice.
        if (!info.isFile())
            continue;
        // The platform's own separator ends the folder part of a path.
        const QString name = info.fileName();
        // The last dot counts, so "a.tar.gz" gives "gz"; a name without a dot gives an empty
        // extension.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot >= 0 ? name.mid(dot + 1) : QString();
        if (!acceptSize(name, info.size(), &refused))
            continue;
        ChatAttachment attachment;
        attachment.filePath = path;
        attachment.fileName = name;
        attachment.mimeType = _guessMime(extension);
        attachment.fileSize = info.size();
        _provider.chat().addPendingAttachment(attachment);
    }
    noticeRefused(refused);
    refresh();
    Q_EMIT expandRequested();
}

// Builds the request from the parts that exist. A task "Write report" due on 3 May with priority
// today becomes, in English, "Help me with this task: Write report · due 5/3 · priority today".
QString ChatInputRow::taskDropPrompt(const TaskItem &task, const S &s)
{
    QStringList parts;
    parts << task.cleanDisplayText().trimmed();
    if (task.deadline) {
        const QDate d = task.deadline->date();
        parts << s.tx("ChatInputRow", "due %1/%2").arg(d.month()).arg(d.day());
    }
    parts << s.tx("ChatInputRow", "priority %1").arg(priorityLabel(task.priority, s));
    // Drops a title that was blank after trimming, so the list does not begin with a stray
    // separator.
    parts.removeAll(QString());
    return s.tx("ChatInputRow", "Help me with this task: %1").arg(parts.join(QStringLiteral(" · ")));
}

QString ChatInputRow::_taskDropPrompt(const TaskItem &task) const { return taskDropPrompt(task, _provider.s()); }

void ChatInputRow::_handleTaskDrop(const TaskItem &task)
{
    const QString prompt = _taskDropPrompt(task);
    // Text already typed is kept and the prompt is added after it, so dropping a second task adds
    // to the first.
    const QString current = _field->text().trimmed();
    // The field is one line: the prompt follows the kept text after a break
    // that the field shows as a blank.
    _field->setText(current.isEmpty() ? prompt : current + QLatin1Char('\n') + prompt);
    _field->setCursorPosition(int(_field->text().size()));
    Q_EMIT expandRequested();
    showNotice(_provider.s().tx("ChatInputRow", "Task added to the chat input"),
               ChatInputTimings::kTaskNoticeMs);
}

void ChatInputRow::_applyPrefillIfNeeded()
{
    const std::optional<QString> prefill = _provider.chat().chatPrefill();
    if (!prefill || prefill->isEmpty())
        return;
    // Taken out of the controller before the delayed part runs, so another call in between does
    // not queue the same text again.
    _provider.chat().consumeChatPrefill();
    const QString text = *prefill;
    // Waits for the event loop to come round before touching the field. Passing this as the
    // context drops the call if the row is destroyed first.
    QTimer::singleShot(0, this, [this, text] {
        if (!isVisible())
            return;
        _field->setText(text);
        _field->setCursorPosition(int(text.size()));
        // A hint card or another view handed the text over for the user to go on typing.
        _field->setFocus(Qt::OtherFocusReason);
        Q_EMIT expandRequested();
    });
}
