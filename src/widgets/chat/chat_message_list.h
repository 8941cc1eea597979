#pragma once

#include "models/chat_tab.h"
#include "widgets/chat/chat_items.h"
#include "widgets/chat/chat_markdown.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QListView>

#include <memory>

class ChatItemModel;
class ChatRowDelegate;
class QNetworkAccessManager;
class QPushButton;
class QTextDocument;
class QTimer;
class QVariantAnimation;

// What one row shows and where, at one width; built once per row content
// and width, then reused for painting and hit tests.
struct ChatRowLayout
{
    enum class Kind { assistant, user, screenshot, group };
    struct Chip
    {
        QRectF rect;
        ChatMarkdown::Source source;
    };
    struct Attachment
    {
        QRectF rect;
        int index = 0;
        bool thumbnail = false;
    };
    struct Detail
    {
        AuraKind kind = AuraKind::thinking;
        QRectF labelRect;
        QPointF dot;
        std::shared_ptr<QTextDocument> doc;
        QPointF docAt;
    };

    Kind kind = Kind::assistant;
    int height = 0;
    bool animated = false;
    std::shared_ptr<QTextDocument> doc;
    QPointF docAt;
    QPointF cursorAt; // streaming answers: where the cursor bar goes
    bool streaming = false;
    // assistant being typed out: what its doc holds, and where the last
    // step's change starts (the part above stays as painted)
    std::shared_ptr<ChatMarkdown::Typed> typed;
    qreal changedFrom = 0;
    // A long answer laid out only in part: its height is an estimate until
    // the idle slices (from lazyNext on) reach its end.
    bool lazy = false;
    int lazyNext = 0;
    qreal lazyDocHeight = 0;
    // While a view at its end shows it: the answer's last blocks laid out
    // alone, drawn from tailAt (row coordinates) down in place of the
    // whole's, which Qt could only lay out from the top.
    std::shared_ptr<QTextDocument> tail;
    qreal tailAt = 0;
    // The answer's blocks, kept while it is laid out in part for its tail.
    std::shared_ptr<const QList<MarkdownBlocks::Block>> blocks;
    QRectF captionRect;
    QList<Chip> chips;
    // A failed request's message: its Retry button.
    QRectF retryRect;
    // user
    QRectF bubble;
    QList<Attachment> attachments;
    // screenshot and group
    AuraKind stepKind = AuraKind::thinking;
    QRectF labelRect;
    QPointF dot;
    qreal railX = 0;
    QRectF thumb;
    // group
    QRectF block;
    QRectF header;
    QRectF countChip;
    QRectF previewRect;
    QString preview;
    // An ended run's steps that failed, were declined or never ran ("1 step
    // failed"); empty when every step went through.
    QString problem;
    QRectF problemRect;
    int steps = 0;
    bool expanded = false;
    bool live = false;
    QList<Detail> details;
};

// The scrolling list of the chat panel's messages: a list view over the
// grouped rows with a delegate that paints them. Rows are laid out once per
// content and width (a typed answer re-lays out only its own row); links and
// source chips open through openExternalUrl; a right click offers "Copy All".
class ChatMessageList : public QListView
{
    Q_OBJECT
public:
    explicit ChatMessageList(QWidget *parent = nullptr);
    ~ChatMessageList() override;

    void setTab(const ChatTabPtr &tab, bool live);
    void setDark(bool dark);
    bool isDark() const { return _dark; }
    bool isKorean() const { return _korean; }
    void setKorean(bool korean);
    ChatItemModel *itemModel() const { return _model; }

    const ChatRowLayout &rowLayout(int row) const;
    // What a click at `pos` (viewport coordinates) would act on.
    struct Hit
    {
        enum class What { none, link, header, thumbnail, retry };
        What what = What::none;
        int row = -1;
        QString url;
    };
    Hit hitAt(const QPoint &pos) const;
    // The whole text of the message of a row (empty for a group).
    QString copyText(int row) const;
    // The part of one text picked with the pointer or the keyboard (empty
    // when none); Ctrl+C copies it. A text is a message's text, a screenshot
    // row's step text or one step text of an open step block.
    QString selectedText() const;
    // The picked range in the row with this key and revision: which of the
    // row's texts (textPart) and where in it, as document positions; false
    // when the row holds no selection.
    bool selectionIn(quint64 key, quint64 revision, int *part, int *from, int *to) const;
    // A row's texts: kMainText is the message's own (or a screenshot row's
    // step text), 0, 1, ... the step texts of an open block.
    static constexpr int kMainText = -1;
    static constexpr int kNoText = -2;
    struct TextPart
    {
        QTextDocument *doc = nullptr;
        QPointF at;
    };
    TextPart textPart(int row, int part) const;
    // Picks the whole of the text that holds the caret (Ctrl+A, "Select All").
    void selectAll();
    // "Copy All": the whole text, markers and sources tail included.
    void copyAll(const QString &text);
    // A fenced code block of a finished answer under the pointer shows a
    // copy button at its top right; a tap copies the block's code.
    QPushButton *codeCopyButton() const { return _codeCopy; }
    // The code the button copies (empty while it is hidden).
    QString codeUnderButton() const { return _codeUnderButton; }
    // Where a row's fenced code blocks stand, in viewport coordinates.
    struct CodeArea
    {
        QRect rect;
        QString code;
    };
    QList<CodeArea> codeAreas(int row) const;
    // A tap on a step block's header: the block opens or closes over
    // kBlockMotionMs while its chevron turns over kChevronTurnMs.
    void toggleBlock(int row);
    // The running animations of a block's height and chevron; null when still.
    QVariantAnimation *blockHeightAnimation(int row) const;
    QVariantAnimation *chevronAnimation(int row) const;
    static constexpr int kBlockMotionMs = 220;
    static constexpr int kChevronTurnMs = 180;
    // How long one idle slice of a long answer's layout may take.
    static constexpr int kLayoutSliceMs = 3;

    // Lays out rows that changed now rather than at the next turn of the loop.
    void layoutNow() { executeDelayedItemsLayout(); }

    enum class ImageState { loading, ready, failed };
    ImageState imageState(const QString &url) const;
    QImage image(const QString &url) const;
    // The user's attachment images, read from their files (null when unreadable).
    QImage attachmentImage(const QString &path) const;

    qint64 clockMs() const { return _clock.elapsed(); }
    // A painted row turned out taller or shorter than estimated.
    void correctRowHeight(int row);
    // A long answer laid out in the background got its exact height: the
    // list takes it, and when the row lies above the view the view moves
    // with it, so what the reader sees stays in place.
    // `atTop`: the change lies at the row's top (its end was shown on its own).
    void settleRowHeight(int row, int oldHeight, int newHeight, bool atTop);
    // Whether long answers are still being laid out in the background.
    bool layingOut() const;
    void doItemsLayout() override;
    bool framesRunning() const;
    // How many rows were laid out since the list was made (cache misses).
    int layoutsBuilt() const;
    // The part of the viewport being repainted (viewport coordinates) while
    // the list paints; null otherwise. A row draws only the lines of its text
    // that fall in it: a typed answer repaints its last lines, not all of it.
    QRect exposedRect() const { return _exposed; }

Q_SIGNALS:
    void screenshotOpened(const QString &url);
    // Retry pressed on the message of a failed request.
    void retryRequested(const ChatMessagePtr &failed);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void requestImage(const QString &url) const;
    // A row under the pointer whose end is shown on its own is laid out
    // whole before the pointer acts on it, so that points map to its text.
    void settleRowAt(const QPoint &pos);
    // Which of the row's texts a press at the point (viewport coordinates)
    // picks from; kNoText when none.
    int textPartAt(const QModelIndex &index, const QPoint &pos) const;
    // Where in that text the point falls, clamped to the text; -1 when the
    // row does not hold that text (any more).
    int textPositionAt(const QModelIndex &index, int part, const QPoint &pos) const;
    // Moves the caret by the key, extending the picked part with Shift.
    bool moveCaret(QKeyEvent *event);
    void clearSelection();
    void onFrame();
    void updateFrames();
    void placeCodeCopy(const QPoint &pos);
    void hideCodeCopy();

    ChatItemModel *_model;
    ChatRowDelegate *_delegate;
    bool _dark = false;
    bool _korean = false;
    QPushButton *_codeCopy = nullptr;
    QString _codeUnderButton;
    QPoint _hoverAt;
    QElapsedTimer _clock;
    QTimer *_frames;
    mutable QHash<QString, QImage> _images;
    mutable QHash<QString, ImageState> _imageStates;
    mutable QHash<QString, QImage> _attachmentImages;
    mutable QNetworkAccessManager *_network = nullptr;
    Hit _pressed;
    struct BlockAnimations
    {
        QPersistentModelIndex index;
        QVariantAnimation *height = nullptr;
        QVariantAnimation *turn = nullptr;
    };
    QHash<quint64, BlockAnimations> _blockAnimations;
    // One selection in the whole list, kept as positions in the row's
    // cached document: nothing is added to rows that hold none.
    struct TextSelection
    {
        QPersistentModelIndex index;
        quint64 key = 0;
        quint64 revision = 0;
        int part = kMainText;
        int anchor = 0;
        int position = 0;
    };
    TextSelection _selection;
    bool _selecting = false;
    QList<QPersistentModelIndex> _corrections;
    bool _keepEnd = false;
    int _scrollShift = 0;
    QRect _exposed;
};
