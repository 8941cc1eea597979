/*
 * Fills a chat that has no messages with a centred, scrollable column: a star mark, two lines of
 * text and a card for each suggested prompt. hints() turns a fixed table into texts in the given
 * language, and the constructor makes one card from each entry. A card paints itself and, when
 * clicked, emits its prompt, which the constructor's connection hands to the callback it was
 * given. The texts are translated while the column is built, and the accent and theme are passed
 * to the cards at that point too.
 */
#include "widgets/chat/empty_chat_hints.h"

#include "theme/app_theme.h"
#include "widgets/chat/chat_glyphs.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// Works on its own copy, so the caller's colour stays as it was. The opacity runs from 0 to 1 and
// replaces whatever the colour had; it does not multiply it.
QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

// The glinting stars over the title.
class StarsMark : public QWidget
{
public:
    StarsMark(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , _color(color)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ChatGlyph::paint(p, QRectF(rect()), ChatGlyph::Kind::sparkles, _color);
    }

private:
    QColor _color;
};
} // namespace

// ---------------------------------------------------------------- card

HintCard::HintCard(const HintData &hint, const QColor &accent, bool dark, QWidget *parent)
    : QWidget(parent)
    , _hint(hint)
    , _accent(accent)
    , _dark(dark)
{
    setObjectName(QStringLiteral("hintCard"));
    setCursor(Qt::PointingHandCursor);
    // paintEvent() places the text by fixed offsets that count on this height: the title takes 13
    // to 33 and the subtitle 33 to 51, leaving 13 px above and below.
    setFixedHeight(64);
    setMinimumWidth(200);
    setMaximumWidth(EmptyChatHints::kMaxWidth);
}

void HintCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the 1 px border falls on whole pixels and is not clipped at
    // the edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Black or white at a very low opacity tints the card slightly against its background, and
    // hovering only raises that opacity.
    const QColor ink = _dark ? QColor(Qt::white) : QColor(Qt::black);
    p.setPen(QPen(alpha(ink, _hovered ? 0.14 : 0.08), 1));
    p.setBrush(alpha(ink, _hovered ? 0.05 : 0.025));
    p.drawRoundedRect(r, 12, 12);

    QFont emojiFont = AppTheme::font(20);
    p.setFont(emojiFont);
    p.setPen(_dark ? QColor(0xE4, 0xE4, 0xE4) : QColor(0x11, 0x18, 0x27));
    p.drawText(QRectF(14, 0, 30, height()), Qt::AlignVCenter | Qt::AlignLeft, _hint.emoji);

    const qreal textLeft = 52;
    // The 40 px kept on the right hold the arrow and a gap. At the minimum width of 200 the text
    // gets 108 px and ends at 160, and the arrow spans 168 to 184.
    const qreal textWidth = width() - textLeft - 40;
    const QFont titleFont = AppTheme::font(13, QFont::DemiBold);
    const QFont subFont = AppTheme::font(12);
    // The pen is still the one set for the emoji, so the title shares its colour; the subtitle
    // sets its own grey.
    p.setFont(titleFont);
    p.drawText(QRectF(textLeft, 13, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(_hint.title, Qt::ElideRight, int(textWidth)));
    p.setFont(subFont);
    p.setPen(QColor(0x9C, 0xA3, 0xAF));
    p.drawText(QRectF(textLeft, 33, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(subFont).elidedText(_hint.subtitle, Qt::ElideRight, int(textWidth)));
    ChatGlyph::paint(p, QRectF(width() - 32, (height() - 16) / 2.0, 16, 16), ChatGlyph::Kind::arrowUpRight,
                     alpha(_accent, 0.6));
}

// Hovering only flips a flag and asks for a repaint; paintEvent() picks the stronger border and
// fill from it.
void HintCard::enterEvent(QEnterEvent *)
{
    _hovered = true;
    update();
}

void HintCard::leaveEvent(QEvent *)
{
    _hovered = false;
    update();
}

void HintCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has since left it,
    // so the position check lets a user cancel by dragging off the card. What is sent is the
    // prompt, not the title shown.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped(_hint.prompt);
}

// ---------------------------------------------------------------- hints

QList<HintData> EmptyChatHints::hints(const S &s)
{
    struct Entry
    {
        // A string and not a single character, because an emoji can take several code points: the
        // computer's is U+1F5A5 followed by U+FE0F.
        const char32_t *emoji;
        const char *title;
        const char *subtitle;
        const char *prompt;
    };
    // QT_TRANSLATE_NOOP only marks a text for the translation tools and leaves it in English; the
    // lookup happens in the loop below. The context named here has to match the one passed to
    // tx(), or the translation is not found.
    static const Entry kHints[] = {
        {U"📅", QT_TRANSLATE_NOOP("EmptyChatHints", "Managing your schedule: where to start?"),
         QT_TRANSLATE_NOOP("EmptyChatHints", "Ask in the chat below, e.g. \"Sort out this week's to-dos\""),
         QT_TRANSLATE_NOOP("EmptyChatHints", "Sort out this week's schedule and set priorities")},
        {U"\U0001F5A5\uFE0F", QT_TRANSLATE_NOOP("EmptyChatHints", "Control the computer live with Computer Use"),
         QT_TRANSLATE_NOOP("EmptyChatHints", "Turn on Computer Use from the input's + button"),
         QT_TRANSLATE_NOOP("EmptyChatHints", "Open Chrome and summarize today's top 5 IT news headlines")},
        {U"📝", QT_TRANSLATE_NOOP("EmptyChatHints", "Your notes become your schedule"),
         QT_TRANSLATE_NOOP("EmptyChatHints", "Write to-dos in a memo and AI turns them into a schedule"),
         QT_TRANSLATE_NOOP("EmptyChatHints", "Prepare materials for tomorrow's 3 PM team meeting")},
        {U"🔎", QT_TRANSLATE_NOOP("EmptyChatHints", "Hand off web tasks this project needs"),
         QT_TRANSLATE_NOOP("EmptyChatHints", "Searching, organizing, booking and more, done for you"),
         QT_TRANSLATE_NOOP("EmptyChatHints", "Search the latest on this project and summarize it")},
    };
    // Built afresh on each call, so the same table serves whichever language the caller passes.
    QList<HintData> out;
    for (const Entry &e : kHints)
        out.append({QString::fromUcs4(e.emoji), s.tx("EmptyChatHints", e.title), s.tx("EmptyChatHints", e.subtitle),
                    s.tx("EmptyChatHints", e.prompt)});
    return out;
}

EmptyChatHints::EmptyChatHints(std::function<void(const QString &)> onChoose, const QColor &accent, bool dark,
                               const S &s, QWidget *parent)
    : QScrollArea(parent)
    , _onChoose(std::move(onChoose))
{
    setObjectName(QStringLiteral("emptyChatHints"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    // Created without a parent, as setWidget() below hands it over to the scroll area.
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(16, 16, 16, 16);
    auto *columnBox = new QWidget(page);
    columnBox->setMaximumWidth(kMaxWidth);
    auto *column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // This stretch and its twin after the cards centre the column vertically; in a short panel
    // they shrink away and the page scrolls.
    column->addStretch(1);
    auto *stars = new StarsMark(alpha(accent, 0.45), columnBox);
    column->addWidget(stars, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto *title = new QLabel(s.tx("EmptyChatHints", "How can I help?"), columnBox);
    title->setFont(AppTheme::font(16, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: #6B7280; background: transparent;"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *subtitle = new QLabel(s.tx("EmptyChatHints", "Tap one below to get started"), columnBox);
    subtitle->setFont(AppTheme::font(12));
    subtitle->setStyleSheet(QStringLiteral("color: rgba(156, 163, 175, 0.8); background: transparent;"));
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(subtitle);
    column->addSpacing(10);
    for (const HintData &hint : hints(s)) {
        auto *card = new HintCard(hint, accent, dark, columnBox);
        connect(card, &HintCard::tapped, this, [this](const QString &prompt) {
            // Calling an empty std::function throws, so without a callback a tap does nothing.
            if (_onChoose)
                _onChoose(prompt);
        });
        column->addWidget(card);
    }
    column->addStretch(1);
    outer->addStretch(1);
    // Weights of 1, 100 and 1 give the column nearly all the width until it reaches its maximum;
    // beyond that the two sides share the rest equally and keep it centred.
    outer->addWidget(columnBox, 100);
    outer->addStretch(1);
    setWidget(page);
}

// Searches the page's widget tree at each call, at any depth, so it relies on the constructor
// having set the page.
QList<HintCard *> EmptyChatHints::cards() const { return widget()->findChildren<HintCard *>(); }
