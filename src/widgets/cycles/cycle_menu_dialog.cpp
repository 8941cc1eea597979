/*
 * Builds the dialog for one cycle, reading the theme, the texts and the cycle's name and prompt
 * once, in the constructor. Delete closes the dialog and has the cycle controller remove the cycle
 * by its id; Cancel rejects the dialog and leaves the cycle alone.
 */
#include "widgets/cycles/cycle_menu_dialog.h"

#include "models/cycle_task.h"
#include "providers/cycles/cycle_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/cycles/cycle_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using CycleParts::actionButton;
using CycleParts::failRed;
using CycleParts::fillCard;
using CycleParts::kGrey;
using CycleParts::label;

CycleMenuDialog::CycleMenuDialog(ZarvoProvider &provider, const CycleTask &cycle, QWidget *parent)
    : BarrierDialog(parent)
{
    setObjectName(QStringLiteral("cycleMenuDialog"));
    const bool dark = provider.isDarkMode();
    const S s = provider.s();
    const ThemeData theme = AppTheme::current(dark);
    QWidget *box = fillCard(card(), theme);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(10);
    auto *title = label(cycle.name, 17, QFont::Bold, theme.mainText, box);
    title->setObjectName(QStringLiteral("cycleMenuTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    auto *text = label(cycle.prompt, 13, QFont::Normal, theme.secondaryText, box);
    text->setObjectName(QStringLiteral("cycleMenuText"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    _delete = actionButton(s.tx("CyclePanel", "Delete"), failRed(dark), box);
    _delete->setObjectName(QStringLiteral("cycleDelete"));
    auto *cancel = actionButton(s.tx("CyclePanel", "Cancel"), kGrey, box);
    buttons->addWidget(_delete);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    // The click comes after the constructor has returned, when the cycle passed by reference may
    // be gone, so the handler gets its own copy of the id. The provider is captured by reference
    // and has to outlive the dialog.
    const QString id = cycle.id;
    connect(_delete, &QPushButton::clicked, this, [this, &provider, id] {
        // Closing first means that whatever the removal sets off finds the dialog already
        // accepted.
        accept();
        provider.cycles().removeCycleTask(id);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}
