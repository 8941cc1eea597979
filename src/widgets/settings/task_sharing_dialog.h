#pragma once

#include "widgets/common/barrier_dialog.h"

#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;

// "Nickname & Sharing": the name and the unique @nickname others send tasks
// to. Each save is awaited and its answer shown while the dialog is open;
// the answer that arrives last wins.
class TaskSharingDialog : public BarrierDialog
{
    Q_OBJECT
public:
    using Saver = std::function<QCoro::Task<bool>(QString name, QString nickname)>;

    TaskSharingDialog(bool korean, const QString &name, const QString &nickname, Saver saver,
                      QWidget *parent = nullptr);

    QLineEdit *nameField() const { return _name; }
    QLineEdit *nicknameField() const { return _nickname; }
    QLabel *statusLabel() const { return _status; }
    QPushButton *saveButton() const { return _save; }
    QPushButton *closeButton() const { return _close; }

    QCoro::Task<> save();

protected:
    QRect cardRect() const override;
    // Keys go to the dialog from the start: typing fills the name, Escape closes.
    void showEvent(QShowEvent *event) override;

private:
    static constexpr int kCardWidth = 360;

    bool _korean;
    Saver _saver;
    QLineEdit *_name;
    QLineEdit *_nickname;
    QLabel *_status;
    QPushButton *_save;
    QPushButton *_close;
};
