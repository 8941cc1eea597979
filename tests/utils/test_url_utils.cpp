#include "utils/url_launcher.h"
#include "utils/url_utils.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace {

enum Answer { Opens, Declines, Fails, Throws, NotAsked };

LaunchOutcome outcome(Answer answer, const char *what)
{
    switch (answer) {
    case Opens:
        return LaunchOutcome::answer(true);
    case Fails:
        return LaunchOutcome::failure(QString::fromLatin1(what) + QStringLiteral(" unavailable"));
    case Throws:
        throw std::runtime_error(std::string(what) + " crashed");
    default:
        return LaunchOutcome::answer(false);
    }
}

class RecordingLauncher final : public UrlLauncher
{
public:
    Answer external = Opens;
    Answer fallback = Opens;
    QStringList externalCalls;
    QStringList fallbackCalls;

    QCoro::Task<LaunchOutcome> launchExternal(QUrl url) override
    {
        externalCalls << url.toString();
        co_return outcome(external, "browser");
    }
    QCoro::Task<LaunchOutcome> launchDefault(QUrl url) override
    {
        fallbackCalls << url.toString();
        co_return outcome(fallback, "opener");
    }
};

QStringList s_logs;

void captureLogs(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_logs << message;
}

} // namespace

class TestUrlUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { setUrlLauncher(nullptr); }

    void opensOnlySafeAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("external");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("launched");  // address the launchers got; empty: none asked
        QTest::addColumn<bool>("fallbackAsked");
        QTest::addColumn<QStringList>("logs");

        const QStringList none;
        // Scheme-less text: trimmed, then https:// in front.
        QTest::newRow("blanks around a host and path") << "  example.com/docs/a  " << int(Opens) << int(NotAsked) << true
                                                       << "https://example.com/docs/a" << false << none;
        QTest::newRow("ideographic spaces around") << QStringLiteral("\u3000example.com\u3000") << int(Opens) << int(NotAsked)
                                                   << true << "https://example.com" << false << none;
        QTest::newRow("https kept") << "https://example.com/a?b=1#c" << int(Opens) << int(NotAsked) << true
                                    << "https://example.com/a?b=1#c" << false << none;
        QTest::newRow("http kept") << "http://example.com" << int(Opens) << int(NotAsked) << true << "http://example.com"
                                   << false << none;
        QTest::newRow("scheme case ignored") << "HTTPS://example.com" << int(Opens) << int(NotAsked) << true
                                             << "https://example.com" << false << none;
        QTest::newRow("mailto accepted") << "mailto:someone@example.com" << int(Opens) << int(NotAsked) << true
                                         << "mailto:someone@example.com" << false << none;

        // Schemes that are not web or mail addresses never reach a launcher.
        QTest::newRow("javascript refused") << "javascript:alert(1)" << int(NotAsked) << int(NotAsked) << false << QString()
                                            << false << QStringList{"[url_utils] refused scheme: javascript"};
        QTest::newRow("mixed-case javascript refused") << " JavaScript:alert(1)" << int(NotAsked) << int(NotAsked) << false
                                                       << QString() << false
                                                       << QStringList{"[url_utils] refused scheme: javascript"};
        QTest::newRow("file refused") << "file:///home/user/.ssh/id_rsa" << int(NotAsked) << int(NotAsked) << false
                                      << QString() << false << QStringList{"[url_utils] refused scheme: file"};
        QTest::newRow("host:port reads as a scheme, refused") << "localhost:8080" << int(NotAsked) << int(NotAsked) << false
                                                              << QString() << false
                                                              << QStringList{"[url_utils] refused scheme: localhost"};
        QTest::newRow("custom scheme refused") << "zarvo://auth?code=1" << int(NotAsked) << int(NotAsked) << false
                                               << QString() << false << QStringList{"[url_utils] refused scheme: zarvo"};

        // Text that does not parse.
        QTest::newRow("colon before any slash, no scheme") << "1abc:foo" << int(NotAsked) << int(NotAsked) << false
                                                           << QString() << false << none;
        QTest::newRow("port out of range") << "https://example.com:99999" << int(NotAsked) << int(NotAsked) << false
                                           << QString() << false << none;
        QTest::newRow("bad host after prefixing") << "exa mple.com" << int(NotAsked) << int(NotAsked) << false << QString()
                                                  << false << none;

        // Empty text: "https://" alone, and the launchers decide.
        QTest::newRow("empty text opened") << "" << int(Opens) << int(NotAsked) << true << "https://" << false << none;
        QTest::newRow("blank text, both decline") << "   " << int(Declines) << int(Declines) << false << "https://" << true
                                                  << none;

        // The fallback.
        QTest::newRow("external declines, fallback opens") << "example.com" << int(Declines) << int(Opens) << true
                                                           << "https://example.com" << true << none;
        QTest::newRow("external fails, fallback opens")
            << "example.com" << int(Fails) << int(Opens) << true << "https://example.com" << true
            << QStringList{"[url_utils] external launch failed: browser unavailable"};
        QTest::newRow("external throws, fallback opens")
            << "example.com" << int(Throws) << int(Opens) << true << "https://example.com" << true
            << QStringList{"[url_utils] external launch failed: browser crashed"};
        QTest::newRow("both decline") << "example.com" << int(Declines) << int(Declines) << false << "https://example.com"
                                      << true << none;
        QTest::newRow("both fail") << "example.com" << int(Fails) << int(Fails) << false << "https://example.com" << true
                                   << QStringList{"[url_utils] external launch failed: browser unavailable",
                                                  "[url_utils] fallback launch failed: opener unavailable"};
        QTest::newRow("external fails, fallback throws")
            << "example.com" << int(Fails) << int(Throws) << false << "https://example.com" << true
            << QStringList{"[url_utils] external launch failed: browser unavailable",
                           "[url_utils] fallback launch failed: opener crashed"};
    }

    void opensOnlySafeAddresses()
    {
        QFETCH(QString, text);
        QFETCH(int, external);
        QFETCH(int, fallback);
        QFETCH(bool, result);
        QFETCH(QString, launched);
        QFETCH(bool, fallbackAsked);
        QFETCH(QStringList, logs);

        auto launcher = std::make_shared<RecordingLauncher>();
        launcher->external = Answer(external);
        launcher->fallback = Answer(fallback);
        setUrlLauncher(launcher);

        s_logs.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLogs);
        const bool opened = QCoro::waitFor(openExternalUrl(text));
        qInstallMessageHandler(previous);

        QCOMPARE(opened, result);
        QCOMPARE(launcher->externalCalls, launched.isNull() ? QStringList() : QStringList{launched});
        QCOMPARE(launcher->fallbackCalls, fallbackAsked ? QStringList{launched} : QStringList());
        QCOMPARE(s_logs, logs);
    }
};

QTEST_GUILESS_MAIN(TestUrlUtils)
#include "test_url_utils.moc"
