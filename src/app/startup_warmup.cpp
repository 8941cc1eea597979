#include "app/startup_warmup.h"

#include "platform/font_config_warmup.h"

#include <QImage>
#include <QPainter>
#include <QSqlDatabase>
#include <QSslSocket>
#include <QString>

void StartupWarmup::beforeApplication()
{
    _running.push_back(std::async(std::launch::async, [] { warmFontConfig(); }));
}

void StartupWarmup::afterApplication()
{
    // The loopback server's HTTP class reads the TLS configuration as it is
    // made, which loads the TLS library: some 20 ms on the main thread.
    _running.push_back(std::async(std::launch::async, [] { QSslSocket::supportsSsl(); }));
    // The preference store opens through the SQLite driver plugin; loading
    // the plugin is most of what opening the store costs. A connection made
    // and dropped on this thread loads it for every thread.
    _running.push_back(std::async(std::launch::async, [] {
        const QString name = QStringLiteral("zarvo-startup-warmup");
        {
            const QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        }
        QSqlDatabase::removeDatabase(name);
    }));
    // Large blended fills are painted by a pool of threads that Qt starts at
    // the first one; a window-sized translucent fill here starts them before
    // the first frame of the home screen needs them (an opaque fill takes a
    // path of its own, without the pool).
    _running.push_back(std::async(std::launch::async, [] {
        QImage image(1280, 820, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(0, 0, 0, 16));
    }));
}

StartupWarmup::~StartupWarmup()
{
    for (std::future<void> &f : _running)
        f.wait();
}
