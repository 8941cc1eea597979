/*
 * Builds one row for a mail, with its subject, sender, optional account badge and snippet, and
 * below them a fold-out box for an instruction to the AI. The static helpers turn the mail's
 * values into display text, and the constructor and contextText share them, so the row and the
 * prompt agree. The link is worked out once, at construction, and decides both the hand cursor and
 * whether a click opens anything. _aiOpen is the box's one state: toggleAi flips it, the button's
 * painter picks its glyph from it, and the end of the animation hides the box by it.
 */
#include "widgets/connectors/gmail_row.h"

#include "providers/chat/chat_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "utils/text_cut.h"
#include "utils/url_utils.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/plain_tooltip.h"
#include "widgets/common/tap_box.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// c is a copy, so the caller's colour keeps its own alpha; a runs from 0 to 1.
QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

// Snippets and sender names pass through here, so the format is fixed to plain text: QLabel's
// default detection would render tags found in them. The parent owns the label.
QLabel *text(const QString &s, int px, QFont::Weight w, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(s, parent);
    l->setFont(AppTheme::font(px, w));
    l->setTextFormat(Qt::PlainText);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// A label that elides its one line to the width it gets. What it shows
// comes from a sender: drawn as written, never as markup a sender could
// style or link with.
class ElideLabel : public QLabel
{
public:
    explicit ElideLabel(QWidget *parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
    }
    // The whole string is kept apart because text() holds only the elided form. The refit here is
    // needed since a new text need not bring a resize.
    void setFull(const QString &s)
    {
        _full = s;
        setToolTip(plainToolTip(s));
        refit();
    }
    // A plain QLabel asks for the width of its text, which would stop the layout from narrowing
    // the row. With a minimum of 10 it can shrink, and refit cuts the text to match.
    QSize minimumSizeHint() const override { return {10, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        refit();
    }

private:
    // Cuts from _full, not from the shown text, so a label that grows gets its lost characters
    // back.
    void refit() { setText(fontMetrics().elidedText(_full, Qt::ElideRight, std::max(10, width()))); }
    QString _full;
};
} // namespace

// A subject of nothing but spaces counts as missing; any other is returned untrimmed.
QString GmailRow::subjectOf(const MailMap &mail)
{
    const QString s = mail.value(QStringLiteral("subject"));
    return s.trimmed().isEmpty() ? QStringLiteral("(No subject)") : s;
}

QString GmailRow::shortFrom(const QString &from)
{
    if (from.isEmpty())
        return {};
    // A display name before an angle-bracketed address. \s as in the
    // ECMAScript pattern: any Unicode space, U+3000 included.
    static const QRegularExpression named(QStringLiteral("^(.+?)[\\s\\x{00A0}\\x{3000}\\x{FEFF}]*<"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    // For "Support Team" <...> with its quotes, the lazy group stops before the space and bracket,
    // and the quotes are stripped below, leaving Support Team. The group needs at least one
    // character, so a bare <...> does not match and is used whole, brackets included.
    const QRegularExpressionMatch m = named.match(from);
    QString name = (m.hasMatch() ? m.captured(1) : from).trimmed();
    if (name.startsWith(QLatin1Char('"')))
        name.remove(0, 1);
    if (name.endsWith(QLatin1Char('"')))
        name.chop(1);
    // A name of 18 units stays as it is; one of 19 is cut and gets the ellipsis.
    if (name.size() > kFromMax)
        return leftWhole(name, kFromMax) + QStringLiteral("…");
    return name;
}

QString GmailRow::snippetOf(const MailMap &mail) { return mail.value(QStringLiteral("snippet")).trimmed(); }

// The mail's own webLink wins; without it a Gmail address is built from the id. With neither the
// result is empty, which makes the row untappable.
QString GmailRow::openHref(const MailMap &mail)
{
    const QString web = mail.value(QStringLiteral("webLink")).trimmed();
    if (!web.isEmpty())
        return web;
    const QString id = mail.value(QStringLiteral("id"));
    if (id.isEmpty())
        return {};
    return QStringLiteral("https://mail.google.com/mail/u/0/#inbox/") + id;
}

// The limit and the cut differ: 30 units are shown in full, while 31 are cut at 28 and get an
// ellipsis.
QString GmailRow::accountBadgeText(const QString &account)
{
    return account.size() > kAccountMax ? leftWhole(account, kAccountCut) + QStringLiteral("…") : account;
}

// The message handed to the chat's AI as it is: a prompt, whose wording the
// chat's handling expects, not one of the row's texts.
QString GmailRow::contextText(const MailMap &mail, const QString &instruction)
{
    // The subject line is there even for a mail without one, as subjectOf supplies a fallback,
    // while empty sender and snippet lines are left out. A mail with only a subject and a blank
    // instruction gives four lines: heading, subject, an empty line and the default question.
    QStringList lines{QStringLiteral("📧 이메일 컨텍스트"), QStringLiteral("제목: ") + subjectOf(mail)};
    const QString from = shortFrom(mail.value(QStringLiteral("from")));
    if (!from.isEmpty())
        lines << QStringLiteral("발신: ") + from;
    const QString snippet = snippetOf(mail);
    if (!snippet.isEmpty())
        lines << QStringLiteral("내용 미리보기: ") + snippet;
    lines << QString();
    const QString ask = instruction.trimmed();
    lines << (ask.isEmpty() ? QStringLiteral("이 이메일에 대해 어떻게 처리할까요?") : QStringLiteral("📌 지시사항: ") + ask);
    return lines.join(QLatin1Char('\n'));
}

GmailRow::GmailRow(ZarvoProvider &provider, const MailMap &mail, const QColor &accent, bool showAccount,
                   QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _mail(mail)
    , _accent(accent)
    , _href(openHref(mail))
{
    setObjectName(QStringLiteral("gmailRow"));
    const ThemeData t = AppTheme::current(AppTheme::isDark);
    if (!_href.isEmpty())
        setCursor(Qt::PointingHandCursor);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);
    outer->setSpacing(6);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *dot = new TapBox(this);
    dot->setInteractive(false);
    dot->setFixedSize(8, 8);
    // The accent is captured by value because the painter runs long after the constructor's
    // reference parameter is gone.
    dot->setPainter([accent](QPainter &p, const TapBox &b) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(QRectF(b.rect()));
    });
    row->addWidget(dot, 0, Qt::AlignTop);
    row->setAlignment(dot, Qt::AlignTop);

    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    auto *subject = new ElideLabel(this);
    subject->setFont(AppTheme::font(13, QFont::Bold));
    QPalette sp = subject->palette();
    sp.setColor(QPalette::WindowText, t.mainText);
    subject->setPalette(sp);
    subject->setFull(subjectOf(mail));
    _subject = subject;
    line->addWidget(subject, 1);
    const QString from = shortFrom(mail.value(QStringLiteral("from")));
    // Without a sender no label is made, so fromLabel() returns null; accountBadge() does the same
    // when the badge below is left out.
    if (!from.isEmpty()) {
        _from = text(from, 11, QFont::Normal, t.secondaryText, this);
        line->addWidget(_from);
    }
    col->addLayout(line);
    const QString account = mail.value(QStringLiteral("account"));
    if (showAccount && !account.isEmpty()) {
        _badge = text(accountBadgeText(account), 10, QFont::DemiBold, accent, this);
        _badge->setObjectName(QStringLiteral("accountBadge"));
        // name() alone gives #RRGGBB and would drop the alpha; HexArgb keeps it.
        _badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; padding: 1px 6px; }")
                                  .arg(withAlpha(accent, 0.10).name(QColor::HexArgb)));
        auto *badgeRow = new QHBoxLayout;
        badgeRow->addWidget(_badge);
        badgeRow->addStretch(1);
        col->addLayout(badgeRow);
    }
    const QString snippet = snippetOf(mail);
    if (!snippet.isEmpty()) {
        auto *sn = text(snippet, 11, QFont::Normal, t.secondaryText, this);
        sn->setWordWrap(true);
        // The cap is taken from the label's own font, so a long snippet cannot stretch the row
        // beyond two lines of text.
        const int two = sn->fontMetrics().lineSpacing() * 2;
        sn->setMaximumHeight(two);
        sn->setObjectName(QStringLiteral("snippet"));
        col->addWidget(sn);
    }
    row->addLayout(col, 1);

    _aiButton = new TapBox(this);
    _aiButton->setObjectName(QStringLiteral("aiToggle"));
    _aiButton->setFixedSize(26, 26);
    _aiButton->setCursor(Qt::PointingHandCursor);
    const S s = _provider.s();
    _aiButton->setToolTip(s.tx("GmailRow", "Ask AI about this email"));
    _aiButton->setPainter([this](QPainter &p, const TapBox &b) {
        p.setRenderHint(QPainter::Antialiasing);
        // One pixel per side keeps the outline inside the 26-pixel button. That leaves a circle of
        // 24 and, 6 further in, a glyph of 12.
        const QRectF r = QRectF(b.rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(withAlpha(_accent, b.isHovered() ? 0.6 : 0.3), 1));
        p.setBrush(withAlpha(_accent, b.isHovered() ? 0.16 : 0.06));
        p.drawEllipse(r);
        GlyphIcon::paint(p, r.adjusted(6, 6, -6, -6), _aiOpen ? GlyphIcon::Kind::close : GlyphIcon::Kind::stars,
                         _accent);
    });
    _aiButton->setOnTap([this] { toggleAi(); });
    row->addWidget(_aiButton, 0, Qt::AlignVCenter);
    outer->addLayout(row);

    // The instruction box, folded away until the toggle opens it.
    _box = new QWidget(this);
    _box->setObjectName(QStringLiteral("aiInlineInput"));
    _box->setAttribute(Qt::WA_StyledBackground);
    _box->setStyleSheet(QStringLiteral("#aiInlineInput { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(withAlpha(accent, 0.05).name(QColor::HexArgb),
                                 withAlpha(accent, 0.3).name(QColor::HexArgb)));
    auto *bv = new QVBoxLayout(_box);
    bv->setContentsMargins(10, 8, 10, 8);
    bv->setSpacing(6);
    auto *header = new ElideLabel(_box);
    header->setFont(AppTheme::font(11, QFont::DemiBold));
    QPalette hp = header->palette();
    hp.setColor(QPalette::WindowText, accent);
    header->setPalette(hp);
    header->setFull(s.tx("GmailRow", "✦ Tell the AI what to do with \"%1\"").arg(subjectOf(mail)));
    _boxHeader = header;
    bv->addWidget(header);
    auto *divider = new QFrame(_box);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(withAlpha(accent, 0.2).name(QColor::HexArgb)));
    bv->addWidget(divider);
    _field = new QPlainTextEdit(_box);
    _field->setObjectName(QStringLiteral("aiInstruction"));
    _field->setPlaceholderText(s.tx("GmailRow", "e.g. Draft a polite reply to this email"));
    _field->setFont(AppTheme::font(12));
    _field->setFrameShape(QFrame::NoFrame);
    // Room for three lines plus 10 pixels. The font must be set before this, since the height
    // comes from its metrics.
    _field->setFixedHeight(_field->fontMetrics().lineSpacing() * 3 + 10);
    _field->installEventFilter(this);
    bv->addWidget(_field);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(s.tx("GmailRow", "Cancel"), _box);
    cancel->setObjectName(QStringLiteral("aiCancel"));
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, &GmailRow::cancelAi);
    actions->addWidget(cancel);
    auto *send = new TapBox(_box);
    send->setObjectName(QStringLiteral("aiSend"));
    send->setFixedSize(28, 28);
    send->setCursor(Qt::PointingHandCursor);
    send->setPainter([accent](QPainter &p, const TapBox &b) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(b.isHovered() ? accent.darker(110) : accent);
        p.drawEllipse(QRectF(b.rect()));
        GlyphIcon::paint(p, QRectF(b.rect()).adjusted(7, 7, -7, -7), GlyphIcon::Kind::arrowRight, Qt::white);
    });
    send->setOnTap([this] { sendToAi(); });
    actions->addWidget(send);
    bv->addLayout(actions);
    // The box starts both capped at zero and hidden: hidden, it takes no layout spacing and its
    // controls cannot be reached with Tab.
    _box->setMaximumHeight(0);
    _box->hide();
    outer->addWidget(_box);

    _boxAnim = new QVariantAnimation(this);
    _boxAnim->setDuration(kBoxMs);
    _boxAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_boxAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { _box->setMaximumHeight(v.toInt()); });
    // This runs after opening as well as closing, so the flag decides whether to hide.
    connect(_boxAnim, &QVariantAnimation::finished, this, [this] {
        if (!_aiOpen)
            _box->hide();
    });
}

// The header only forward-declares TapBox, so the conversion to QWidget has to happen here, where
// the type is complete.
QWidget *GmailRow::aiButton() const { return _aiButton; }

void GmailRow::toggleAi()
{
    _aiOpen = !_aiOpen;
    const S s = _provider.s();
    _aiButton->setToolTip(_aiOpen ? s.tx("GmailRow", "Close AI input") : s.tx("GmailRow", "Ask AI about this email"));
    _aiButton->update();
    _boxAnim->stop();
    // Read before show() below, while visibility still tells whether the box was open. A toggle in
    // mid-animation continues from the current height: closing at 60 pixels, it reopens from 60
    // instead of jumping to 0.
    _boxAnim->setStartValue(_box->isVisible() ? _box->height() : 0);
    _boxAnim->setEndValue(_aiOpen ? _box->sizeHint().height() : 0);
    if (_aiOpen) {
        // Shown before the focus call, because a hidden field cannot take the focus.
        _box->show();
        _field->setFocus();
    }
    _boxAnim->start();
}

void GmailRow::cancelAi()
{
    // The draft is dropped even when the box is closed. The check matters because toggleAi would
    // open a closed box.
    _field->clear();
    if (_aiOpen)
        toggleAi();
}

void GmailRow::sendToAi()
{
    _provider.chat().prefillChat(contextText(_mail, _field->toPlainText()));
    // The callback is optional, and calling an empty std::function throws. It comes last because
    // it closes the sheet, so nothing of the row is used after it.
    if (onSentToChat)
        onSentToChat();
}

void GmailRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the row cancels the tap. The box's geometry is in the row's coordinates,
    // like the event position, so a click between the box's controls does not open the mail.
    if (event->button() == Qt::LeftButton && !_href.isEmpty() && rect().contains(event->position().toPoint())
        && !_box->geometry().contains(event->position().toPoint()))
        openExternalUrl(_href);
}

bool GmailRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Return and keypad Enter send, and returning true keeps the line break out of the field.
        // With Shift the event goes on to the field, which inserts the break.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            sendToAi();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
