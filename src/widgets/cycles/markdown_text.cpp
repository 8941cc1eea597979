#include "widgets/cycles/markdown_text.h"

#include "models/text_space.h"
#include "theme/app_theme.h"
#include "utils/markdown_spans.h"
#include "utils/url_utils.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr MarkdownSpans::LinkLabelRule kLinkRule{50, 45};

// The line patterns follow the rules they were written for: "\s" is the
// full Unicode blank set, "." stops at every line terminator and "$" holds
// only at the very end, so a line still ending in "\r" matches neither.
#define ZARVO_DOT "[^\\n\\r\\x{2028}\\x{2029}]"

const QRegularExpression &headingPattern()
{
    static const QRegularExpression re(QStringLiteral("\\A#{1,3}") + QLatin1String(TextSpace::kPatternSpaceClass)
                                       + QStringLiteral("+(" ZARVO_DOT "+)\\z"));
    return re;
}

const QRegularExpression &listPattern()
{
    static const QRegularExpression re(QStringLiteral("\\A") + QLatin1String(TextSpace::kPatternSpaceClass)
                                       + QStringLiteral("*([-*]|[0-9]+[.)]) (" ZARVO_DOT "+)\\z"));
    return re;
}

const QRegularExpression &suggestionListPattern()
{
    const QString s = QLatin1String(TextSpace::kPatternSpaceClass);
    static const QRegularExpression re(QStringLiteral("\\A") + s + QStringLiteral("*[-*]") + s
                                       + QStringLiteral("+(" ZARVO_DOT "+)\\z|\\A") + s + QStringLiteral("*[0-9]+[.)]")
                                       + s + QStringLiteral("+(" ZARVO_DOT "+)\\z"));
    return re;
}
#undef ZARVO_DOT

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
QFont fontAt(qreal px, QFont::Weight weight, const QWidget *widget)
{
    QFont f = AppTheme::font(int(px), weight);
    const int dpi = widget->logicalDpiY() > 0 ? widget->logicalDpiY() : 96;
    f.setPointSizeF(px * 72.0 / dpi);
    return f;
}

// One block's text: laid out by a read-only document as tall as its lines,
// links opened through the app's guarded launcher.
class BlockView : public QTextBrowser
{
public:
    BlockView(bool selectable, QWidget *parent)
        : QTextBrowser(parent)
    {
        setObjectName(QStringLiteral("markdownBlock"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

    void fitHeight(qreal docHeight)
    {
        const int h = int(std::ceil(docHeight));
        if (h != height() || minimumHeight() != h)
            setFixedHeight(h);
    }

    QSize minimumSizeHint() const override { return {0, height()}; }
};

} // namespace

MarkdownText::MarkdownText(const QString &text, bool dark, Style style, QWidget *parent)
    : QWidget(parent)
    , _text(text)
    , _dark(dark)
    , _style(style)
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("markdownText"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _column->setAlignment(Qt::AlignTop);
    rebuild();
}

MarkdownText::MarkdownText(const QString &text, bool dark, QWidget *parent)
    : MarkdownText(text, dark, Style(), parent)
{
}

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

QList<MarkdownText::Block> MarkdownText::parseBlocks(const QString &text)
{
    QList<Block> blocks;
    const QStringList lines = text.split(QLatin1Char('\n'));
    blocks.reserve(lines.size());
    for (const QString &line : lines) {
        const QRegularExpressionMatch heading = headingPattern().match(line);
        if (heading.hasMatch()) {
            blocks.append({BlockType::heading, heading.captured(1), {}});
            continue;
        }
        const QRegularExpressionMatch item = listPattern().match(line);
        if (item.hasMatch()) {
            const QString marker = item.captured(1);
            const bool bullet = marker == QLatin1String("-") || marker == QLatin1String("*");
            blocks.append({BlockType::listItem, item.captured(2), bullet ? QStringLiteral("•") : marker});
            continue;
        }
        blocks.append({BlockType::paragraph, line, {}});
    }
    return blocks;
}

void MarkdownText::rebuild()
{
    for (QWidget *w : std::as_const(_blockWidgets))
        delete w;
    _blockWidgets.clear();
    while (QLayoutItem *item = _column->takeAt(0))
        delete item;

    const QColor strong = _dark ? kStrongDark : kStrongLight;
    const QColor body = alpha(_dark ? kBodyDark : kBodyLight, 0.9);
    const QColor blue = _dark ? kLinkDark : kLinkLight;
    const qreal lineHeight = _style.fontSize * _style.lineHeight;

    QTextCharFormat bodyFormat;
    bodyFormat.setFont(fontAt(_style.fontSize, QFont::Normal, this));
    bodyFormat.setForeground(body);
    QTextCharFormat bold = bodyFormat;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(strong);
    QTextCharFormat code = bodyFormat;
    code.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    code.setFontFixedPitch(true);
    code.setFontPointSize(fontAt(kCodeSize, QFont::Normal, this).pointSizeF());
    code.setForeground(strong);
    code.setBackground(alpha(_dark ? kCodeBgDark : kCodeBgLight, 0.5));
    QTextCharFormat link = bodyFormat;
    link.setFontWeight(QFont::Medium);
    link.setForeground(alpha(blue, 0.8));
    link.setFontUnderline(true);
    link.setUnderlineColor(alpha(blue, 0.3));
    const MarkdownSpans::Formats bodyFormats{bodyFormat, bold, code, link};

    QTextCharFormat headingPlain = bodyFormat;
    headingPlain.setFont(fontAt(kHeadingSize, QFont::Bold, this));
    headingPlain.setForeground(strong);
    QTextCharFormat headingLink = link;
    headingLink.setFontWeight(QFont::Bold);
    const MarkdownSpans::Formats headingFormats{headingPlain, headingPlain, code, headingLink};

    auto makeView = [&](const QString &text, const MarkdownSpans::Formats &formats, qreal height, int top, int bottom,
                        bool selectable, QWidget *parent) {
        auto *view = new BlockView(selectable, parent);
        QTextCursor cursor(view->document());
        QTextBlockFormat block;
        block.setLineHeight(height, QTextBlockFormat::FixedHeight);
        block.setTopMargin(top);
        block.setBottomMargin(bottom);
        cursor.setBlockFormat(block);
        QList<MarkdownSpans::Span> spans = MarkdownSpans::parseLine(text, kLinkRule);
        // A carriage return left by CR LF text would start a new line in
        // the document; it draws as nothing.
        for (MarkdownSpans::Span &span : spans)
            span.text.remove(QLatin1Char('\r'));
        MarkdownSpans::insertSpans(cursor, spans, formats);
        view->fitHeight(view->document()->size().height());
        return view;
    };

    for (const Block &b : parseBlocks(_text)) {
        QWidget *w = nullptr;
        switch (b.type) {
        case BlockType::heading:
            w = makeView(b.text, headingFormats, kHeadingSize * _style.lineHeight, 8, 4, false, this);
            break;
        case BlockType::listItem: {
            w = new QWidget(this);
            w->setObjectName(QStringLiteral("markdownListItem"));
            auto *row = new QHBoxLayout(w);
            row->setContentsMargins(4, 2, 0, 2);
            row->setSpacing(0);
            auto *marker = new QLabel(b.marker, w);
            marker->setObjectName(QStringLiteral("markdownMarker"));
            marker->setTextFormat(Qt::PlainText);
            marker->setFont(fontAt(_style.fontSize, QFont::Bold, this));
            marker->setFixedSize(kMarkerWidth, int(std::ceil(lineHeight)));
            marker->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            const QColor markerColor = alpha(blue, 0.7);
            marker->setStyleSheet(QStringLiteral("color: rgba(%1,%2,%3,%4);")
                                      .arg(markerColor.red())
                                      .arg(markerColor.green())
                                      .arg(markerColor.blue())
                                      .arg(markerColor.alphaF()));
            row->addWidget(marker, 0, Qt::AlignTop);
            row->addWidget(makeView(b.text, bodyFormats, lineHeight, 0, 0, _style.selectable, w), 1);
            break;
        }
        case BlockType::paragraph:
            if (TextSpace::trimmed(b.text).isEmpty()) {
                w = new QWidget(this);
                w->setObjectName(QStringLiteral("markdownGap"));
                w->setFixedHeight(kEmptyGap);
            } else {
                w = makeView(b.text, bodyFormats, lineHeight, 1, 1, _style.selectable, this);
            }
            break;
        }
        _column->addWidget(w);
        _blockWidgets.append(w);
    }
    updateGeometry();
}

QStringList extractTaskSuggestions(const QString &text)
{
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
            QString itemText = item.capturedLength(1) > 0 ? item.captured(1) : item.captured(2);
            itemText = TextSpace::trimmed(itemText.remove(QLatin1Char('*')));
            if (deadline.match(itemText).hasMatch() || action.match(itemText).hasMatch())
                take(itemText);
        } else if (deadline.match(line).hasMatch() && action.match(line).hasMatch()) {
            QString plain = line;
            plain.remove(QLatin1Char('*'));
            plain.remove(leadingMarks);
            take(TextSpace::trimmed(plain));
        }
        if (found.size() >= kMax)
            break;
    }
    return found;
}
