// A start of the program as far as the one-instance rule goes: it claims the
// data folder with the command line it was given. As the first instance it
// writes a key of its own into the store, records every request a later
// start hands over, and ends on "quit" from its input. As a later start it
// says what the running one answered and ends without opening the store.
//   instance_child DATA_FOLDER NAME [--quick-add MODE | --share FILE | ...]
#include "app/single_instance.h"
#include "services/core/preference_store.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return 2;
    const QString folder = args[1];
    const QString name = args[2];
    QStringList command{args[0]};
    command += args.mid(3);
    QString error;
    const auto request = LaunchRequest::fromArguments(command, &error);
    if (!request) {
        say(QStringLiteral("bad arguments ") + error);
        return 2;
    }
    SingleInstance instance(folder);
    switch (instance.claim(*request, 30'000)) {
    case SingleInstance::Role::handedOver:
        say(QStringLiteral("handed over ") + instance.answer());
        return 0;
    case SingleInstance::Role::failed:
        say(QStringLiteral("failed ") + instance.errorString());
        return 1;
    case SingleInstance::Role::primary:
        break;
    }
    PreferenceStore store(folder + QStringLiteral("/preferences.db"));
    store.load();
    store.setString(QStringLiteral("made_by_") + name, QStringLiteral("yes"));
    store.waitForWrites();
    int received = 0;
    instance.handler = [&](const LaunchRequest &handed) {
        const QString text = QString::fromUtf8(handed.encode()).trimmed();
        store.setString(QStringLiteral("request_%1").arg(++received), text);
        store.flush();
        say(QStringLiteral("received ") + text);
        return QString();
    };
    say(QStringLiteral("primary"));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0 || QByteArray(buffer, int(n)).contains("quit"))
            QCoreApplication::quit();
    });
    return app.exec();
}
