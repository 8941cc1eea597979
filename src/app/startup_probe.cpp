#include "app/startup_probe.h"

#include "app/zarvo_app.h"
#include "app/zarvo_home.h"
#include "app/zarvo_splash.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {
qint64 g_startMs = 0;

bool enabled()
{
    return qEnvironmentVariableIntValue("ZARVO_STARTUP_PROBE") == 1;
}

// Peak resident set, from the kernel's own account of this process.
long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
} // namespace

namespace StartupProbe {

void markProcessStart()
{
    g_startMs = QDateTime::currentMSecsSinceEpoch();
}

void attach(ZarvoApp &app)
{
    if (!enabled())
        return;
    ZarvoHome *gate = app.gate();
    QObject::connect(gate->splash(), &ZarvoSplash::firstPainted, gate, [] {
        std::printf("first-paint-epoch-ms %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::printf("first-paint-after-main-ms %lld\n",
                    static_cast<long long>(QDateTime::currentMSecsSinceEpoch() - g_startMs));
        std::fflush(stdout);
    });
    auto report = [gate] {
        if (gate->currentScreen() != ZarvoHome::Screen::login)
            return;
        // Let the login screen paint before reading the peak.
        QTimer::singleShot(300, gate, [] {
            std::printf("peak-rss-kb %ld\n", peakRssKb());
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    };
    QObject::connect(gate, &ZarvoHome::screenChanged, gate, report);
}

} // namespace StartupProbe
