#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class ZarvoProvider;
class MemoPad;
class QHBoxLayout;
class QScrollArea;
class TapBox;

// The strip of page tabs under the memo pad's header: one tab per page in
// page order, the current one closable while there are two pages or more,
// and a "+" that adds a page.
class MemoPageTabs : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 34;

    MemoPageTabs(ZarvoProvider &provider, MemoPad &pad, QWidget *parent = nullptr);

    void refresh();

    int tabCount() const { return int(_tabs.size()); }
    QWidget *tab(int index) const;
    TapBox *addButton() const { return _add; }

    // What a tab shows.
    static QString tabTitle(const QWidget *tab);
    static bool tabIsCurrent(const QWidget *tab);
    static bool tabHasClose(const QWidget *tab);
    // The close mark's area inside the tab; empty without one.
    static QRect closeRect(const QWidget *tab);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Tab;
    void onTabPressed(int index, bool onClose);

    ZarvoProvider &_provider;
    MemoPad &_pad;
    QScrollArea *_scroll;
    QWidget *_row;
    QHBoxLayout *_rowLayout;
    TapBox *_add;
    QList<Tab *> _tabs;
    QStringList _shownTitles;
    int _shownCurrent = -1;
    std::optional<bool> _shownDark;
};
