#include "widgets/common/approval_card.h"

#include "theme/app_theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The details box grows with its text up to this many lines, then scrolls:
// a long file body stays whole without pushing the chat off the screen.
constexpr int kMaxDetailLines = 8;

QString hex(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

QString buttonCss(const QColor &fill, const QColor &text, const QColor &border)
{
    return QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:5px 12px;}"
                          "QPushButton:hover{border-color:%2;}"
                          "QPushButton:disabled{color:%3;}")
        .arg(hex(fill), hex(text), hex(border));
}

} // namespace

ApprovalCard::ApprovalCard(ApprovalGate &gate, quint64 id, const ApprovalRequest &request, bool dark,
                           AppLocale locale, QWidget *parent)
    : QFrame(parent)
    , _gate(&gate)
    , _id(id)
{
    const S s{locale};
    const ThemeData theme = AppTheme::current(dark);
    const QColor amber = dark ? QColor(0xFB, 0xBF, 0x24) : QColor(0xB4, 0x53, 0x09);
    const QColor warnFill = dark ? QColor(0x45, 0x2A, 0x08) : QColor(0xFF, 0xF7, 0xE6);
    setObjectName(QStringLiteral("approvalCard"));
    setStyleSheet(QStringLiteral("#approvalCard{background:%1;border:1px solid %2;border-radius:12px;}")
                      .arg(hex(theme.card), hex(AppTheme::accentBlue)));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    _title = new QLabel(request.title, this);
    _title->setObjectName(QStringLiteral("approvalTitle"));
    _title->setWordWrap(true);
    _title->setFont(AppTheme::font(14, QFont::DemiBold));
    _title->setStyleSheet(QStringLiteral("color:%1;").arg(hex(theme.mainText)));
    column->addWidget(_title);

    _details = new QPlainTextEdit(this);
    _details->setObjectName(QStringLiteral("approvalDetails"));
    _details->setReadOnly(true);
    _details->setPlainText(request.details.join(QLatin1Char('\n')));
    _details->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    _details->setFont(mono);
    _details->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;"
                                           "border-radius:8px;padding:4px;}")
                                .arg(hex(theme.background), hex(theme.mainText), hex(theme.cardBorder)));
    fitDetails();
    column->addWidget(_details);

    _warning = new QLabel(QStringLiteral("⚠ ") + request.warning, this);
    _warning->setObjectName(QStringLiteral("approvalWarning"));
    _warning->setWordWrap(true);
    _warning->setFont(AppTheme::font(12, QFont::DemiBold));
    _warning->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:6px;padding:4px 8px;")
                                .arg(hex(amber), hex(warnFill)));
    _warning->setVisible(!request.warning.isEmpty());
    column->addWidget(_warning);

    const int minutes = std::max(1, (gate.timeoutMs() + 59'999) / 60'000);
    _note = new QLabel(s.tx("ApprovalCard", "No answer within %1 min counts as Deny.").arg(minutes), this);
    _note->setWordWrap(true);
    _note->setFont(AppTheme::font(11));
    _note->setStyleSheet(QStringLiteral("color:%1;").arg(hex(theme.secondaryText)));
    column->addWidget(_note);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    _allowOnce = new QPushButton(s.tx("ApprovalCard", "Allow once"), this);
    _allowOnce->setObjectName(QStringLiteral("approvalAllowOnce"));
    _allowOnce->setStyleSheet(buttonCss(AppTheme::accentBlue, Qt::white, AppTheme::accentBlue));
    _allowForRun = new QPushButton(s.tx("ApprovalCard", "Allow for the rest of this run"), this);
    _allowForRun->setObjectName(QStringLiteral("approvalAllowForRun"));
    _allowForRun->setStyleSheet(buttonCss(theme.card, AppTheme::accentBlue, theme.cardBorder));
    // Without a run there is no "rest of this run" to allow.
    _allowForRun->setVisible(!request.runId.isEmpty());
    _deny = new QPushButton(s.tx("ApprovalCard", "Deny"), this);
    _deny->setObjectName(QStringLiteral("approvalDeny"));
    _deny->setStyleSheet(buttonCss(theme.card, theme.error, theme.cardBorder));
    for (QPushButton *b : {_allowOnce, _allowForRun, _deny}) {
        b->setFont(AppTheme::font(12, QFont::DemiBold));
        b->setCursor(Qt::PointingHandCursor);
    }
    buttons->addWidget(_allowOnce);
    buttons->addWidget(_allowForRun);
    buttons->addStretch(1);
    buttons->addWidget(_deny);
    column->addLayout(buttons);

    connect(_allowOnce, &QPushButton::clicked, this, [this] { answer(ApprovalAnswer::allowOnce); });
    connect(_allowForRun, &QPushButton::clicked, this, [this] { answer(ApprovalAnswer::allowForRun); });
    connect(_deny, &QPushButton::clicked, this, [this] { answer(ApprovalAnswer::deny); });
    connect(&gate, &ApprovalGate::resolved, this, [this](quint64 resolvedId, bool allowed) {
        if (resolvedId == _id)
            Q_EMIT finished(_id, allowed);
    });
}

void ApprovalCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    fitDetails();
}

void ApprovalCard::fitDetails()
{
    // Lines as the box wraps them at its present width, counted with the
    // font's own measure: the box shows all of a short request and scrolls
    // only past kMaxDetailLines.
    const QFontMetrics metrics(_details->font());
    // From the card's own width: the box's viewport is laid out only after
    // the card's resize event. Margins, frame and padding come off.
    const int width = std::max(40, this->width() - 28 - 26);
    int lines = 0;
    for (const QString &line : _details->toPlainText().split(QLatin1Char('\n')))
        lines += std::max(1, int(std::ceil(double(metrics.horizontalAdvance(line)) / width)));
    lines = std::clamp(lines, 1, kMaxDetailLines);
    const int height = metrics.lineSpacing() * lines + 28;
    if (_details->height() != height)
        _details->setFixedHeight(height);
}

QString ApprovalCard::detailsText() const
{
    return _details->toPlainText();
}

void ApprovalCard::answer(ApprovalAnswer answer)
{
    // One answer a card: a double click must not answer a later request.
    for (QPushButton *b : {_allowOnce, _allowForRun, _deny})
        b->setEnabled(false);
    if (_gate)
        _gate->answer(_id, answer);
}
