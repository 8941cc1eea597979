/*
 * Declares the widget that shows a single CycleTask. Callers feed it through setCycle(), which
 * takes the task together with the running, language and theme flags, and reach its tap areas and
 * texts through const accessors. The card holds its own CycleTask member, while the provider is
 * only referenced. The child pointers it hands out start as null.
 */
#pragma once

#include "models/cycle_task.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class ZarvoProvider;
class QLabel;
class QVBoxLayout;
class TapBox;
class ToggleAnimation;

// One cycle of the panel: its definition and latest outcome, with run,
// on/off switch, menu and the result section it can fold open.
class CycleCard : public QWidget
{
    Q_OBJECT
public:
    // The provider is kept by reference, so it has to outlive the card.
    CycleCard(ZarvoProvider &provider, QWidget *parent = nullptr);

    void setCycle(const CycleTask &cycle, bool running, bool korean, bool dark);
    // Refers to the card's own member, so the reference must not be kept beyond the card's
    // lifetime.
    const CycleTask &cycle() const { return _cycle; }
    bool isRunning() const { return _running; }
    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);

    // These child accessors can return null, since the pointers have no widget behind them until
    // the card makes one.
    TapBox *runButton() const { return _runButton; }
    TapBox *activeSwitch() const { return _switch; }
    TapBox *menuButton() const { return _menuButton; }
    TapBox *resultToggle() const { return _resultToggle; }
    TapBox *viewAllChip() const { return _viewAll; }
    QWidget *resultSection() const { return _resultSection; }
    QLabel *resultBody() const { return _resultBody; }
    // The badge texts in their row, in order.
    QStringList badgeTexts() const { return _badgeTexts; }
    QString lastRunText() const { return _lastRunText; }
    QString nextRunText() const { return _nextRunText; }
    QString durationText() const { return _durationText; }

    void openMenu();
    void openFullResult();

protected:
    void paintEvent(QPaintEvent *event) override;
    // Qt calls this only for objects the filter was installed on; returning true stops the event
    // there.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    QWidget *buildResultSection(QWidget *parent);
    QString tx(const char *context, const char *source) const;

    ZarvoProvider &_provider;
    CycleTask _cycle;
    bool _running = false;
    bool _korean = false;
    bool _dark = false;
    bool _built = false;
    bool _expanded = false;

    QVBoxLayout *_column;
    TapBox *_runButton = nullptr;
    TapBox *_switch = nullptr;
    ToggleAnimation *_switchAnim = nullptr;
    TapBox *_menuButton = nullptr;
    TapBox *_resultToggle = nullptr;
    TapBox *_viewAll = nullptr;
    QWidget *_resultSection = nullptr;
    QLabel *_resultBody = nullptr;
    QStringList _badgeTexts;
    QString _lastRunText;
    QString _nextRunText;
    QString _durationText;
};
