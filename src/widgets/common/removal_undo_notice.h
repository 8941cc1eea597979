#pragma once

#include <QFrame>

class QLabel;
class QPushButton;
class ZarvoProvider;

// The way back after removing a page with text or a chat tab with messages:
// while the removal waits, a notice at the foot of the window names what
// went and offers to put it back. When both wait, the later one is shown.
class RemovalUndoNotice : public QFrame
{
public:
    RemovalUndoNotice(ZarvoProvider &provider, QWidget *parent);

    // Shows the notice while a removal can be taken back, at the foot of
    // the parent.
    void refresh();
    QPushButton *undoButton() const { return _undo; }
    QString text() const;

private:
    enum class Shown { none, page, chatTab };
    Shown shown() const;
    void place();
    void undo();

    ZarvoProvider &_provider;
    QLabel *_label;
    QPushButton *_undo;
};
