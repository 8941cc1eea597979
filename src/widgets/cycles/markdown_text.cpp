/*
 * Renders Markdown in a text view that grows to the height of its content, and picks task-like
 * lines out of the same kind of text. Every change of text or theme goes through rebuild(), which
 * empties the document, writes it again with fresh colours and fits the view's height. Later width
 * changes arrive through the document layout's size signal, which fits the height again. The view
 * never scrolls by itself, so a long text needs a scroll area around it. extractTaskSuggestions()
 * is independent of the widget and works on the raw text.
 */
#include "widgets/cycles/markdown_text.h"

#include "models/text_space.h"
#include "theme/app_theme.h"
#include "widgets/chat/chat_markdown.h"
#include "utils/url_utils.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QSet>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Matches a whole line that is a bullet or a numbered item, with the item's text in group 1 or
// group 2 respectively. "- Send form" fills group 1 and "2) Send form" group 2; "-Send" fails, as
// a space must follow the mark.
const QRegularExpression &suggestionListPattern()
{
    // "." stops at every line terminator, as in the rules these lines were
    // written for.
    const QString s = QLatin1String(TextSpace::kPatternSpaceClass);
    static const QRegularExpression re(QStringLiteral("\\A") + s + QStringLiteral("*[-*]") + s
                                       + QStringLiteral("+([^\\n\\r\\x{2028}\\x{2029}]+)\\z|\\A") + s
                                       + QStringLiteral("*[0-9]+[.)]") + s
                                       + QStringLiteral("+([^\\n\\r\\x{2028}\\x{2029}]+)\\z"));
    return re;
}

const QColor kStrongLight(0x11, 0x18, 0x27);
const QColor kStrongDark(0xE4, 0xE4, 0xE4);
const QColor kBodyLight(0x4B, 0x55, 0x63);
const QColor kBodyDark(0xB8, 0xB8, 0xB8);
const QColor kLinkLight(0x4F, 0x7D, 0xF3);
const QColor kLinkDark(0x6D, 0x93, 0xF7);
const QColor kCodeBgLight(0xF3, 0xF4, 0xF6);
const QColor kCodeBgDark(0x1E, 0x1E, 0x1E);

QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

// A pixel size with a fraction (13.5), which QFont takes only in points.
QFont fontAt(qreal px, const QWidget *widget)
{
    // The whole-pixel size set here is replaced below by points: 13.5 px at 96 dpi is 13.5 * 72 /
    // 96 = 10.125 pt. A screen that reports no usable dpi counts as 96.
    QFont f = AppTheme::font(int(px), QFont::Normal);
    const int dpi = widget->logicalDpiY() > 0 ? widget->logicalDpiY() : 96;
    f.setPointSizeF(px * 72.0 / dpi);
    return f;
}

// The text: laid out by a read-only document as tall as its lines, links
// opened through the app's guarded launcher.
class BlockView : public QTextBrowser
{
public:
    BlockView(bool selectable, QWidget *parent)
        : QTextBrowser(parent)
    {
        setObjectName(QStringLiteral("markdownView"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With both kinds of opening off, a click only emits anchorClicked, and openExternalUrl()
        // is the one way out for a link.
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setUndoRedoEnabled(false);
        document()->setDocumentMargin(0);
        setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; border: none; }"));
        viewport()->setAutoFillBackground(false);
        setTextInteractionFlags(selectable ? Qt::TextBrowserInteraction
                                           : Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        if (!selectable)
            setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QTextBrowser::anchorClicked, this,
                [](const QUrl &url) { openExternalUrl(url.toString(QUrl::FullyEncoded)); });
        // As tall as its lines at the width it has: the document follows the
        // width, and every new layout sets the height again.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this](const QSizeF &size) { fitHeight(size.height()); });
    }

    // Rounds up so the last line is not clipped: 33.2 becomes 34. Setting the height can cause
    // another layout, so an unchanged value stops here and the two do not keep triggering each
    // other. The minimum is compared too, since a view can have the right height without being
    // fixed to it.
    void fitHeight(qreal docHeight)
    {
        const int h = int(std::ceil(docHeight));
        if (h != height() || minimumHeight() != h)
            setFixedHeight(h);
    }

    // A minimum width of 0 lets a layout narrow the view and wrap its text, while the height stays
    // as fitted.
    QSize minimumSizeHint() const override { return {0, height()}; }
};

} // namespace

MarkdownText::MarkdownText(const QString &text, bool dark, Style style, QWidget *parent)
    : QWidget(parent)
    , _text(text)
    , _dark(dark)
    , _style(style)
    , _view(new BlockView(style.selectable, this))
{
    setObjectName(QStringLiteral("markdownText"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop);
    column->addWidget(_view);
    rebuild();
}

MarkdownText::MarkdownText(const QString &text, bool dark, QWidget *parent)
    : MarkdownText(text, dark, Style(), parent)
{
}

QTextDocument *MarkdownText::document() const { return _view->document(); }

void MarkdownText::setText(const QString &text)
{
    if (_text == text)
        return;
    _text = text;
    rebuild();
}

void MarkdownText::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    rebuild();
}

void MarkdownText::rebuild()
{
    ChatMarkdown::Style style;
    style.font = fontAt(_style.fontSize, this);
    style.text = alpha(_dark ? kBodyDark : kBodyLight, 0.9);
    style.strong = _dark ? kStrongDark : kStrongLight;
    style.link = alpha(_dark ? kLinkDark : kLinkLight, 0.8);
    style.marker = alpha(_dark ? kLinkDark : kLinkLight, 0.7);
    style.codeBackground = alpha(_dark ? kCodeBgDark : kCodeBgLight, 0.5);
    // Rounded, as the product may land just below a whole number; 1.7 gives 170.
    style.lineHeightPercent = int(std::lround(_style.lineHeight * 100));
    style.linkRule = {kLinkWhole, kLinkCut};
    QTextDocument *doc = _view->document();
    // Emptied first: a new default font lays the whole document out again,
    // and the old text is about to go.
    doc->clear();
    doc->setDefaultFont(style.font);
    ChatMarkdown::writeMarkdown(*doc, _text, style);
    // Fits at once, without relying on the size signal. The cast holds because the constructor
    // always creates _view as a BlockView.
    static_cast<BlockView *>(_view)->fitHeight(doc->size().height());
    updateGeometry();
}

// Goes through the text line by line, in order. A list item needs a word from either pattern,
// while any other line needs a match in both; 신청 and 제출 are in both, so one of them is enough
// there.
QStringList extractTaskSuggestions(const QString &text)
{
    // Words of the result text that mark a line as a task: matched against
    // what the model wrote, in either language, never shown.
    static const QRegularExpression deadline(QStringLiteral("(마감|제출|신청|기한|deadline|due|submit)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression action(QStringLiteral("(해야|필요|확인|준비|작성|완료|등록|신청|제출|참여|접수)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression leadingMarks(QStringLiteral("\\A[-*#]+") + QLatin1String(TextSpace::kPatternSpaceClass)
                                                 + QLatin1Char('*'));
    constexpr int kMinLength = 6;
    constexpr int kMax = 5;

    QStringList found;
    QSet<QString> seen;
    auto take = [&](const QString &candidate) {
        // Length is counted in UTF-16 units, one per Hangul syllable. Repeats are found by exact
        // text, and dropped candidates do not count towards the five.
        if (candidate.size() < kMinLength || seen.contains(candidate))
            return;
        seen.insert(candidate);
        found.append(candidate);
    };
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = TextSpace::trimmed(raw);
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch item = suggestionListPattern().match(line);
        if (item.hasMatch()) {
            // Each group needs at least one character, so an empty group 1 means the numbered form
            // matched.
            QString itemText = item.capturedLength(1) > 0 ? item.captured(1) : item.captured(2);
            itemText = TextSpace::trimmed(itemText.remove(QLatin1Char('*')));
            if (deadline.match(itemText).hasMatch() || action.match(itemText).hasMatch())
                take(itemText);
        } else if (deadline.match(line).hasMatch() && action.match(line).hasMatch()) {
            QString plain = line;
            // Asterisks go first, then leading marks and the space after them: "## 제출 서류 확인"
            // becomes "제출 서류 확인", which at 8 units is long enough to keep.
            plain.remove(QLatin1Char('*'));
            plain.remove(leadingMarks);
            take(TextSpace::trimmed(plain));
        }
        if (found.size() >= kMax)
            break;
    }
    return found;
}
