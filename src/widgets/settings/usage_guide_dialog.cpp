/*
 * Lays out a fixed guide on a card: a header with a close icon, three numbered steps and a
 * confirming button. The constructor builds it all once, calling _usageGuideStep for each row;
 * that method also records the row's texts, so the lists follow the order on screen. StepIcon
 * paints the numbered icon at the left of a row. The confirming button accepts the dialog and the
 * close icon rejects it.
 */
#include "widgets/settings/usage_guide_dialog.h"

#include "l10n/strings.h"
#include "theme/app_theme.h"
#include "widgets/common/tap_box.h"
#include "widgets/settings/settings_dialog_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An icon in a tinted rounded square, with the step's number in its lower
// right corner.
class StepIcon : public QWidget
{
public:
    StepIcon(GlyphIcon::Kind kind, int number, QWidget *parent)
        : QWidget(parent)
        , _kind(kind)
        , _number(number)
    {
        // Room for the 36 px tile and the badge, which ends at 24 + 16 = 40 and so hangs 4 px over
        // the tile's right and bottom edges.
        setFixedSize(40, 40);
    }

protected:
    // Paints from back to front: tile, glyph, badge, number. The badge has to follow the tile and
    // glyph, as it covers the tile's corner.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = AppTheme::accentBlue;
        p.setPen(Qt::NoPen);
        // A copy, so that the glyph and the badge below still get the opaque accent.
        QColor tint = accent;
        tint.setAlphaF(0.12);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(0, 0, 36, 36), 10, 10);
        // Centres the 20 px glyph in the 36 px tile: (36 - 20) / 2 = 8 on each side.
        GlyphIcon::paint(p, QRectF(8, 8, 20, 20), _kind, accent);
        p.setBrush(accent);
        p.drawEllipse(QRectF(24, 24, 16, 16));
        // Text is drawn with the pen, which was switched off for the outlines of the shapes, so it
        // needs a colour before drawText().
        p.setPen(Qt::white);
        p.setFont(AppTheme::font(9, QFont::Bold));
        p.drawText(QRectF(24, 24, 16, 16), Qt::AlignCenter, QString::number(_number));
    }

private:
    GlyphIcon::Kind _kind;
    int _number;
};

} // namespace

// The button is made in the initializer list, which works because the base class, and with it
// card(), is constructed first. It gets its place in the column only at the end of the body.
UsageGuideDialog::UsageGuideDialog(bool korean, bool dark, QWidget *parent)
    : BarrierDialog(parent)
    , _dark(dark)
    , _gotIt(new QPushButton(S::of(korean).tx("UsageGuideDialog", "Got it"), card()))
{
    setObjectName(QStringLiteral("usageGuideDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Set before the header is built, because the heading label takes its text from windowTitle().
    setWindowTitle(S::of(korean).tx("UsageGuideDialog", "Zarvo User Guide"));
    // Rounder than the other settings dialogs: this card is a guide, not a form.
    card()->setStyleSheet(SettingsStyle::cardCss(dark) + SettingsStyle::dialogCss(dark)
                          + QStringLiteral("QFrame#dialogCard { border-radius: 18px; }"));
    const ThemeData t = AppTheme::current(dark);
    const QColor accent = AppTheme::accentBlue;

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *book = new QLabel(card());
    book->setFixedSize(40, 40);
    book->setAlignment(Qt::AlignCenter);
    // The pixmap is made for the screen's pixel ratio, so the icon stays sharp on a scaled
    // display.
    book->setPixmap(GlyphIcon::pixmap(GlyphIcon::Kind::book, 22, accent, devicePixelRatioF()));
    book->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(SettingsStyle::rgba(accent, 0.12)));
    header->addWidget(book, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(windowTitle(), card());
    title->setFont(AppTheme::font(17, QFont::Bold));
    _subtitle = S::of(korean).tx("UsageGuideDialog", "The quick flow shown on first start.");
    auto *subtitle = new QLabel(_subtitle, card());
    subtitle->setProperty("role", QStringLiteral("help"));
    subtitle->setFont(AppTheme::font(12));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto *close = new TapBox(card());
    close->setObjectName(QStringLiteral("usageGuideClose"));
    close->setFixedSize(28, 28);
    close->setCursor(Qt::PointingHandCursor);
    // Runs at each repaint, so the colour follows the hover state. The 16 px icon sits in the
    // middle of the 28 px box: (28 - 16) / 2 = 6.
    close->setPainter([](QPainter &p, const TapBox &box) {
        const ThemeData th = AppTheme::current(AppTheme::isDark);
        GlyphIcon::paint(p, QRectF(6, 6, 16, 16), GlyphIcon::Kind::close, box.isHovered() ? th.mainText : th.secondaryText);
    });
    close->setOnTap([this] { reject(); });
    _closeIcon = close;
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addSpacing(22);

    // The numbers are written by hand, so a step that is added or moved needs its own number
    // changed too.
    column->addWidget(_usageGuideStep(
        1, GlyphIcon::Kind::note, S::of(korean).tx("UsageGuideDialog", "Write notes freely"),
        S::of(korean).tx("UsageGuideDialog", "Use the memo editor for tasks, schedules, and ideas. Natural sentences are enough.")));
    column->addWidget(_usageGuideStep(
        2, GlyphIcon::Kind::stars, S::of(korean).tx("UsageGuideDialog", "AI organizes tasks automatically"),
        S::of(korean).tx("UsageGuideDialog", "Zarvo extracts tasks, priorities, and deadlines into the task box.")));
    // The final true marks the last step, which gets no connecting line and no space below it. A
    // step added after this one has to take that argument over.
    column->addWidget(_usageGuideStep(
        3, GlyphIcon::Kind::chat, S::of(korean).tx("UsageGuideDialog", "Ask the AI chat to do more"),
        S::of(korean).tx("UsageGuideDialog", "Use the bottom chat bar for schedule edits, task changes, web search, and agent work."),
        true));
    column->addSpacing(22);

    _gotIt->setObjectName(QStringLiteral("usageGuideGotIt"));
    SettingsStyle::setKind(_gotIt, "filled");
    _gotIt->setMinimumHeight(40);
    column->addWidget(_gotIt);
    connect(_gotIt, &QPushButton::clicked, this, &QDialog::accept);
    Q_UNUSED(t);
}

QRect UsageGuideDialog::cardRect() const
{
    return SettingsStyle::centredCard(size(), card(), kCardWidth);
}

void UsageGuideDialog::showEvent(QShowEvent *event)
{
    BarrierDialog::showEvent(event);
    _gotIt->setFocus();
}

// Builds one row with the icon and line at the left and the texts at the right. The row belongs to
// the card, but the caller still has to add it to the column.
QWidget *UsageGuideDialog::_usageGuideStep(int number, GlyphIcon::Kind icon, const QString &title, const QString &body,
                                           bool isLast)
{
    _titles << title;
    _bodies << body;
    const ThemeData t = AppTheme::current(_dark);
    auto *step = new QWidget(card());
    auto *row = new QHBoxLayout(step);
    // The 6 px at the bottom keep one step's line from touching the next icon; the last row has
    // nothing below it to keep clear of.
    row->setContentsMargins(0, 0, 0, isLast ? 0 : 6);
    row->setSpacing(14);
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(new StepIcon(icon, number, step), 0, Qt::AlignHCenter);
    if (!isLast) {
        // The thin line down to the next step's icon.
        auto *line = new QFrame(step);
        line->setFixedWidth(2);
        line->setMinimumHeight(12);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(t.cardBorder.name()));
        // The stretch lets the line fill whatever height the texts give the row, so it grows when
        // a body wraps onto more lines. The minimum of 12 px keeps it visible beside short texts.
        left->addWidget(line, 1, Qt::AlignHCenter);
    }
    row->addLayout(left);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleLabel = new QLabel(title, step);
    titleLabel->setFont(AppTheme::font(14, QFont::Bold));
    auto *bodyLabel = new QLabel(body, step);
    bodyLabel->setProperty("role", QStringLiteral("help"));
    bodyLabel->setFont(AppTheme::font(12));
    bodyLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(bodyLabel);
    if (!isLast)
        texts->addSpacing(14);
    // Takes up spare height, so the title stays at the top beside the icon.
    texts->addStretch(1);
    row->addLayout(texts, 1);
    return step;
}
