#include "test_helpers.h"
#include "utils/log.h"
#include "utils/redaction.h"

#include <QTest>

class TestRedaction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Redaction::clearForTests(); }

    // Every line of the one sink passes the filter, whatever its tag, and
    // lines without a tag too.
    void logSinkMasksEverySecret()
    {
        Redaction::addSecret(QStringLiteral("hunter2"));
        Redaction::addSecret(QStringLiteral("토큰값"));
        startLogCapture();
        zlog("Vault", QStringLiteral("pw=hunter2 and hunter2"));
        zlog("Chat", QStringLiteral("토큰값 sent"));
        zlogLine(QStringLiteral("untagged hunter2"));
        stopLogCapture();
        QCOMPARE(capturedLog().mid(capturedLog().size() - 3),
                 QStringList({"[Vault] pw=•••• and ••••", "[Chat] •••• sent", "untagged ••••"}));
    }

    void longerSecretGoesWhole()
    {
        Redaction::addSecret(QStringLiteral("abc"));
        Redaction::addSecret(QStringLiteral("abcdef"));
        QCOMPARE(Redaction::apply(QStringLiteral("x abcdef y abc")), QStringLiteral("x •••• y ••••"));
    }

    // Two holders of one value: it stays masked until both gave it back.
    void secretsAreCounted()
    {
        const QString secret = QStringLiteral("s3cret");
        Redaction::addSecret(secret);
        Redaction::addSecret(secret);
        Redaction::removeSecret(secret);
        QCOMPARE(Redaction::apply(secret), Redaction::mask());
        Redaction::removeSecret(secret);
        QCOMPARE(Redaction::apply(secret), secret);
        Redaction::removeSecret(secret); // one too many changes nothing
        QCOMPARE(Redaction::apply(secret), secret);
    }

    void emptySecretIsIgnored()
    {
        Redaction::addSecret(QString());
        QCOMPARE(Redaction::apply(QStringLiteral("plain")), QStringLiteral("plain"));
        QCOMPARE(Redaction::mask(), QStringLiteral("••••"));
    }
};

QTEST_GUILESS_MAIN(TestRedaction)
#include "test_redaction.moc"
