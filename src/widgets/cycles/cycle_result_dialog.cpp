/*
 * Lays out one cycle's result as a card: a header tinted by the outcome, a scrolling Markdown body
 * and a footer with three buttons. The constructor does nearly all the work: it copies the result
 * text out of the cycle, derives the task suggestions from that copy and connects the buttons to
 * the memo, the chat and the clipboard. A button that does its work closes the dialog with
 * accept(), and the memo and copy notices then appear on the host window. cardRect() sizes the
 * card from the content built here.
 */
#include "widgets/cycles/cycle_result_dialog.h"

#include "models/cycle_task.h"
#include "providers/chat/chat_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/filled_box.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/tap_box.h"
#include "widgets/common/transient_notice.h"
#include "widgets/cycles/cycle_format.h"
#include "widgets/cycles/cycle_parts.h"
#include "widgets/cycles/markdown_text.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The dialog's colours, then its pieces.
using CycleParts::kBlue;
using CycleParts::kDurationViolet;
using CycleParts::kGreen;
using CycleParts::kGrey;
using CycleParts::kViolet;
using CycleParts::actionButton;
using CycleParts::badge;
using CycleParts::faded;
using CycleParts::failRed;
using CycleParts::fillCard;
using CycleParts::iconBox;
using CycleParts::seeThrough;
using CycleParts::withAlpha;

namespace {

// The header of the full result: a tint of the outcome with the card's
// rounded top corners.
class ResultHeader : public QWidget
{
public:
    ResultHeader(const QColor &fill, QWidget *parent)
        : QWidget(parent)
        , _fill(fill)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The card's rounded box, reaching a radius below the header: only
        // its top corners fall inside.
        constexpr int r = 16;
        QPainter p(this);
        // The 16 px added below push the lower rounded corners outside the widget, where painting
        // is clipped, so the header meets the body with a straight edge.
        FilledBox::paint(p, rect().adjusted(0, 0, 0, r), _fill, {}, r);
    }

private:
    QColor _fill;
};

} // namespace

// The cycle is read only during construction; the handlers work later from _result and
// _suggestions. A cycle without a result gives an empty text and so an empty suggestion list.
CycleResultDialog::CycleResultDialog(ZarvoProvider &provider, const CycleTask &cycle, QWidget *parent)
    : BarrierDialog(parent)
    , _provider(provider)
    , _host(parent ? parent->window() : nullptr)
    , _result(cycle.lastResult.value_or(QString()))
    , _suggestions(extractTaskSuggestions(_result))
{
    setObjectName(QStringLiteral("cycleResultDialog"));
    const bool dark = provider.isDarkMode();
    const ThemeData theme = AppTheme::current(dark);
    // A cycle with no recorded outcome is shown as failed.
    const bool success = cycle.lastSuccess.value_or(false);
    const QColor tint = success ? kGreen : failRed(dark);
    QWidget *box = fillCard(card(), theme);
    auto *column = new QVBoxLayout(box);
    // No margins or spacing here, so that the header's tint reaches the edges of the box; each
    // section sets its own margins instead.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header, tinted with the outcome.
    auto *header = new ResultHeader(faded(tint, dark ? 0.14 : 0.08), box);
    header->setObjectName(QStringLiteral("resultHeader"));
    auto *headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(18, 16, 12, 14);
    headRow->setSpacing(12);
    auto *circle = new TapBox(header);
    circle->setInteractive(false);
    circle->setFixedSize(36, 36);
    // The colour and outcome are captured by value because painting happens after the
    // constructor's locals are gone. The 20 px icon is centred in the 36 px circle: (36 - 20) / 2
    // = 8.
    circle->setPainter([tint, success](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(tint, 0.16));
        p.drawEllipse(QRectF(box.rect()));
        CycleIcons::paint(p, QRectF(8, 8, 20, 20),
                          success ? CycleIcons::Any(GlyphIcon::Kind::checkCircle)
                                  : CycleIcons::Any(CycleIcons::Kind::errorCircle),
                          tint);
    });
    headRow->addWidget(circle, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(6);
    auto *name = new ElidedLabel(2, header);
    name->setObjectName(QStringLiteral("resultTitle"));
    name->setFont(AppTheme::font(16, QFont::Bold));
    name->setColor(theme.mainText);
    name->setText(cycle.name);
    titles->addWidget(name);
    // The run time and the duration are optional independently. With neither, no row is added, so
    // the title does not carry an empty line below it.
    if (cycle.lastRunAt || cycle.lastExecutionMs) {
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        if (cycle.lastRunAt) {
            chips->addWidget(badge(CycleFormat::resultDate(*cycle.lastRunAt), GlyphIcon::Kind::calendar, kBlue, header));
            chips->addWidget(badge(CycleFormat::resultClock(*cycle.lastRunAt), CycleIcons::Kind::clock, kBlue, header));
        }
        if (cycle.lastExecutionMs)
            chips->addWidget(badge(CycleFormat::formatDuration(*cycle.lastExecutionMs), CycleIcons::Kind::timer,
                                   kDurationViolet, header));
        chips->addStretch();
        titles->addLayout(chips);
    }
    headRow->addLayout(titles, 1);
    auto *close = iconBox(GlyphIcon::Kind::close, 28, theme.secondaryText, header, 16);
    close->setObjectName(QStringLiteral("resultClose"));
    close->setCursor(Qt::PointingHandCursor);
    close->setOnTap([this] { reject(); });
    headRow->addWidget(close, 0, Qt::AlignTop);
    column->addWidget(header);

    // Body.
    _scroll = new QScrollArea(box);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, which lets the Markdown wrap; with the horizontal bar
    // off, wider text could not be scrolled to.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() below takes ownership of it.
    auto *bodyBox = new QWidget;
    auto *bodyColumn = new QVBoxLayout(bodyBox);
    bodyColumn->setContentsMargins(20, 14, 20, 14);
    _body = new MarkdownText(_result, dark, bodyBox);
    bodyColumn->addWidget(_body);
    // Takes up the spare height when the result is shorter than the viewport, keeping the text at
    // the top.
    bodyColumn->addStretch();
    _scroll->setWidget(bodyBox);
    seeThrough(_scroll);
    column->addWidget(_scroll, 1);

    // Footer.
    auto *line = new QFrame(box);
    line->setFixedHeight(1);
    setFillColor(line, theme.divider);
    column->addWidget(line);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 10, 16, 14);
    footer->setSpacing(8);
    const int n = int(_suggestions.size());
    const bool any = n > 0;
    // Three suggestions give "Extract (3)". With none the button stays enabled but turns grey with
    // a plain arrow cursor, and its click handler returns at once.
    _extract = actionButton(any ? tx("CyclePanel", "Extract (") + QString::number(n) + QLatin1Char(')')
                                : tx("CyclePanel", "No tasks"),
                            any ? kGreen : kGrey, box);
    _extract->setObjectName(QStringLiteral("resultExtract"));
    _extract->setIcon(QIcon());
    if (!any)
        _extract->setCursor(Qt::ArrowCursor);
    _toChat = actionButton(tx("CyclePanel", "To chat"), kBlue, box);
    _toChat->setObjectName(QStringLiteral("resultToChat"));
    _copy = actionButton(tx("CyclePanel", "Copy"), kViolet, box);
    _copy->setObjectName(QStringLiteral("resultCopy"));
    // Draws at twice the size, 28 x 28 pixels for a 14 x 14 icon, so the glyph stays sharp on
    // high-density screens. The ratio is set before the painter opens, so the drawing coordinates
    // remain 0 to 14.
    auto iconFor = [](QPushButton *b, const CycleIcons::Any &icon, const QColor &color) {
        QPixmap pm(QSize(14, 14) * 2);
        pm.setDevicePixelRatio(2);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        CycleIcons::paint(p, QRectF(0, 0, 14, 14), icon, color);
        // The painter must let go of the pixmap before the icon takes its copy.
        p.end();
        b->setIcon(QIcon(pm));
    };
    iconFor(_extract, CycleIcons::Kind::checklist, any ? kGreen : kGrey);
    iconFor(_toChat, GlyphIcon::Kind::chat, kBlue);
    iconFor(_copy, CycleIcons::Kind::copy, kViolet);
    footer->addWidget(_extract);
    footer->addWidget(_toChat);
    footer->addStretch();
    footer->addWidget(_copy);
    column->addLayout(footer);

    connect(_extract, &QPushButton::clicked, this, [this] {
        if (_suggestions.isEmpty())
            return;
        // The list and the host are copied to locals, and the notice is worded before accept(), so
        // nothing after the close reads a member of the dialog. The host is a guarded pointer: if
        // the window is gone by then, the notice is skipped.
        const QStringList lines = _suggestions;
        const QPointer<QWidget> host = _host;
        _provider.memo().addExtractedTasksToMemo(lines);
        const QString notice = tx("CyclePanel", "Added %1 tasks to memo").arg(lines.size());
        accept();
        if (host)
            TransientNotice::show(host, notice, false, kGreen, kExtractNoticeMs);
    });
    connect(_toChat, &QPushButton::clicked, this, [this] {
        // The chat receives the translated lead-in, a blank line and the whole Markdown source,
        // not the rendered text.
        _provider.chat().prefillChat(tx("CyclePanel", "Based on this cycle result, help me with the next step:")
                                     + QStringLiteral("\n\n") + _result);
        accept();
    });
    connect(_copy, &QPushButton::clicked, this, [this] {
        // Copies the Markdown source with its marks, whatever part of the body is selected.
        QGuiApplication::clipboard()->setText(_result);
        const QPointer<QWidget> host = _host;
        const QString notice = tx("CyclePanel", "Result copied");
        accept();
        if (host)
            TransientNotice::show(host, notice, false, kViolet, kCopyNoticeMs);
    });
}

QString CycleResultDialog::tx(const char *context, const char *source) const
{
    return _provider.s().tx(context, source);
}

// Starts from the card's size hint, swaps the scroll area's hint for the real height of its
// content, then limits the result to the window and kMaxHeight. With a card hint of 300, a scroll
// hint of 120 and a body of 500, that is 300 - 120 + 500 + 2 = 682, cut to 680 in a tall enough
// window. Past the limit the body scrolls. The outer max() calls keep a tiny window from giving a
// negative size.
QRect CycleResultDialog::cardRect() const
{
    const int w = std::max(0, std::min(kMaxWidth, width() - 2 * kSideMargin));
    QWidget *body = _scroll ? _scroll->widget() : nullptr;
    int wanted = card()->sizeHint().height();
    if (body) {
        const int bodyHeight = body->hasHeightForWidth() ? body->heightForWidth(w) : body->sizeHint().height();
        wanted = wanted - _scroll->sizeHint().height() + bodyHeight + 2;
    }
    const int h = std::max(0, std::min({wanted, height() - 2 * kSideMargin, kMaxHeight}));
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}
