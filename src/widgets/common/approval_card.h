#pragma once

#include "l10n/strings.h"
#include "services/agent/approval_gate.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The question an agent step asks before it changes or sends something:
// what will run, exactly as it will run (the command line, the path, the
// recipient, the program and its folder), a warning line when it names a
// protected place, and three answers. The card answers the gate; it goes when
// the gate says the request is resolved (answered here, timed out, the run
// stopped).
class ApprovalCard : public QFrame
{
    Q_OBJECT
public:
    ApprovalCard(ApprovalGate &gate, quint64 id, const ApprovalRequest &request, bool dark, AppLocale locale,
                 QWidget *parent = nullptr);

    quint64 requestId() const { return _id; }
    QPushButton *allowOnceButton() const { return _allowOnce; }
    QPushButton *allowForRunButton() const { return _allowForRun; }
    QPushButton *denyButton() const { return _deny; }
    QLabel *warningLabel() const { return _warning; }
    // Everything the step will do, one item a line, never shortened.
    QString detailsText() const;

Q_SIGNALS:
    // The gate resolved the request; the owner removes the card.
    void finished(quint64 id, bool allowed);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void answer(ApprovalAnswer answer);
    void fitDetails();

    QPointer<ApprovalGate> _gate;
    quint64 _id;
    QLabel *_title;
    QPlainTextEdit *_details;
    QLabel *_warning;
    QLabel *_note;
    QPushButton *_allowOnce;
    QPushButton *_allowForRun;
    QPushButton *_deny;
};
