#pragma once

#include <QWidget>

class ZarvoHome;

// The one top-level window. Closing it runs the pause and save paths before
// it goes; gaining the focus asks the gate for a cloud pull.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    void setGate(ZarvoHome *gate);
    ZarvoHome *gate() const { return _gate; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    ZarvoHome *_gate = nullptr;
};
