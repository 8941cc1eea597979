#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class ZarvoProvider;
class QLabel;
class QStackedWidget;
class TapBox;
class UrgentPill;
class Spinner;

// The home screen below 600 px: a compact top bar, one full-size panel at a
// time and a bottom navigation of five tabs (memo, task board, remote
// coding, calendar, settings), all driven by the state object's narrow tab.
class NarrowHomeLayout : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTabCount = 5;
    static constexpr int kNavItemWidth = 62;

    // Builds the panel of a tab on first use; the default one makes the memo
    // pad and the task board and names empty places for the panels that
    // come with later work.
    using PanelFactory = std::function<QWidget *(int tab, QWidget *parent)>;

    explicit NarrowHomeLayout(ZarvoProvider &provider, PanelFactory factory = {}, QWidget *parent = nullptr);

    // Makes the remote coding screen: it lives only while its tab is shown,
    // and comes from the screens above this layout.
    using ScreenFactory = std::function<QWidget *(QWidget *parent)>;
    void setRemoteScreenFactory(ScreenFactory make) { _makeRemoteScreen = std::move(make); }

    void refresh();

    QLabel *dateLabel() const { return _date; }
    UrgentPill *urgentPill() const { return _urgent; }
    QLabel *languageLabel() const { return _language; }
    TapBox *refreshButton() const { return _refresh; }
    Spinner *refreshSpinner() const { return _spinner; }
    TapBox *menuButton() const { return _menu; }
    QList<TapBox *> navItems() const { return _navItems; }
    // The panel shown now (built on demand).
    QWidget *currentPanel() const;
    static int panelIndexFor(int tab);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *panelFor(int index);

    ZarvoProvider &_provider;
    PanelFactory _factory;
    QLabel *_date;
    UrgentPill *_urgent;
    QWidget *_urgentRow;
    QLabel *_language;
    TapBox *_refresh;
    Spinner *_spinner;
    TapBox *_menu;
    QStackedWidget *_body;
    QList<QWidget *> _panels;
    ScreenFactory _makeRemoteScreen;
    QList<TapBox *> _navItems;
};
