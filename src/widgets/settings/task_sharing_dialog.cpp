/*
 * Shows a small form for a user name and a nickname and passes the typed texts to a coroutine that
 * the caller supplies. The constructor builds the form and wires the buttons; save() awaits that
 * coroutine and turns its yes or no into a line of status text. Closing destroys the dialog, so
 * whatever runs after the await first checks that there is still a dialog to write to.
 */
#include "widgets/settings/task_sharing_dialog.h"

#include "l10n/strings.h"
#include "theme/app_theme.h"
#include "widgets/settings/settings_dialog_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TaskSharingDialog::TaskSharingDialog(bool korean, const QString &name, const QString &nickname, Saver saver,
                                     QWidget *parent)
    : BarrierDialog(parent)
    , _korean(korean)
    , _saver(std::move(saver))
{
    setObjectName(QStringLiteral("taskSharingDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    const ThemeData t = AppTheme::current(AppTheme::isDark);
    const S s = S::of(korean);
    // The arg() call binds to the second literal only, so the text from cardCss() is not searched
    // for placeholders. %1 stands twice and both places get the main text colour.
    card()->setStyleSheet(SettingsStyle::cardCss(AppTheme::isDark) + QStringLiteral("QLabel { color: %1; } QLineEdit { color: %1; background: %2;"
                                         " border: 1px solid %3; border-radius: 8px; padding: 7px 9px; }")
                              .arg(t.mainText.name(), t.card.name(), t.cardBorder.name()));
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(8);
    auto *title = new QLabel(s.tx("TaskSharingDialog", "Nickname & Sharing"), card());
    title->setFont(AppTheme::font(17, QFont::Bold));
    column->addWidget(title);

    // Appends a label and its field to the column, so the order of the calls is the order on
    // screen. Capturing by reference is fine because the helper is used only inside this
    // constructor.
    auto field = [&](const QString &label, const QString &text, const QString &hint) {
        auto *l = new QLabel(label, card());
        l->setFont(AppTheme::font(12, QFont::DemiBold));
        column->addWidget(l);
        auto *e = new QLineEdit(text, card());
        e->setPlaceholderText(hint);
        column->addWidget(e);
        return e;
    };
    _name = field(s.tx("TaskSharingDialog", "User name"), name, {});
    _nickname = field(s.tx("TaskSharingDialog", "Unique nickname"), nickname, QStringLiteral("@coworker"));

    auto *rule = new QLabel(s.tx("TaskSharingDialog", "Nicknames start with @ and use 3-24 letters, numbers, or underscores. Others can "
                               "send tasks to this nickname."),
                            card());
    rule->setWordWrap(true);
    rule->setFont(AppTheme::font(11));
    rule->setStyleSheet(QStringLiteral("color: %1;").arg(t.secondaryText.name()));
    column->addWidget(rule);
    _status = new QLabel(card());
    _status->setObjectName(QStringLiteral("sharingStatus"));
    _status->setWordWrap(true);
    _status->setFont(AppTheme::font(12, QFont::DemiBold));
    _status->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::accentBlue.name()));
    // A hidden label takes no room in the column, so there is no gap above the buttons until
    // save() shows an answer.
    _status->hide();
    column->addWidget(_status);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _close = new QPushButton(s.tx("TaskSharingDialog", "Close"), card());
    _close->setFlat(true);
    _save = new QPushButton(s.tx("TaskSharingDialog", "Save"), card());
    _save->setDefault(true);
    _save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                        " padding: 8px 16px; font-weight: 600; }")
                             .arg(AppTheme::accentBlue.name()));
    actions->addWidget(_close);
    actions->addWidget(_save);
    column->addLayout(actions);
    connect(_close, &QPushButton::clicked, this, &QDialog::reject);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs to its end
    // without being awaited.
    connect(_save, &QPushButton::clicked, this, [this] { save(); });
}

QRect TaskSharingDialog::cardRect() const
{
    return SettingsStyle::centredCard(size(), card(), kCardWidth);
}

void TaskSharingDialog::showEvent(QShowEvent *event)
{
    BarrierDialog::showEvent(event);
    _name->setFocus();
}

QCoro::Task<> TaskSharingDialog::save()
{
    // The texts go as typed: trimming, the leading "@" and the name's
    // fallback are the profile save's business, the rules the back end's.
    const QString name = _name->text();
    const QString nickname = _nickname->text();
    // Becomes null when the dialog is destroyed, which can happen while the coroutine is
    // suspended.
    QPointer<TaskSharingDialog> self(this);
    const bool korean = _korean;
    // A copy in this frame: the dialog (and its saver) may go while the
    // save runs.
    const Saver saver = _saver;
    // Stays false when there is no saver, so that case is reported as a failed save.
    bool ok = false;
    if (saver)
        ok = co_await saver(name, nickname);
    // No member may be touched before this check. The visibility test also covers a dialog that is
    // closed but not yet deleted.
    if (!self || !self->isVisible())
        co_return;
    self->_status->setText(ok ? S::of(korean).tx("TaskSharingDialog", "Saved.")
                              : S::of(korean).tx("TaskSharingDialog", "Save failed: check nickname format or duplication."));
    self->_status->show();
}
