#pragma once

#include "l10n/strings.h"

#include "models/memo_page.h"

#include <QDialog>
#include <QList>
#include <QPair>

#include <optional>

class ZarvoProvider;
class QLabel;
class QLineEdit;
class QPushButton;

// A dialog of the workspace rail: themed, closed without effect by a press
// anywhere outside it (the press goes no further), and by Escape. Enter in
// a field does not confirm.
class RailDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RailDialog(QWidget *parent);
    ~RailDialog() override;

    // Shows the dialog without making it modal: QDialog::open() would make
    // it window-modal, and the window behind would never see the press that
    // is meant to dismiss it.
    void present();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QPushButton *makeButton(const QString &text, bool filled, const QColor &fill);
};

// Adds a workspace (no page) or edits one: an icon field beside the name
// field, the quick-setup presets in add mode, and "취소" / "추가" or "저장".
class WorkspaceDialog : public RailDialog
{
    Q_OBJECT
public:
    WorkspaceDialog(ZarvoProvider &provider, std::optional<MemoPage> page, QWidget *parent);

    // Icon and name of the quick-setup chips, in order.
    static QList<QPair<QString, QString>> presets(const S &s);

    bool isAddMode() const { return !_page.has_value(); }
    QLineEdit *iconField() const { return _icon; }
    QLineEdit *nameField() const { return _name; }
    QList<QPushButton *> presetChips() const { return _chips; }
    QPushButton *confirmButton() const { return _confirm; }
    QPushButton *cancelButton() const { return _cancel; }
    QString titleText() const;

    // What the confirming button does: adds or saves, then closes.
    void confirm();

private:
    ZarvoProvider &_provider;
    std::optional<MemoPage> _page;
    QLabel *_title = nullptr;
    QLineEdit *_icon = nullptr;
    QLineEdit *_name = nullptr;
    QList<QPushButton *> _chips;
    QPushButton *_confirm = nullptr;
    QPushButton *_cancel = nullptr;
};

// "워크스페이스 삭제": only "삭제" removes the workspace.
class WorkspaceDeleteDialog : public RailDialog
{
    Q_OBJECT
public:
    WorkspaceDeleteDialog(ZarvoProvider &provider, MemoPage page, QWidget *parent);

    QString message() const;
    QPushButton *deleteButton() const { return _delete; }
    QPushButton *cancelButton() const { return _cancel; }
    void confirm();

private:
    ZarvoProvider &_provider;
    MemoPage _page;
    QLabel *_message = nullptr;
    QPushButton *_delete = nullptr;
    QPushButton *_cancel = nullptr;
};
