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
// protected place, and three answers. Every surface (the chat, voice mode,
// the bubble, remote jobs) shows this one card. What it shows cannot hide
// what runs: invisible and reordering characters are marks, line breaks are
// counted, long blank runs are shortened to a marker, and when the content
// does not fit, Allow waits until it was scrolled to its end. The card
// answers the gate; it goes when the gate says the request is resolved
// (answered here, timed out, the run stopped).
//
// Keys: the card takes focus on Deny; Tab and Shift+Tab move among its
// controls only; Enter or Space presses the focused button; Escape denies.
class ApprovalCard : public QFrame
{
    Q_OBJECT
public:
    // The details box grows with its text up to this many lines, then
    // scrolls: a long file body stays whole without pushing the chat off the
    // screen.
    static constexpr int kMaxDetailLines = 12;

    ApprovalCard(ApprovalGate &gate, quint64 id, const ApprovalRequest &request, bool dark, AppLocale locale,
                 QWidget *parent = nullptr);

    quint64 requestId() const { return _id; }
    QPushButton *allowOnceButton() const { return _allowOnce; }
    QPushButton *allowForRunButton() const { return _allowForRun; }
    QPushButton *denyButton() const { return _deny; }
    QLabel *warningLabel() const { return _warning; }
    // Lines and size of what will run, and how many characters in it are
    // shown as marks; hidden when there is nothing to count.
    QLabel *sizeLabel() const { return _size; }
    QLabel *hiddenLabel() const { return _hidden; }
    // Shown when the title or what will run holds text that can pass for
    // other text (a look-alike letter, stacked accents, a name out of its
    // usual form); such a card never offers the run-wide allowance.
    QLabel *deceptiveLabel() const { return _deceptive; }
    QLabel *scrollHint() const { return _scrollHint; }
    QPlainTextEdit *detailsBox() const { return _details; }
    // Everything the step will do as the card shows it, one item a line,
    // never shortened (marks in place of what draws nothing).
    QString detailsText() const;
    // Puts the keyboard on Deny.
    void takeFocus();

Q_SIGNALS:
    // The gate resolved the request; the owner removes the card.
    void finished(quint64 id, bool allowed);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void answer(ApprovalAnswer answer);
    void fitDetails();
    // Allow stays off while part of the content was never in view.
    void updateReadGate();

    QPointer<ApprovalGate> _gate;
    quint64 _id;
    QLabel *_title;
    QPlainTextEdit *_details;
    QLabel *_size;
    QLabel *_hidden;
    QLabel *_deceptive;
    QLabel *_warning;
    QLabel *_scrollHint;
    QLabel *_note;
    QPushButton *_allowOnce;
    QPushButton *_allowForRun;
    QPushButton *_deny;
    bool _answered = false;
    bool _seenEnd = false;
    // Lines the box needs at its width, by our own measure (uncapped).
    int _neededLines = 0;
    // The box was shown and laid out: its scroll bar tells the truth from
    // then on (a hidden box reports a range it does not have).
    bool _settled = false;
};
