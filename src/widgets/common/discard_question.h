#pragma once

#include "widgets/common/barrier_dialog.h"

class QPushButton;
struct S;

// The question before typed edits are thrown away: "Keep editing" (which
// has the focus, so a second Escape or a stray Enter loses nothing) or
// "Discard", which accepts.
class DiscardQuestion : public BarrierDialog
{
    Q_OBJECT
public:
    DiscardQuestion(const S &s, QWidget *parent);

    QPushButton *keepButton() const { return _keep; }
    QPushButton *discardButton() const { return _discard; }

protected:
    QWidget *firstFocus() const override;

private:
    QPushButton *_keep;
    QPushButton *_discard;
};
