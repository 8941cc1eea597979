#pragma once

#include <QWidget>

class ZarvoProvider;

// Shown while start-up runs: the word mark, the tagline and a spinner, each
// fading in.
class ZarvoSplash : public QWidget
{
    Q_OBJECT
public:
    explicit ZarvoSplash(ZarvoProvider &provider, QWidget *parent = nullptr);

    void refresh();

Q_SIGNALS:
    void firstPainted();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZarvoProvider &_provider;
    class QLabel *_tagline = nullptr;
    bool _painted = false;
};
