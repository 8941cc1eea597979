/*
 * Asks whether typed edits may be dropped and answers through the dialog's result: accepted means
 * discard, rejected means keep. The constructor fills the card supplied by BarrierDialog and ties
 * each button to one of those results, while firstFocus() names the button that keeps the edits.
 */
#include "widgets/common/discard_question.h"

#include "l10n/strings.h"
#include "theme/app_theme.h"
#include "widgets/common/dialog_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DiscardQuestion::DiscardQuestion(const S &s, QWidget *parent)
    : BarrierDialog(parent)
{
    setObjectName(QStringLiteral("discardQuestion"));
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    // The selector names the card itself, so the labels and buttons inside do not pick up its fill
    // and rounding.
    card()->setStyleSheet(QStringLiteral("QFrame#dialogCard { background: %1; border-radius: 16px; }").arg(theme.surface.name()));
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(12);
    column->addWidget(DialogParts::label(s.tx("DiscardQuestion", "Discard your changes?"), 17, QFont::Bold, theme.mainText, card()));
    auto *text = DialogParts::label(s.tx("DiscardQuestion", "What you typed here will be lost."), 14, QFont::Normal,
                                    theme.mainText, card());
    text->setWordWrap(true);
    column->addWidget(text);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _keep = new QPushButton(s.tx("DiscardQuestion", "Keep editing"), card());
    _keep->setObjectName(QStringLiteral("keepButton"));
    _discard = new QPushButton(s.tx("DiscardQuestion", "Discard"), card());
    _discard->setObjectName(QStringLiteral("discardButton"));
    // The looks are swapped on purpose against the stylers' names: discarding gets the plain text
    // style in red, keeping gets the filled one.
    DialogParts::styleCancelButton(_discard, QColor(0xEF, 0x44, 0x44));
    DialogParts::styleActionButton(_keep, theme.cardBorder);
    actions->addWidget(_discard);
    actions->addWidget(_keep);
    column->addLayout(actions);
    connect(_keep, &QPushButton::clicked, this, &QDialog::reject);
    connect(_discard, &QPushButton::clicked, this, &QDialog::accept);
}

QWidget *DiscardQuestion::firstFocus() const
{
    return _keep;
}
