#include "screens/home_screen.h"

#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"

#include <QPainter>

HomeScreen::HomeScreen(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("homeScreen"));
}

void HomeScreen::refresh()
{
    update();
}

void HomeScreen::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current(AppTheme::isDark).scaffold);
    QWidget::paintEvent(event);
}
