#pragma once

#include <QObject>

class ZarvoProvider;

// View state of the home screen and its task board (panels shown, highlight
// keyword, board groupings and counters).
class HomeController : public QObject
{
    Q_OBJECT
public:
    explicit HomeController(ZarvoProvider &provider);

private:
    ZarvoProvider &_provider;
};
