/*
 * Turns the command line into one DevServerOptions, starts a DevServer from it and then runs the
 * Qt event loop. The port, the token lifetime, the Google accounts file and the reply script are
 * checked before the server exists, and a failure there, at start or at the port file ends the
 * process with code 1 and a message on stderr. Once the server listens, its address goes out
 * through the optional port file and then through a line on stdout, so a caller that asked for
 * port 0 can learn which port it got.
 */
#include "dev_server.h"
#include "google_routes.h"
#include "reply_script.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

namespace {

// Returns 1 so that main can report and leave in one statement; Qt::endl flushes the line before
// the process exits.
int fail(const QString &message)
{
    QTextStream(stderr) << "zarvo-devserver: " << message << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // The application object has to exist before process(app) and app.exec(). The server is
    // declared later in main, so it is destroyed first, while the application is still there.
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
    const QCommandLineOption googleAccountsOption(
        QStringLiteral("google-accounts"),
        QStringLiteral("JSON file of Google seed accounts (default: one account, dev@zarvo.test)."), QStringLiteral("PATH"));
    const QCommandLineOption googleLifetimeOption(QStringLiteral("google-token-lifetime"),
                                                  QStringLiteral("Lifetime of issued access tokens (Google and back-end) in seconds."),
                                                  QStringLiteral("SECONDS"), QStringLiteral("3600"));
    const QCommandLineOption googleAutoApproveOption(
        QStringLiteral("google-auto-approve"), QStringLiteral("Approve every Google consent at once with the first account."));
    // The defaults of this option and the next are read from a temporary DevServerOptions, so the
    // struct stays the one place that holds them.
    const QCommandLineOption googleClientIdOption(QStringLiteral("google-client-id"),
                                                  QStringLiteral("The OAuth client id the stand-in accepts."),
                                                  QStringLiteral("ID"), DevServerOptions{}.googleClientId);
    const QCommandLineOption googleClientSecretOption(QStringLiteral("google-client-secret"),
                                                      QStringLiteral("The OAuth client secret the stand-in accepts."),
                                                      QStringLiteral("SECRET"), DevServerOptions{}.googleClientSecret);
    parser.addOptions({portOption, dbOption, controlOption, portFileOption, googleAccountsOption, googleLifetimeOption,
                       googleAutoApproveOption, googleClientIdOption, googleClientSecretOption});
    const QCommandLineOption replyScriptOption(
        QStringLiteral("reply-script"),
        QStringLiteral("JSON file of canned AI replies by operation tag (default: none; AI calls get 503)."),
        QStringLiteral("PATH"));
    parser.addOption(replyScriptOption);
    const QCommandLineOption pythonPackagesOption(
        QStringLiteral("python-packages"),
        QStringLiteral("Folder of wheels and get-pip.py served as a Python package index (default: none)."),
        QStringLiteral("DIR"));
    parser.addOption(pythonPackagesOption);
    const QCommandLineOption slackTokenOption(
        QStringLiteral("slack-app-token"),
        QStringLiteral("A Slack app-level token apps.connections.open accepts (repeatable); it also authorises "
                       "POST /__control/slack/message."),
        QStringLiteral("TOKEN"));
    parser.addOption(slackTokenOption);
    // process() ends the program itself on --help, an unknown option or a missing value, so the
    // code below runs only on options that parsed.
    parser.process(app);

    bool portOk = false;
    // toUInt gives 0 for text that is not a number, and 0 is also a valid request for any free
    // port, so portOk is what tells the two apart. The range is checked before the cast to
    // quint16, where 65536 would wrap to 0.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535)
        return fail(QStringLiteral("--port wants a number from 0 to 65535"));

    DevServerOptions options;
    options.port = quint16(port);
    options.databasePath = parser.value(dbOption);
    options.enableControl = parser.isSet(controlOption);
    bool lifetimeOk = false;
    options.googleTokenLifetimeSec = parser.value(googleLifetimeOption).toInt(&lifetimeOk);
    if (!lifetimeOk || options.googleTokenLifetimeSec < 1)
        return fail(QStringLiteral("--google-token-lifetime wants a positive number of seconds"));
    options.googleAutoApprove = parser.isSet(googleAutoApproveOption);
    options.googleClientId = parser.value(googleClientIdOption);
    options.googleClientSecret = parser.value(googleClientSecretOption);
    options.googleAccountsPath = parser.value(googleAccountsOption);
    options.seedOutlookInbox = true;
    try {
        // The result is not used here: the call turns an exception from the loader into a failure
        // message before the server is built. It is made even when the option is absent and the
        // path is empty.
        loadGoogleSeedAccounts(options.googleAccountsPath);
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }

    options.replyScriptPath = parser.value(replyScriptOption);
    // An empty path means no script and skips the trial load. The parsed script is dropped, since
    // the server is given only the path.
    if (!options.replyScriptPath.isEmpty()) {
        try {
            ReplyScript::fromFile(options.replyScriptPath);
        } catch (const std::exception &e) {
            return fail(QString::fromUtf8(e.what()));
        }
    }

    options.pythonPackagesDir = parser.value(pythonPackagesOption);
    options.slackAppTokens = parser.values(slackTokenOption);

    DevServer server(options);
    if (!server.start())
        return fail(server.errorString());

    if (parser.isSet(portFileOption)) {
        // Written whole or not at all, so a script polling for it never reads half a number.
        QSaveFile file(parser.value(portFileOption));
        // The number comes from server.port(), not options.port, which is still 0 when any free
        // port was asked for. The file appears under its final name only when commit() succeeds,
        // so its result is checked like those of open() and write().
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(server.port()) + '\n') < 0
            || !file.commit())
            return fail(QStringLiteral("cannot write the port file: %1").arg(file.errorString()));
    }

    // Printed after the port file is in place, so a script that waits for this line can read the
    // file at once.
    QTextStream(stdout) << "zarvo-devserver listening on " << server.baseUrl().toString() << Qt::endl;
    return app.exec();
}
