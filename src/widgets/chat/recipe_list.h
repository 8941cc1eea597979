#pragma once

#include "widgets/chat/sidebar_list.h"

class QLabel;
class ZarvoProvider;
struct AutomationRecipe;

// The sidebar's automations segment: the record / stop button with its hint
// and one row per recorded macro; a tap replays it (asking the values of its
// parameters first), the close mark asks before deleting it.
class RecipeList : public SidebarList
{
    Q_OBJECT
public:
    RecipeList(ZarvoProvider &provider, std::function<QColor()> accent, QWidget *parent = nullptr);

    void refresh();
    QString hintText() const;
    // "5 steps · 2 inputs · 3 runs"
    QString summary(const AutomationRecipe &recipe) const;
    void runRecipe(const QString &id);
    void askDelete(const QString &id);

private:
    ZarvoProvider &_provider;
    QLabel *_hint;
};
