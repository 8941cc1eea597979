#pragma once

#include <QWidget>

class ZarvoProvider;

// The signed-in user's home. Its panels come with their own work; for now it
// is the frame they will fill.
class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    explicit HomeScreen(ZarvoProvider &provider, QWidget *parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZarvoProvider &_provider;
};
