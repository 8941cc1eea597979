// Strings written straight into JSON text must read back, and match byte for
// byte what QJsonDocument writes, so that answers built either way agree.
#include "utils/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestJsonText : public QObject
{
    Q_OBJECT

    static QByteArray viaQt(const QString &text)
    {
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    }

private Q_SLOTS:
    void everyAsciiCharacter()
    {
        for (char16_t c = 0; c < 0x80; ++c) {
            const QString text = QStringLiteral("a") + QChar(c) + QStringLiteral("b");
            QCOMPARE(JsonText::string(text), viaQt(text));
        }
    }

    void matchesQt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("korean") << QStringLiteral("오늘 할 일: 보고서 \"초안\"");
        QTest::newRow("latin-1 and CRLF") << QStringLiteral("café\r\nnaïve\t/slash\\");
        QTest::newRow("emoji pair") << QStringLiteral("done ✅ 🚀");
        QTest::newRow("ideographic space") << QStringLiteral("a\u3000b\u2028c\u00a0");
        QTest::newRow("lone high surrogate") << (QStringLiteral("x") + QChar(0xd83d) + QStringLiteral("y"));
        QTest::newRow("lone low surrogate at end") << (QStringLiteral("x") + QChar(0xde80));
        QTest::newRow("high surrogate at end") << (QStringLiteral("x") + QChar(0xd83d));
        QTest::newRow("noncharacters") << (QString(QChar(0xfffe)) + QChar(0xffff) + QChar(0xfeff));
    }

    void matchesQt()
    {
        QFETCH(QString, text);
        QCOMPARE(JsonText::string(text), viaQt(text));
    }
};

QTEST_GUILESS_MAIN(TestJsonText)
#include "test_json_text.moc"
