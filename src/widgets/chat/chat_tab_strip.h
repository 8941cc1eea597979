#pragma once

#include <QWidget>

class ZarvoProvider;
class QHBoxLayout;
class QScrollArea;
class TapBox;

// The row of chat tabs over the message list: every tab of the account in
// list order (whatever workspace it belongs to), the selected one filled
// with a close mark when there is more than one, and a plus that adds a tab.
class ChatTabStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kTitleMaxWidth = 120;

    explicit ChatTabStrip(ZarvoProvider &provider, QWidget *parent = nullptr);
    void refresh(bool dark);

    int tabCount() const { return int(_tabs.size()); }
    TapBox *tabAt(int index) const { return _tabs.value(index); }
    // The close mark of the selected tab; null when it has none.
    TapBox *closeMark() const { return _close; }
    TapBox *addButton() const { return _add; }

Q_SIGNALS:
    // A tab was chosen or added: the panel scrolls to the end.
    void tabChosen();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Scrolls the selected tab into view once the row has its current width.
    void revealSelected();

    ZarvoProvider &_provider;
    QScrollArea *_scroll;
    QWidget *_row;
    QHBoxLayout *_rowLayout;
    QList<TapBox *> _tabs;
    TapBox *_close = nullptr;
    TapBox *_add;
    QString _signature;
    bool _dark = false;
    int _selected = -1;
};
