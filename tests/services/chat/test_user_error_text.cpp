#include "services/ai/zarvo_api_client.h"
#include "services/chat/user_error_text.h"

#include <QTest>

#include <stdexcept>

using UserErrorText::Cause;


class TestUserErrorText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What a failed call means for the user, by what came back.
    void causes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Cause>("cause");
        QTest::newRow("no answer") << 0 << "Gemini proxy error: Connection refused" << Cause::offline;
        QTest::newRow("client timeout") << 408 << "Gemini proxy timeout" << Cause::timeout;
        QTest::newRow("transfer timeout, no status") << 0 << "Operation timeout" << Cause::timeout;
        QTest::newRow("signed out") << 401 << "expired" << Cause::signedOut;
        QTest::newRow("forbidden") << 403 << "no" << Cause::forbidden;
        QTest::newRow("rate limit") << 429 << "slow down" << Cause::busy;
        QTest::newRow("no model") << 503 << "no model here" << Cause::unavailable;
        QTest::newRow("server error") << 500 << "down" << Cause::unavailable;
        QTest::newRow("gateway timeout") << 504 << "late" << Cause::timeout;
        QTest::newRow("unreadable answer") << 200 << "Unexpected response shape" << Cause::badReply;
        QTest::newRow("other status") << 418 << "teapot" << Cause::unknown;
    }

    void causes()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(Cause, cause);
        const auto failure = UserErrorText::failureOf(std::make_exception_ptr(ZarvoApiException(message, status)));
        QCOMPARE(failure.cause, cause);
        QVERIFY(failure.technical.contains(message));
    }

    void otherErrors()
    {
        QCOMPARE(UserErrorText::failureOf(std::make_exception_ptr(std::runtime_error("request timed out"))).cause,
                 Cause::timeout);
        const auto plain = UserErrorText::failureOf(std::make_exception_ptr(std::runtime_error("boom")));
        QCOMPARE(plain.cause, Cause::unknown);
        QVERIFY(plain.technical.endsWith(QStringLiteral("boom")));
        QCOMPARE(UserErrorText::failureOf(std::make_exception_ptr(42)).cause, Cause::unknown);
    }

    // The user reads the failure and what to do in their language; the
    // server's words only in developer mode.
    void composed_data()
    {
        QTest::addColumn<AppLocale>("locale");
        QTest::addColumn<bool>("developer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english") << AppLocale::en << false
                                 << "❌ Couldn't analyze. The AI service isn't available right now. Please try again later.";
        QTest::newRow("korean") << AppLocale::ko << false
                                << "❌ 분석하지 못했어요. AI 서비스가 지금 응답하지 않아요. 잠시 후 다시 시도해 주세요.";
        QTest::newRow("developer") << AppLocale::en << true
                                   << "❌ Couldn't analyze. The AI service isn't available right now. Please try again "
                                      "later.\n🔧 ZarvoApiException(503): no model here";
    }

    void composed()
    {
        QFETCH(AppLocale, locale);
        QFETCH(bool, developer);
        QFETCH(QString, expected);
        const S s{locale};
        const auto failure = UserErrorText::failureOf(
            std::make_exception_ptr(ZarvoApiException(QStringLiteral("no model here"), 503)));
        const QString failed = s.isKo() ? QStringLiteral("분석하지 못했어요.") : QStringLiteral("Couldn't analyze.");
        QCOMPARE(UserErrorText::compose(failed, failure, s, developer), expected);
    }

    // Every cause tells the user something to do in both languages.
    void everyCauseHasAdvice()
    {
        for (Cause c : {Cause::offline, Cause::timeout, Cause::signedOut, Cause::forbidden, Cause::busy, Cause::unavailable,
                        Cause::badReply, Cause::microphone, Cause::unknown}) {
            QVERIFY(!UserErrorText::advice(c, S{AppLocale::en}).isEmpty());
            QVERIFY(UserErrorText::advice(c, S{AppLocale::ko}) != UserErrorText::advice(c, S{AppLocale::en}));
        }
    }
};

QTEST_GUILESS_MAIN(TestUserErrorText)
#include "test_user_error_text.moc"
