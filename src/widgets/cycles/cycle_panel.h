#pragma once

#include "widgets/cycles/cycle_card.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class ZarvoProvider;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The task board's cycle view: a summary bar and one card per cycle, or an
// empty state. It owns no cycle data; every notification brings it up to
// date, keeping the cards (and their folded state) of cycles still there.
class CyclePanel : public QWidget
{
    Q_OBJECT
public:
    explicit CyclePanel(ZarvoProvider &provider, QWidget *parent = nullptr);

    void refresh();
    QList<CycleCard *> cards() const;
    bool isEmptyStateShown() const;
    QString activeLabel() const;
    QPushButton *addButton() const { return _addButton; }
    QPushButton *emptyAddButton() const { return _emptyAdd; }
    void showAddDialog();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyTexts();
    void fitAddButton();

    ZarvoProvider &_provider;
    QString _addText;
    QWidget *_empty = nullptr;
    QLabel *_emptyTitle = nullptr;
    QLabel *_emptyLine = nullptr;
    QPushButton *_emptyAdd = nullptr;
    QWidget *_summary = nullptr;
    QLabel *_activePill = nullptr;
    QPushButton *_addButton = nullptr;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_list = nullptr;
    QHash<QString, CycleCard *> _cards;
    QList<CycleCard *> _order;
    std::optional<bool> _appliedDark;
    std::optional<bool> _appliedKorean;
};
