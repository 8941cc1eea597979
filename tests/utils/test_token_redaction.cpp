// Raw replies shown in developer mode: every credential masked, however it
// is named or nested, and such messages never reach the stored chat.

#include "models/chat_tab.h"
#include "utils/redaction.h"
#include "utils/token_redaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestTokenRedaction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jsonCredentialsAreMasked()
    {
        QJsonObject reply;
        reply.insert(QStringLiteral("access_token"), QStringLiteral("ya29.AAA"));
        reply.insert(QStringLiteral("refreshToken"), QStringLiteral("1//BBB"));
        reply.insert(QStringLiteral("id_token"), QStringLiteral("eyJ.CCC"));
        reply.insert(QStringLiteral("client_secret"),
                     QJsonObject{{QStringLiteral("value"), QStringLiteral("ek_DDD")}, {QStringLiteral("expires_at"), 17}});
        reply.insert(QStringLiteral("headers"),
                     QJsonObject{{QStringLiteral("Authorization"), QStringLiteral("Bearer EEE")}});
        reply.insert(QStringLiteral("nested"),
                     QJsonArray{QJsonObject{{QStringLiteral("note"), QStringLiteral("sent with Bearer FFF.ggg-h_i~j+k/l= done")}}});
        reply.insert(QStringLiteral("ephemeralKey"), QStringLiteral("ek_GGG"));
        reply.insert(QStringLiteral("answer"), QStringLiteral("plain text stays"));
        reply.insert(QStringLiteral("count"), 3);
        reply.insert(QStringLiteral("token"), QJsonValue::Null);
        const QString shown = QString::fromUtf8(TokenRedaction::redact(QJsonDocument(reply)).toJson());
        for (const char *secret : {"ya29.AAA", "1//BBB", "eyJ.CCC", "ek_DDD", "EEE", "FFF", "ek_GGG", "ggg"})
            QVERIFY2(!shown.contains(QLatin1String(secret)), secret);
        QVERIFY(shown.contains(QStringLiteral("plain text stays")));
        QVERIFY(shown.contains(QStringLiteral("\"count\": 3")));
        QVERIFY(shown.contains(QStringLiteral(" done")));
    }

    void bearerInText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("header") << "Authorization: Bearer abc.def" << QString::fromUtf8("Authorization: Bearer ••••");
        QTest::newRow("any case") << "bearer XYZ123 then" << QString::fromUtf8("bearer •••• then");
        QTest::newRow("prose") << "the bearer of news" << "the bearer of news";
        QTest::newRow("nothing") << "nothing here" << "nothing here";
    }
    void bearerInText()
    {
        QFETCH(QString, text);
        QTEST(TokenRedaction::redactText(text), "shown");
    }

    void offRecordMessagesAreNotStored()
    {
        ChatTab tab;
        tab.id = QStringLiteral("t");
        auto keep = std::make_shared<ChatMessage>();
        keep->text = QStringLiteral("kept");
        auto dev = std::make_shared<ChatMessage>();
        dev->text = QStringLiteral("raw json");
        dev->isOffRecord = true;
        tab.messages = {keep, dev};
        const QJsonArray stored = tab.toJson(100).value(QStringLiteral("messages")).toArray();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("kept"));
    }
};

QTEST_GUILESS_MAIN(TestTokenRedaction)
#include "test_token_redaction.moc"
