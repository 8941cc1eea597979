#include "dev_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

namespace {

int fail(const QString &message)
{
    QTextStream(stderr) << "zarvo-devserver: " << message << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zarvo-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local stand-in for the Zarvo back-end and the outside services, on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("SQLite file for the state (default: in memory)."),
                                      QStringLiteral("PATH"), QStringLiteral(":memory:"));
    const QCommandLineOption controlOption(QStringLiteral("enable-control"),
                                           QStringLiteral("Enable the test-only /__control/ routes (fault injection)."));
    const QCommandLineOption portFileOption(QStringLiteral("port-file"),
                                            QStringLiteral("Write the bound port to PATH once listening."),
                                            QStringLiteral("PATH"));
    parser.addOptions({portOption, dbOption, controlOption, portFileOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535)
        return fail(QStringLiteral("--port wants a number from 0 to 65535"));

    DevServerOptions options;
    options.port = quint16(port);
    options.databasePath = parser.value(dbOption);
    options.enableControl = parser.isSet(controlOption);

    DevServer server(options);
    if (!server.start())
        return fail(server.errorString());

    if (parser.isSet(portFileOption)) {
        // Written whole or not at all, so a script polling for it never reads half a number.
        QSaveFile file(parser.value(portFileOption));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(server.port()) + '\n') < 0
            || !file.commit())
            return fail(QStringLiteral("cannot write the port file: %1").arg(file.errorString()));
    }

    QTextStream(stdout) << "zarvo-devserver listening on " << server.baseUrl().toString() << Qt::endl;
    return app.exec();
}
