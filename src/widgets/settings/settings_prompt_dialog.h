#pragma once

#include "widgets/common/barrier_dialog.h"
#include "widgets/common/glyph_icon.h"

#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The small question dialogs of the settings rows (the coordinator URL, the
// two consents, the developer password): a title with an optional icon,
// lines of text, at most one field, and Cancel beside a confirming button.
// Cancel, Escape and a press beside the card reject; the confirming button
// accepts, and the field's text is the answer.
class SettingsPromptDialog : public BarrierDialog
{
    Q_OBJECT
public:
    SettingsPromptDialog(const QString &title, std::optional<GlyphIcon::Kind> icon, QWidget *parent = nullptr);

    void addText(const QString &text, bool smallGrey = false);
    // A blue check-circle and the text.
    void addBullet(const QString &text);
    // enterAccepts: Enter in the field confirms (else Enter does nothing).
    QLineEdit *addField(const QString &text, const QString &hint, bool password, bool enterAccepts);
    void setButtons(const QString &cancel, const QString &confirm, bool filled);

    QLineEdit *field() const { return _field; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *confirmButton() const { return _confirm; }
    QString value() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QVBoxLayout *_column;
    QLineEdit *_field = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_confirm = nullptr;
};
