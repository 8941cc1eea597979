#pragma once

#include <QWidget>

class ZarvoHome;

// The one top-level window. Closing it tells whoever ends the process (the
// quit guard saves and pushes first); gaining the focus asks the gate for a
// cloud pull.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    void setGate(ZarvoHome *gate);
    ZarvoHome *gate() const { return _gate; }

Q_SIGNALS:
    // The user closed the window: the application is to end.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    ZarvoHome *_gate = nullptr;
};
