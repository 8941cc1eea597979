#pragma once

#include <QFrame>

class QLabel;
class QPushButton;
class ZarvoProvider;

// The way back after ticking a task: for a few seconds after a completion
// the board shows what was completed and an undo button that puts the
// task's line back where it stood.
class CompletionUndoNotice : public QFrame
{
public:
    CompletionUndoNotice(ZarvoProvider &provider, QWidget *parent = nullptr);

    // Shows the notice while the latest completion can be taken back.
    void refresh();
    QPushButton *undoButton() const { return _undo; }
    QString text() const;

private:
    ZarvoProvider &_provider;
    QLabel *_label;
    QPushButton *_undo;
};
