/*
 * Shows a chat as a scrolling list in which text can be picked, links followed, code copied and
 * step blocks folded. The model supplies the rows, the delegate their cached layouts, and the list
 * maps pointer and keys onto those layouts in row coordinates. Mouse handlers first settle the row
 * under the pointer, then ask hitAt or textPartAt what lies there, and a release acts if it meets
 * the target of the press. The picked text is held by row key and revision, so it lapses when its
 * row's content changes. Height changes are gathered and applied with the next doItemsLayout,
 * which also puts the scroll position right.
 */
#include "widgets/chat/chat_message_list.h"

#include "l10n/strings.h"
#include "utils/url_utils.h"
#include "widgets/chat/chat_indicators.h"
#include "widgets/chat/chat_item_model.h"
#include "widgets/chat/chat_row_delegate.h"
#include "widgets/common/filled_box.h"
#include "widgets/common/style_sheet.h"
#include "widgets/common/transient_notice.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVariantAnimation>

namespace {
// Shared by both notices, the one for a code block and the one for a whole message.
constexpr int kCopiedNoticeMs = 1000;

// The copy button over a code block: a rounded fill inside a 1 px border,
// the text 8 px from the sides and 1 px from the top and bottom, in the
// palette's button text colour.
class CodeCopyButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

    // placeCodeCopy calls this on pointer moves, so a repaint is asked for just when set() returns
    // true.
    void setLook(const QColor &fill, const QColor &border)
    {
        if (_look.set(fill, border))
            update();
    }
    QSize sizeHint() const override
    {
        // Padding and border on both sides: 2 * (8 + 1) = 18 px is added to the width and 2 * (1 +
        // 1) = 4 px to the height. A text of 24 x 13 px gives a button of 42 x 17 px.
        return fontMetrics().size(Qt::TextShowMnemonic, text()) + QSize(2 * (kPadX + 1), 2 * (kPadY + 1));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        FilledBox::paint(p, rect(), _look.fill, _look.border, kRadius);
        // The insets are the ones sizeHint adds, so at its hinted size the button leaves exactly
        // the text's own size here. Change both together.
        style()->drawItemText(&p, rect().adjusted(kPadX + 1, kPadY + 1, -kPadX - 1, -kPadY - 1),
                              Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), text(),
                              QPalette::ButtonText);
    }

private:
    static constexpr int kPadX = 8;
    static constexpr int kPadY = 1;
    static constexpr int kRadius = 6;
    BoxLook _look;
};
} // namespace

ChatMessageList::ChatMessageList(QWidget *parent)
    : QListView(parent)
    , _model(new ChatItemModel(this))
    , _frames(new QTimer(this))
{
    setObjectName(QStringLiteral("chatMessageList"));
    setModel(_model);
    // The delegate is given the list and the model by reference, and the handlers connected below
    // use it, so it is made before them.
    _delegate = new ChatRowDelegate(*this, *_model);
    setItemDelegate(_delegate);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setResizeMode(QListView::Adjust);
    // Rows differ in height; with uniform sizes the view would take one row's size for all of
    // them.
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    // Focus comes neither by Tab nor by a plain click. mousePressEvent takes it explicitly once a
    // press lands on text, so that the copy and caret keys arrive here.
    setFocusPolicy(Qt::NoFocus);
    // Moves without a held button must reach mouseMoveEvent too: the pointer shape and the code
    // copy button depend on them.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    _clock.start();
    // Just the interval is set here; updateFrames decides when the timer runs.
    _frames->setInterval(ChatIndicators::kFrameMs);
    connect(_frames, &QTimer::timeout, this, &ChatMessageList::onFrame);
    // A row whose content changed is laid out anew; the others keep theirs.
    // Only a change of its height moves the rows after it: a typed answer
    // that does not start a new line repaints its own row and nothing else.
    connect(_model, &ChatItemModel::rowsChanged, this, [this](int from, int to) {
        for (int r = from; r <= to; ++r) {
            const QModelIndex index = _model->index(r);
            // When the height stands, the row is repainted from changedFrom down. A row drawn at y
            // 100 with changedFrom 40 is repainted from y 140.
            if (_delegate->heightChanged(r))
                Q_EMIT _delegate->sizeHintChanged(index);
            else
                viewport()->update(visualRect(index).adjusted(0, int(rowLayout(r).changedFrom), 0, 0));
        }
        // A change can make a row animated or still without adding or removing one, so the timer
        // is checked here as well.
        updateFrames();
    });
    connect(_model, &QAbstractItemModel::rowsInserted, this, &ChatMessageList::updateFrames);
    // A screenshot row scrolled into view starts the clock of its dot.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // While the timer runs, onFrame notices by itself that no animated row is left in view, so
        // a scroll has to look only when it stands still.
        if (!_frames->isActive())
            updateFrames();
    });
    connect(_model, &QAbstractItemModel::rowsRemoved, this, &ChatMessageList::updateFrames);
    // A child of the viewport, so it is placed in the same coordinates as the pointer and the row
    // rectangles.
    _codeCopy = new CodeCopyButton(viewport());
    _codeCopy->setObjectName(QStringLiteral("codeCopyButton"));
    QFont copyFont;
    copyFont.setPixelSize(11); // the size alone: the rest follows the list's font
    _codeCopy->setFont(copyFont);
    _codeCopy->setCursor(Qt::PointingHandCursor);
    _codeCopy->setFocusPolicy(Qt::NoFocus);
    _codeCopy->hide();
    connect(_codeCopy, &QPushButton::clicked, this, [this] {
        // hideCodeCopy empties this text, so a click without a block behind the button leaves the
        // clipboard as it was.
        if (_codeUnderButton.isEmpty())
            return;
        QApplication::clipboard()->setText(_codeUnderButton);
        TransientNotice::show(window(), S::of(_korean).tx("ChatMessageList", "Code copied"),
                              false, QColor(0x11, 0x18, 0x27), kCopiedNoticeMs);
    });
    // The button belongs to the block under the pointer: when a scroll or a
    // change of the rows (a theme, a new answer) moves the blocks, it
    // follows the block now under the pointer, after the layout.
    auto replace = [this] {
        if (!_codeCopy->isVisible())
            return;
        // Visibility is tested again when the timer fires, because the button may have been hidden
        // in between, for instance by a change of language.
        QTimer::singleShot(0, this, [this] {
            if (_codeCopy->isVisible())
                placeCodeCopy(_hoverAt);
        });
    };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, replace);
    connect(_model, &QAbstractItemModel::modelReset, this, replace);
    connect(_model, &ChatItemModel::rowsChanged, this, replace);
    connect(_model, &QAbstractItemModel::modelReset, this, [this] {
        // The cached layouts belong to the rows before the reset. The button's handler is
        // connected to this signal earlier, but it puts its work off to the event loop, so it
        // reads layouts made after this clear.
        _delegate->clear();
        updateFrames();
    });
}

ChatMessageList::~ChatMessageList() = default;

// The list keeps no copy of the tab. What it does about a change hangs on the model signals
// connected in the constructor.
void ChatMessageList::setTab(const ChatTabPtr &tab, bool live) { _model->update(tab, live); }

void ChatMessageList::setKorean(bool korean)
{
    if (korean == _korean)
        return;
    _korean = korean;
    // Step headers are laid out with their words: a new language lays them out anew.
    hideCodeCopy();
    _delegate->clear();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

// Gives the code blocks of a row as rectangles in viewport coordinates, each with its text. A row
// out of range gives an empty list, which placeCodeCopy relies on when it passes -1 for "no row".
QList<ChatMessageList::CodeArea> ChatMessageList::codeAreas(int row) const
{
    QList<CodeArea> areas;
    if (row < 0 || row >= _model->rowCount())
        return areas;
    const ChatRowLayout &l = rowLayout(row);
    // A reply being typed out gets its buttons once it is complete; an
    // answer whose end is shown on its own, once the pointer settles it.
    if (l.kind != ChatRowLayout::Kind::assistant || l.streaming || !l.doc || l.tail)
        return areas;
    const QPoint rowAt = visualRect(_model->index(row)).topLeft();
    QAbstractTextDocumentLayout *layout = l.doc->documentLayout();
    for (const ChatMarkdown::CodeBlock &code : ChatMarkdown::codeBlocks(*l.doc)) {
        const QRectF first = layout->blockBoundingRect(l.doc->findBlockByNumber(code.firstBlock));
        const QRectF last = layout->blockBoundingRect(l.doc->findBlockByNumber(code.lastBlock));
        // The area spans the full text width from the top of the first block to the bottom of the
        // last, then moves from document to row to viewport. With blocks from y 50 to 110, docAt
        // at y 10 and the row at y 200, it covers y 260 to 320.
        const QRectF area = QRectF(0, first.top(), l.doc->textWidth(), last.bottom() - first.top())
                                .translated(l.docAt + QPointF(rowAt));
        areas.append({area.toAlignedRect(), code.code});
    }
    return areas;
}

// Button and text go together: a hidden button holds no code, and the click handler counts on
// that.
void ChatMessageList::hideCodeCopy()
{
    _codeCopy->hide();
    _codeUnderButton.clear();
}

void ChatMessageList::placeCodeCopy(const QPoint &pos)
{
    // Kept even when no code lies there, so that a later scroll or row change can place the button
    // again without a pointer move.
    _hoverAt = pos;
    const QModelIndex index = indexAt(pos);
    for (const CodeArea &area : codeAreas(index.isValid() ? index.row() : -1)) {
        if (!area.rect.contains(pos))
            continue;
        _codeCopy->setText(S::of(_korean).tx("ChatMessageList", "Copy"));
        // The member is held as a plain button; the cast is sound because the constructor creates
        // it as a CodeCopyButton.
        static_cast<CodeCopyButton *>(_codeCopy)
            ->setLook(_dark ? QColor(0x26, 0x26, 0x26) : QColor(0xFF, 0xFF, 0xFF),
                      _dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xD1, 0xD5, 0xDB));
        setTextColor(_codeCopy, _dark ? QColor(0xE4, 0xE4, 0xE4) : QColor(0x37, 0x41, 0x51));
        // The size has to follow the new label before the move, since the x position is counted
        // back from the button's width. With the area's right edge at 499 and a button 50 px wide,
        // it goes to x 445.
        _codeCopy->adjustSize();
        _codeCopy->move(area.rect.right() - _codeCopy->width() - 4, area.rect.top() + 4);
        _codeUnderButton = area.code;
        _codeCopy->show();
        _codeCopy->raise();
        return;
    }
    hideCodeCopy();
}

void ChatMessageList::setDark(bool dark)
{
    if (dark == _dark)
        return;
    _dark = dark;
    // The button gets its colours when it is placed, so it is taken away until the next hover
    // gives it the new ones.
    hideCodeCopy();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

// Hands out a reference to the delegate's layout, not a copy. Code that needs the old values after
// a change has to copy them first, as toggleBlock does.
const ChatRowLayout &ChatMessageList::rowLayout(int row) const { return _delegate->layoutFor(row); }

void ChatMessageList::correctRowHeight(int row)
{
    // The first row of a batch starts the timer and later ones join the list: three rows corrected
    // in one paint give one timer shot and three size signals. The indexes are persistent because
    // rows may move or go before it fires.
    const bool first = _corrections.isEmpty();
    _corrections.append(QPersistentModelIndex(_model->index(row)));
    if (!first)
        return;
    // After the paint. A list that stood at its end stays there when the
    // measured rows move the end.
    QTimer::singleShot(0, this, [this] {
        _keepEnd = true;
        // The list is emptied before the signals go out, so a correction raised by one of them
        // starts a batch of its own.
        for (const QPersistentModelIndex &i : std::exchange(_corrections, {}))
            if (i.isValid())
                Q_EMIT _delegate->sizeHintChanged(i);
    });
}

// Reports a row's new height and keeps the reader's place. If a row above the view grows from 300
// to 420 px, 120 is added to the shift, and the next layout moves a scroll value of 1000 to 1120.
// Shifts of several rows add up until then.
void ChatMessageList::settleRowHeight(int row, int oldHeight, int newHeight, bool atTop)
{
    if (oldHeight == newHeight)
        return;
    const QModelIndex index = _model->index(row);
    // A row wholly above the view pushes what the reader sees by its change;
    // so does a change at the top of a row whose end is in view.
    const QRect rect = visualRect(index);
    if (rect.bottom() < 0 || (atTop && rect.top() < 0))
        _scrollShift += newHeight - oldHeight;
    // If the list stands at its end, staying there wins over the shift in doItemsLayout.
    _keepEnd = true;
    Q_EMIT _delegate->sizeHintChanged(index);
    // The shift goes with the next layout of the whole list.
    scheduleDelayedItemsLayout();
}

bool ChatMessageList::layingOut() const { return _delegate->layingOut(); }

// Callers run this before they look up a row or a text position. When settleTail reports a change,
// the layout is done at once, so the lookups that follow do not work with the old places.
void ChatMessageList::settleRowAt(const QPoint &pos)
{
    const QModelIndex index = indexAt(pos);
    if (index.isValid() && _delegate->settleTail(index.row()))
        layoutNow();
}

// Every pending height correction ends here. The bar is read before the base class lays out,
// because the layout changes its range.
void ChatMessageList::doItemsLayout()
{
    QScrollBar *bar = verticalScrollBar();
    // The request is cleared on every layout, whether or not it applies. Up to 2 px short of the
    // maximum counts as the end: with a maximum of 5000, a value of 4998 still sticks to it.
    const bool keepEnd = std::exchange(_keepEnd, false) && bar->value() >= bar->maximum() - 2;
    const int shift = std::exchange(_scrollShift, 0);
    const int value = bar->value();
    QListView::doItemsLayout();
    if (keepEnd)
        bar->setValue(bar->maximum());
    else if (shift != 0)
        bar->setValue(value + shift);
}

int ChatMessageList::layoutsBuilt() const { return _delegate->layoutsBuilt(); }

// Finds what a click at a viewport point would act on. The row is filled in even when nothing
// clickable lies there, and no row at all leaves the default Hit.
ChatMessageList::Hit ChatMessageList::hitAt(const QPoint &pos) const
{
    Hit hit;
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return hit;
    hit.row = index.row();
    const ChatRowLayout &l = rowLayout(index.row());
    // Layout rectangles are relative to the row, so the row's top left corner is taken off the
    // point.
    const QPointF at = QPointF(pos) - visualRect(index).topLeft();
    switch (l.kind) {
    case ChatRowLayout::Kind::group:
        if (l.header.contains(at))
            hit.what = Hit::What::header;
        break;
    case ChatRowLayout::Kind::screenshot:
        // A thumbnail is clickable once its picture is ready. Asking for the state may itself
        // start the download, and the dereference rests on screenshot rows carrying an imageUrl.
        if (l.thumb.contains(at) && imageState(*_model->item(hit.row).message->imageUrl) == ImageState::ready) {
            hit.what = Hit::What::thumbnail;
            hit.url = *_model->item(hit.row).message->imageUrl;
        }
        break;
    case ChatRowLayout::Kind::assistant:
        // The retry area comes before the chips and the chips before links in the text, so where
        // they overlap the earlier one wins.
        if (l.retryRect.contains(at)) {
            hit.what = Hit::What::retry;
            return hit;
        }
        for (const ChatRowLayout::Chip &c : l.chips)
            if (c.rect.contains(at)) {
                hit.what = Hit::What::link;
                hit.url = c.source.url;
                return hit;
            }
        // An answer without a retry or chip hit is searched for links in its text just like a
        // user's message.
        [[fallthrough]];
    case ChatRowLayout::Kind::user:
        if (l.doc) {
            const QString anchor = l.doc->documentLayout()->anchorAt(at - l.docAt);
            if (!anchor.isEmpty()) {
                hit.what = Hit::What::link;
                hit.url = anchor;
            }
        }
        break;
    }
    return hit;
}

// Gives the message's own text, not what is drawn, so Markdown signs in an answer are copied as
// they were written. A step block has no message and gives an empty string. The row must be valid.
QString ChatMessageList::copyText(int row) const
{
    const ChatItem &item = _model->item(row);
    return item.isGroup() ? QString() : item.message->text;
}

void ChatMessageList::copyAll(const QString &text)
{
    QApplication::clipboard()->setText(text);
    TransientNotice::show(window(), S::of(_korean).tx("ChatMessageList", "Copied to clipboard"), false, QColor(0x11, 0x18, 0x27),
                          kCopiedNoticeMs);
}

// Looks up an address and starts loading it the first time it is asked for. Any known state,
// failed included, is returned as it is, so repeated paints and hit tests start no further
// request.
ChatMessageList::ImageState ChatMessageList::imageState(const QString &url) const
{
    auto it = _imageStates.constFind(url);
    if (it != _imageStates.constEnd())
        return *it;
    requestImage(url);
    // Read back from the table because requestImage may have settled the matter already: data and
    // unsupported addresses are ready or failed by now, while a web address is still loading.
    return _imageStates.value(url, ImageState::loading);
}

// An address without a loaded picture gives a null image.
QImage ChatMessageList::image(const QString &url) const { return _images.value(url); }

void ChatMessageList::requestImage(const QString &url) const
{
    if (url.startsWith(QLatin1String("data:image"))) {
        // A broken or truncated address decodes to nothing and shows the
        // error box; it never reaches the painter as a half image.
        const qsizetype comma = url.indexOf(QLatin1Char(','));
        QImage img;
        if (comma >= 0) {
            const auto decoded = QByteArray::fromBase64Encoding(url.mid(comma + 1).toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                img.loadFromData(*decoded);
        }
        if (img.isNull()) {
            _imageStates.insert(url, ImageState::failed);
        } else {
            _images.insert(url, img);
            _imageStates.insert(url, ImageState::ready);
        }
        return;
    }
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    // Other schemes, such as file, are marked failed without a request being made.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        _imageStates.insert(url, ImageState::failed);
        return;
    }
    // Entered before the request goes out, so that a paint or hit test meanwhile finds a state and
    // does not ask for the same address again.
    _imageStates.insert(url, ImageState::loading);
    if (!_network)
        _network = new QNetworkAccessManager(const_cast<ChatMessageList *>(this));
    QNetworkReply *reply = _network->get(QNetworkRequest(address));
    // The callback's context is the reply, not the list, so it checks through this pointer that
    // the list still exists.
    QPointer<ChatMessageList> self(const_cast<ChatMessageList *>(this));
    connect(reply, &QNetworkReply::finished, reply, [self, reply, url] {
        reply->deleteLater();
        if (!self)
            return;
        QImage img;
        if (reply->error() == QNetworkReply::NoError)
            img.loadFromData(reply->readAll());
        // A network error and data that does not decode both leave the image null and end as
        // failed.
        self->_imageStates.insert(url, img.isNull() ? ImageState::failed : ImageState::ready);
        if (!img.isNull())
            self->_images.insert(url, img);
        self->scheduleDelayedItemsLayout();
        self->viewport()->update();
    });
}

// Returns the scaled picture for a path and reads the file once. A null image is cached too, so a
// file that cannot be read is not tried again at each call.
QImage ChatMessageList::attachmentImage(const QString &path) const
{
    auto it = _attachmentImages.constFind(path);
    if (it != _attachmentImages.constEnd())
        return *it;
    QImage img(path);
    // Scaled to cover 240 x 180 with its proportions kept, so one side may come out longer: 1200 x
    // 600 becomes 360 x 180. Smaller pictures are scaled up.
    if (!img.isNull())
        img = img.scaled(240, 180, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    _attachmentImages.insert(path, img);
    return img;
}

bool ChatMessageList::framesRunning() const { return _frames->isActive(); }

// Starts or stops the frame timer to match what is in view. A hidden list counts as having nothing
// animated.
void ChatMessageList::updateFrames()
{
    bool animated = false;
    if (isVisible()) {
        // Clocks run only while an animated row (a live block, a typed
        // answer, a screenshot row's dot) is in view.
        const int rows = _model->rowCount();
        const QRect vp = viewport()->rect();
        // Goes up from the last row, passes rows below the view and stops at the first one wholly
        // above it. The layout is asked for after the intersection test, so rows out of view do
        // not get one built for this check.
        for (int r = rows - 1; r >= 0 && !animated; --r) {
            const QRect vr = visualRect(_model->index(r));
            if (vr.bottom() < vp.top())
                break;
            if (vr.intersects(vp) && rowLayout(r).animated)
                animated = true;
        }
    }
    if (animated && !_frames->isActive())
        _frames->start();
    else if (!animated && _frames->isActive())
        _frames->stop();
}

// Repaints the moving parts of the visible rows, from the row at the top of the viewport down to
// the first one below it.
void ChatMessageList::onFrame()
{
    const QRect vp = viewport()->rect();
    bool any = false;
    for (QModelIndex i = indexAt(vp.topLeft() + QPoint(1, 1)); i.isValid(); i = _model->index(i.row() + 1)) {
        const QRect vr = visualRect(i);
        if (vr.top() > vp.bottom())
            break;
        const ChatRowLayout &l = rowLayout(i.row());
        // An answer repaints a 10 x 18 px box that starts 2 px left of and above its cursor: a
        // cursor at (50, 20) in a row at (0, 300) gives a box from (48, 318). Other rows repaint
        // whole, with 6 px more above and below.
        if (l.animated) {
            // A typed answer's only moving part is its cursor.
            if (l.kind == ChatRowLayout::Kind::assistant)
                viewport()->update(QRectF(l.cursorAt - QPointF(2, 2), QSizeF(10, 18)).toAlignedRect().translated(vr.topLeft()));
            else
                viewport()->update(vr.adjusted(0, -6, 0, 6));
            any = true;
        }
    }
    // No animated row was met, so updateFrames gets the chance to stop the timer.
    if (!any)
        updateFrames();
}

void ChatMessageList::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    // The check reads row places, so it waits for the event loop instead of running inside the
    // show event.
    QTimer::singleShot(0, this, &ChatMessageList::updateFrames);
}

void ChatMessageList::paintEvent(QPaintEvent *event)
{
    // Holds the area being repainted for as long as the base class paints the rows; outside a
    // paint it is an empty rectangle.
    _exposed = event->rect();
    QListView::paintEvent(event);
    _exposed = QRect();
}

void ChatMessageList::hideEvent(QHideEvent *event)
{
    QListView::hideEvent(event);
    // Stopped directly; showEvent checks again whether frames are needed.
    _frames->stop();
}

// Gives the document of a pickable text and its offset in the row, or a null document where
// nothing can be picked. Most kinds have the one part kMainText, while in a step block the part is
// the index of the step. The document still belongs to the layout, so callers use the pointer at
// once and do not keep it.
ChatMessageList::TextPart ChatMessageList::textPart(int row, int part) const
{
    if (row < 0 || row >= _model->rowCount())
        return {};
    const ChatRowLayout &l = rowLayout(row);
    switch (l.kind) {
    case ChatRowLayout::Kind::assistant:
        // A reply being typed out is not picked until it is complete.
        if (l.streaming || part != kMainText)
            return {};
        break;
    case ChatRowLayout::Kind::user:
        if (part != kMainText || _model->item(row).message->text.isEmpty())
            return {};
        break;
    case ChatRowLayout::Kind::screenshot:
        if (part != kMainText)
            return {};
        break;
    case ChatRowLayout::Kind::group:
        // Only the step texts of an open block that stands still.
        if (!l.expanded || part < 0 || part >= l.details.size() || _delegate->inMotion(_model->rowKey(row)))
            return {};
        return {l.details.at(part).doc.get(), l.details.at(part).docAt};
    }
    return {l.doc.get(), l.docAt};
}

// Tells which text a point belongs to, not whether it touches the letters: beside a block, any
// point of the row counts as its main text. contextMenuEvent tests the text's rectangle itself.
int ChatMessageList::textPartAt(const QModelIndex &index, const QPoint &pos) const
{
    const ChatRowLayout &l = rowLayout(index.row());
    if (l.kind != ChatRowLayout::Kind::group)
        return textPart(index.row(), kMainText).doc ? kMainText : kNoText;
    const QPointF at = QPointF(pos) - visualRect(index).topLeft();
    if (!l.block.contains(at))
        return kNoText;
    // A step's band runs from its label to the gap under its text.
    for (int i = 0; i < l.details.size(); ++i) {
        const ChatRowLayout::Detail &d = l.details.at(i);
        // With a label top at 40, the text at 58 and a text height of 30, the band takes y from 40
        // up to but not including 96.
        if (at.y() >= d.labelRect.top() && at.y() < d.docAt.y() + d.doc->size().height() + 8)
            return textPart(index.row(), i).doc ? i : kNoText;
    }
    return kNoText;
}

// Turns a viewport point into a cursor position. A point above the text gives 0 and one below it
// the last position, so a drag that leaves the row picks up to that end; -1 means there is no text
// to pick.
int ChatMessageList::textPositionAt(const QModelIndex &index, int part, const QPoint &pos) const
{
    const TextPart text = textPart(index.row(), part);
    if (!text.doc)
        return -1;
    const QPointF at = QPointF(pos) - visualRect(index).topLeft() - text.at;
    if (at.y() < 0)
        return 0;
    // An answer laid out only in part is not laid out whole for a press:
    // the hit test lays it out as far as the point.
    const bool partial = part == kMainText && rowLayout(index.row()).lazy;
    // characterCount includes the closing paragraph mark, so the last cursor position is one less:
    // for "abc" it is 4 - 1 = 3. The partial test comes first because size() needs the whole
    // document laid out.
    if (!partial && at.y() >= text.doc->size().height())
        return text.doc->characterCount() - 1;
    // A fuzzy hit takes the nearest position, and the lower bound turns a miss of -1 into the
    // start.
    return std::max(0, text.doc->documentLayout()->hitTest(at, Qt::FuzzyHit));
}

// Gives the picked range of a row in rising order, whichever way it was dragged. It is true just
// for the same key and revision and a range that is not empty; otherwise the outputs are left
// untouched.
bool ChatMessageList::selectionIn(quint64 key, quint64 revision, int *part, int *from, int *to) const
{
    if (_selection.key != key || _selection.revision != revision || _selection.anchor == _selection.position)
        return false;
    *part = _selection.part;
    *from = std::min(_selection.anchor, _selection.position);
    *to = std::max(_selection.anchor, _selection.position);
    return true;
}

QString ChatMessageList::selectedText() const
{
    const QModelIndex index = _selection.index;
    // Positions count characters of one revision's document, so after a change of content they
    // would point at other text and are no longer used.
    if (!index.isValid() || _model->rowKey(index.row()) != _selection.key
        || _model->revision(index.row()) != _selection.revision || _selection.anchor == _selection.position)
        return {};
    const TextPart text = textPart(index.row(), _selection.part);
    if (!text.doc)
        return {};
    QTextCursor c(text.doc);
    const int end = text.doc->characterCount() - 1;
    // Setting the anchor first and then moving with KeepAnchor rebuilds the range in its
    // direction. Both ends are held inside the document, as setPosition does not accept a position
    // beyond it.
    c.setPosition(std::min(_selection.anchor, end));
    c.setPosition(std::min(_selection.position, end), QTextCursor::KeepAnchor);
    QString picked = c.selectedText();
    // QTextCursor marks paragraph and line breaks with Unicode separators; other programs expect
    // plain newlines.
    picked.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    return picked;
}

// Widens the selection to the whole of the part it is in, so in a step block to that one step. An
// empty selection from a plain click is enough to start from.
void ChatMessageList::selectAll()
{
    const QModelIndex index = _selection.index;
    if (!index.isValid() || _model->rowKey(index.row()) != _selection.key
        || _model->revision(index.row()) != _selection.revision)
        return;
    const TextPart text = textPart(index.row(), _selection.part);
    if (!text.doc)
        return;
    _selection.anchor = 0;
    _selection.position = text.doc->characterCount() - 1;
    viewport()->update(visualRect(index));
}

void ChatMessageList::clearSelection()
{
    // The repaint is asked for while the index is still known; the next statement drops it.
    if (_selection.index.isValid())
        viewport()->update(visualRect(_selection.index));
    _selection = {};
}

// Moves or extends the selection by a caret key. It returns false when the key is no such move or
// the selection no longer fits its row, and keyPressEvent then leaves the key to the base class.
bool ChatMessageList::moveCaret(QKeyEvent *event)
{
    struct Move
    {
        QKeySequence::StandardKey key;
        QTextCursor::MoveOperation op;
        QTextCursor::MoveMode mode;
    };
    // The Select keys keep the anchor and stretch the range; the MoveTo keys take the anchor along
    // and leave it empty.
    static const Move moves[] = {
        {QKeySequence::SelectNextChar, QTextCursor::Right, QTextCursor::KeepAnchor},
        {QKeySequence::SelectPreviousChar, QTextCursor::Left, QTextCursor::KeepAnchor},
        {QKeySequence::SelectNextWord, QTextCursor::NextWord, QTextCursor::KeepAnchor},
        {QKeySequence::SelectPreviousWord, QTextCursor::PreviousWord, QTextCursor::KeepAnchor},
        {QKeySequence::SelectNextLine, QTextCursor::Down, QTextCursor::KeepAnchor},
        {QKeySequence::SelectPreviousLine, QTextCursor::Up, QTextCursor::KeepAnchor},
        {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine, QTextCursor::KeepAnchor},
        {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine, QTextCursor::KeepAnchor},
        {QKeySequence::SelectStartOfDocument, QTextCursor::Start, QTextCursor::KeepAnchor},
        {QKeySequence::SelectEndOfDocument, QTextCursor::End, QTextCursor::KeepAnchor},
        {QKeySequence::MoveToNextChar, QTextCursor::Right, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToPreviousChar, QTextCursor::Left, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToNextWord, QTextCursor::NextWord, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToPreviousWord, QTextCursor::PreviousWord, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToNextLine, QTextCursor::Down, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToPreviousLine, QTextCursor::Up, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToStartOfLine, QTextCursor::StartOfLine, QTextCursor::MoveAnchor},
        {QKeySequence::MoveToEndOfLine, QTextCursor::EndOfLine, QTextCursor::MoveAnchor},
    };
    const Move *move = nullptr;
    for (const Move &m : moves)
        if (event->matches(m.key)) {
            move = &m;
            break;
        }
    const QModelIndex index = _selection.index;
    if (!move || !index.isValid() || _model->rowKey(index.row()) != _selection.key
        || _model->revision(index.row()) != _selection.revision)
        return false;
    const TextPart text = textPart(index.row(), _selection.part);
    if (!text.doc)
        return false;
    QTextCursor c(text.doc);
    const int end = text.doc->characterCount() - 1;
    c.setPosition(std::min(_selection.anchor, end));
    c.setPosition(std::min(_selection.position, end), QTextCursor::KeepAnchor);
    // With anchor 2 and position 5, selecting the next character gives 2 to 6, while moving to the
    // next one puts both at 6.
    c.movePosition(move->op, move->mode);
    _selection.anchor = c.anchor();
    _selection.position = c.position();
    viewport()->update(visualRect(index));
    return true;
}

void ChatMessageList::keyPressEvent(QKeyEvent *event)
{
    // The copy key counts as handled even with nothing picked, and the clipboard then keeps what
    // it had.
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    // Taken when a text has been pressed before, even if nothing is picked in it; otherwise the
    // key goes on to the base class.
    if (event->matches(QKeySequence::SelectAll) && _selection.index.isValid()) {
        selectAll();
        event->accept();
        return;
    }
    if (moveCaret(event)) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ChatMessageList::mouseMoveEvent(QMouseEvent *event)
{
    settleRowAt(event->position().toPoint());
    if (_selecting && (event->buttons() & Qt::LeftButton) && _selection.index.isValid()) {
        // The row and part are those the press began in, not those under the pointer, so a
        // selection stays within one text.
        const int at = textPositionAt(_selection.index, _selection.part, event->position().toPoint());
        if (at >= 0 && at != _selection.position) {
            _selection.position = at;
            viewport()->update(visualRect(_selection.index));
        }
    }
    const Hit hit = hitAt(event->position().toPoint());
    viewport()->setCursor(hit.what == Hit::What::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // During a drag the button is not placed anew, so it does not jump in front of the text being
    // picked.
    if (!(event->buttons() & Qt::LeftButton))
        placeCodeCopy(event->position().toPoint());
    QListView::mouseMoveEvent(event);
}

void ChatMessageList::mousePressEvent(QMouseEvent *event)
{
    settleRowAt(event->position().toPoint());
    // Other buttons leave an empty Hit, so their release acts on nothing.
    _pressed = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : Hit{};
    if (event->button() == Qt::LeftButton) {
        // A press on a text starts picking a part of it.
        clearSelection();
        const QPoint pos = event->position().toPoint();
        const QModelIndex index = indexAt(pos);
        // Headers, thumbnails and retry areas do not start a selection. A link does, and the
        // release then tells a click from a drag.
        const int part = index.isValid() && (_pressed.what == Hit::What::none || _pressed.what == Hit::What::link)
                             ? textPartAt(index, pos)
                             : kNoText;
        const int at = part != kNoText ? textPositionAt(index, part, pos) : -1;
        _selecting = at >= 0;
        if (_selecting) {
            // Anchor and position start out equal, which counts as nothing picked until the
            // pointer moves. Key and revision are noted so that a later change of the row is
            // noticed.
            _selection = {QPersistentModelIndex(index), _model->rowKey(index.row()), _model->revision(index.row()),
                          part, at, at};
            setFocus(Qt::MouseFocusReason);
        }
    }
    if (_pressed.what == Hit::What::header) {
        // The pressed look is tied to the row's key rather than its number, which may change
        // before the release.
        _delegate->setPressedHeader(_model->rowKey(_pressed.row));
        viewport()->update(visualRect(_model->index(_pressed.row)));
    }
    event->accept();
}

void ChatMessageList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Handled as a press first, which sets up the selection under the pointer; without a text
    // there, nothing more happens.
    mousePressEvent(event);
    if (!_selecting)
        return;
    // A double click picks the word under the pointer.
    const TextPart text = textPart(_selection.index.row(), _selection.part);
    QTextCursor c(text.doc);
    c.setPosition(_selection.anchor);
    c.select(QTextCursor::WordUnderCursor);
    if (!c.hasSelection())
        return;
    // Ends the drag, so that small moves before the release do not change the picked word. Where
    // no word was found, the drag goes on as after a single press.
    _selecting = false;
    _selection.anchor = c.anchor();
    _selection.position = c.position();
    viewport()->update(visualRect(_selection.index));
}

void ChatMessageList::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken and cleared at once, so the early returns below cannot leave an old press behind for
    // the next release.
    const Hit pressed = std::exchange(_pressed, Hit{});
    _selecting = false;
    // A drag that picked text does not also follow the link it began on.
    const bool picked = _selection.index.isValid() && _selection.anchor != _selection.position;
    if (pressed.what == Hit::What::header) {
        // 0 stands for no pressed header. The repaint after it checks the row number, since rows
        // may have gone since the press.
        _delegate->setPressedHeader(0);
        if (pressed.row < _model->rowCount())
            viewport()->update(visualRect(_model->index(pressed.row)));
    }
    if (event->button() != Qt::LeftButton || pressed.what == Hit::What::none)
        return;
    const Hit hit = hitAt(event->position().toPoint());
    // The release must meet the same kind of target in the same row with the same address; sliding
    // off before letting go cancels the click.
    if (hit.what != pressed.what || hit.row != pressed.row || hit.url != pressed.url)
        return;
    switch (hit.what) {
    case Hit::What::link:
        if (!picked)
            openExternalUrl(hit.url);
        break;
    case Hit::What::header:
        toggleBlock(hit.row);
        break;
    case Hit::What::thumbnail:
        Q_EMIT screenshotOpened(hit.url);
        break;
    case Hit::What::retry:
        if (hit.row < _model->rowCount() && !_model->item(hit.row).isGroup())
            Q_EMIT retryRequested(_model->item(hit.row).message);
        break;
    case Hit::What::none:
        break;
    }
}

// Null when the block stands still, since the entry is removed once its height animation finishes.
QVariantAnimation *ChatMessageList::blockHeightAnimation(int row) const
{
    const auto it = _blockAnimations.constFind(_model->rowKey(row));
    return it == _blockAnimations.constEnd() ? nullptr : it->height;
}

QVariantAnimation *ChatMessageList::chevronAnimation(int row) const
{
    const auto it = _blockAnimations.constFind(_model->rowKey(row));
    return it == _blockAnimations.constEnd() ? nullptr : it->turn;
}

// Opens or closes a step block and animates its height and chevron. The order matters: the old
// layout is copied, the motion gets its start values, the model toggles, and the new layout gives
// the end values.
void ChatMessageList::toggleBlock(int row)
{
    if (row < 0 || row >= _model->rowCount() || !_model->item(row).isGroup())
        return;
    const quint64 key = _model->rowKey(row);
    // A block tapped again mid-way turns back from where it stands.
    const bool moving = _delegate->inMotion(key);
    const ChatRowLayout before = rowLayout(row);
    ChatRowDelegate::Motion &m = _delegate->motion(key);
    // A block at rest starts from its shown height and from 180 degrees if open or 0 if closed.
    // One already moving keeps its current values, so it turns back without a jump.
    if (!moving) {
        m.height = before.height;
        m.turn = before.expanded ? 180 : 0;
    }
    // The open layout is kept in both directions, taken before a close and after an open, so the
    // motion has the steps at hand while the block is folding.
    if (before.expanded)
        m.opened = before;
    // The row keeps its shown height through the toggle; only the
    // animation moves it.
    _model->toggleExpanded(row);
    const ChatRowLayout &after = rowLayout(row);
    if (after.expanded)
        m.opened = after;

    BlockAnimations &a = _blockAnimations[key];
    a.index = QPersistentModelIndex(_model->index(row));
    // The animations are made and connected once per motion; a second tap finds them in the table
    // and gives them new values.
    if (!a.height) {
        a.height = new QVariantAnimation(this);
        a.height->setDuration(kBlockMotionMs);
        a.height->setEasingCurve(QEasingCurve::OutCubic);
        // Each frame changes one row's height: the list moves the rows
        // under it (frames between two paints are placed once), every row
        // keeps its cached layout.
        connect(a.height, &QVariantAnimation::valueChanged, this, [this, key](const QVariant &v) {
            // The entry is looked up by key at each frame instead of being captured, because the
            // table may move or drop it, and the row itself may have gone.
            const auto it = _blockAnimations.constFind(key);
            if (it == _blockAnimations.constEnd() || !it->index.isValid() || !_delegate->inMotion(key))
                return;
            _delegate->motion(key).height = v.toInt();
            scheduleDelayedItemsLayout();
        });
        connect(a.height, &QVariantAnimation::finished, this, [this, key] {
            // The entry leaves the table and the motion ends before the layout is scheduled, so
            // that layout no longer sees a block in motion.
            const BlockAnimations done = _blockAnimations.take(key);
            _delegate->endMotion(key);
            scheduleDelayedItemsLayout();
            done.height->deleteLater();
            done.turn->deleteLater();
        });
        a.turn = new QVariantAnimation(this);
        a.turn->setDuration(kChevronTurnMs);
        a.turn->setEasingCurve(QEasingCurve::OutCubic);
        connect(a.turn, &QVariantAnimation::valueChanged, this, [this, key](const QVariant &v) {
            const auto it = _blockAnimations.constFind(key);
            if (it == _blockAnimations.constEnd() || !it->index.isValid() || !_delegate->inMotion(key))
                return;
            _delegate->motion(key).turn = v.toReal();
            // The chevron does not change the row's size, so a repaint is enough where the height
            // needs a layout.
            viewport()->update(visualRect(it->index));
        });
    }
    // Stopping part way does not send finished, so the entry and the motion live on for the new
    // run.
    a.height->stop();
    a.turn->stop();
    // A block closing from 240 to 40 px and tapped again at 130 now runs from 130 back to 240.
    a.height->setStartValue(m.height);
    a.height->setEndValue(after.height);
    a.turn->setStartValue(m.turn);
    a.turn->setEndValue(after.expanded ? 180.0 : 0.0);
    a.height->start();
    a.turn->start();
}

void ChatMessageList::contextMenuEvent(QContextMenuEvent *event)
{
    settleRowAt(event->pos());
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    const ChatRowLayout &l = rowLayout(index.row());
    // A click on a text gets the text's own entries; an answer's row
    // also offers "Copy All" anywhere. Screenshot rows and step blocks have
    // no copy menu of their own, nor has a request's bubble.
    const int part = textPartAt(index, event->pos());
    const TextPart text = part == kNoText ? TextPart{} : textPart(index.row(), part);
    const QPointF at = QPointF(event->pos()) - visualRect(index).topLeft();
    const bool overText = text.doc && QRectF(text.at, text.doc->size()).contains(at);
    const bool copyAllEntry = l.kind == ChatRowLayout::Kind::assistant
                              || (l.kind == ChatRowLayout::Kind::user && overText);
    if (!overText && !copyAllEntry)
        return;
    const S s = S::of(_korean);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("chatCopyMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ChatMessageList> self(this);
    if (overText) {
        const bool here = _selection.index == QPersistentModelIndex(index) && _selection.part == part;
        const QString picked = here ? selectedText() : QString();
        if (!picked.isEmpty())
            menu->addAction(s.tx("ChatMessageList", "Copy"), this, [picked] { QApplication::clipboard()->setText(picked); });
        // Offered while some of the text is still unpicked. For "abc" the limit is 4 - 1 = 3, so
        // with all three characters picked the entry is left out.
        if (picked.size() < text.doc->characterCount() - 1) {
            // The menu stays open while the list goes on changing, so the row is held by a
            // persistent index and checked again when the entry is chosen.
            const QPersistentModelIndex row(index);
            menu->addAction(s.tx("ChatMessageList", "Select All"), this, [self, row, part] {
                if (!self || !row.isValid())
                    return;
                // An empty selection in this part, with the key and revision of the moment, gives
                // selectAll what it needs to take the whole text.
                self->_selection = {row, self->_model->rowKey(row.row()), self->_model->revision(row.row()), part, 0, 0};
                self->selectAll();
            });
        }
    }
    if (copyAllEntry) {
        if (overText)
            menu->addSeparator();
        // Taken when the menu opens, so the entry copies this text even if the row changes or goes
        // before it is chosen.
        const QString all = copyText(index.row());
        menu->addAction(s.tx("ChatMessageList", "Copy All"), this, [self, all] {
            if (self)
                self->copyAll(all);
        });
    }
    // popup returns at once, so the entries hold copies and guarded pointers rather than
    // references to locals.
    menu->popup(event->globalPos());
}
