#pragma once

#include "widgets/common/barrier_dialog.h"

class ZarvoProvider;
class QPushButton;
struct CycleTask;

// The menu of a card: the cycle's name and prompt, Delete and Cancel.
class CycleMenuDialog : public BarrierDialog
{
    Q_OBJECT
public:
    CycleMenuDialog(ZarvoProvider &provider, const CycleTask &cycle, QWidget *parent);
    QPushButton *deleteButton() const { return _delete; }

private:
    QPushButton *_delete;
};
