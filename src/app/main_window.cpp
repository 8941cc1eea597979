/*
 * Hosts the gate widget and reports the window's place, as base64 text of Qt's saved geometry, and
 * its closing. Move, resize and state events go through placeMoved(), which only restarts a timer,
 * so onPlaceChanged runs once they pause; closing skips that wait. restorePlace() takes the same
 * text back.
 */
#include "app/main_window.h"

#include "app/zarvo_home.h"
#include "widgets/common/enter_presses_button.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
    , _placeSettle(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Zarvo"));
    setMinimumSize(360, 480);
    resize(1280, 820);
    EnterPressesButton::install(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A drag of the window edge sends a resize per pixel: keep the place
    // once the user has stopped.
    _placeSettle->setSingleShot(true);
    _placeSettle->setInterval(kPlaceSettleMs);
    connect(_placeSettle, &QTimer::timeout, this, [this] {
        if (onPlaceChanged)
            onPlaceChanged(placeText());
    });
}

void MainWindow::setGate(ZarvoHome *gate)
{
    _gate = gate;
    layout()->addWidget(gate);
}

QString MainWindow::placeText() const
{
    return QString::fromLatin1(saveGeometry().toBase64());
}

bool MainWindow::restorePlace(const QString &text)
{
    // Text that is not valid base64 decodes to an empty array, so it is refused like an empty one.
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (bytes.isEmpty())
        return false;
    _restoring = true;
    const bool restored = restoreGeometry(bytes);
    _restoring = false;
    if (!restored)
        return false;
    // restoreGeometry keeps a window on some screen, but not one that is
    // larger than every screen now attached.
    if (const QScreen *screen = QGuiApplication::screenAt(geometry().center())) {
        const QRect avail = screen->availableGeometry();
        // A 2560x1400 window on a screen with 1920x1040 available becomes 1920x1040; a side that
        // already fits is kept.
        if (width() > avail.width() || height() > avail.height())
            resize(std::min(width(), avail.width()), std::min(height(), avail.height()));
    }
    return true;
}

void MainWindow::placeMoved()
{
    // Changes before the window is shown or during restoreGeometry() are not the user's. Calling
    // start() on a running timer begins the wait again.
    if (!_restoring && isVisible())
        _placeSettle->start();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeMoved();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeMoved();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Stopped first, so a pending timeout cannot report the place again after this direct call.
    _placeSettle->stop();
    if (onPlaceChanged)
        onPlaceChanged(placeText());
    event->accept();
    Q_EMIT closed();
}

void MainWindow::changeEvent(QEvent *event)
{
    // ActivationChange comes on losing the focus as well, hence the isActiveWindow() test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && _gate)
        _gate->onWindowFocus();
    if (event->type() == QEvent::WindowStateChange)
        placeMoved();
    QWidget::changeEvent(event);
}
