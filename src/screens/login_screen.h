#pragma once

#include <QWidget>

class ZarvoProvider;

// Where a signed-out user lands. Google sign-in is not part of this build
// yet, so the screen says so instead of offering a button that cannot work.
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LoginScreen(ZarvoProvider &provider, QWidget *parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZarvoProvider &_provider;
    class QLabel *_title;
    class QLabel *_notice;
};
