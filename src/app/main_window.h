#pragma once

#include <QWidget>

#include <functional>

class ZarvoHome;
class QTimer;

// The one top-level window. Closing it tells whoever ends the process (the
// quit guard saves and pushes first); gaining the focus asks the gate for a
// cloud pull. Its size and place are handed out for keeping (after the user
// stops moving it, and on close) and can be put back at the next start.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPlaceSettleMs = 400;

    explicit MainWindow(QWidget *parent = nullptr);
    void setGate(ZarvoHome *gate);
    ZarvoHome *gate() const { return _gate; }

    // The size and place as an opaque text, and back. A stored place that no
    // screen shows any more (a monitor unplugged) is pulled onto one.
    QString placeText() const;
    bool restorePlace(const QString &text);
    std::function<void(const QString &place)> onPlaceChanged;

Q_SIGNALS:
    // The user closed the window: the application is to end.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeMoved();

    ZarvoHome *_gate = nullptr;
    QTimer *_placeSettle;
    bool _restoring = false;
};
