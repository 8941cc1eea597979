#include "app/main_window.h"

#include "app/zarvo_home.h"

#include <QCloseEvent>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Zarvo"));
    setMinimumSize(360, 480);
    resize(1280, 820);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void MainWindow::setGate(ZarvoHome *gate)
{
    _gate = gate;
    layout()->addWidget(gate);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    Q_EMIT closed();
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && _gate)
        _gate->onWindowFocus();
    QWidget::changeEvent(event);
}
