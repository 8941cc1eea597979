// The login record: its JSON form, the scoring of one entry against a free
// text, the choice of the best entry and the placeholder map.

#include "models/credential_entry.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// matchScore_data() keeps the service in a column of this type, and QTest columns and QFETCH go
// through Qt's meta-type system. The macro has to stand at global scope, so it comes before the
// unnamed namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Goes through create(), so the label is trimmed and an id is generated just as for a real entry.
// The three optionals after the service stay absent; a test that needs a username or password sets
// the field afterwards.
CredentialEntry entry(const QString &label, std::optional<QString> service = std::nullopt, QStringList tags = {},
                      const QString &id = QString())
{
    CredentialEntry e = CredentialEntry::create(label, std::move(service), std::nullopt, std::nullopt, std::nullopt,
                                                std::move(tags));
    // An empty id keeps the generated one. The tests of bestMatch() and secretsMap() pass their
    // own, because they compare ids or keys cut from them.
    if (!id.isEmpty())
        e.id = id;
    return e;
}

// Malformed text, or JSON that is not an object, gives an empty object here, so a typing mistake
// shows up later as a missing field.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// The tests share _now through the clock source, so a test that moves it has to put it back before
// the next one runs.
class TestCredentialEntry : public QObject
{
    Q_OBJECT

    QDateTime _now = QDateTime(QDate(2026, 3, 2), QTime(12, 0));

private Q_SLOTS:
    // The lambda holds this and reads _now on each call, so an assignment to _now moves the clock
    // at once without setting the source again.
    void initTestCase() { Clock::setSource([this] { return _now; }); }
    // Takes the lambda out while the object it points to still exists.
    void cleanupTestCase() { Clock::setSource({}); }

    void createTrimsAndCopyKeepsIdentity()
    {
        // A blank service ends as absent, but a null QString given as the username is a present
        // optional with empty text. The two cases are checked side by side because only the first
        // one drops the value.
        const CredentialEntry made = CredentialEntry::create(QStringLiteral("  Bank "), QStringLiteral("  "),
                                                             QString(), QStringLiteral("pw"), std::nullopt, {});
        QCOMPARE(made.label, QStringLiteral("Bank"));
        QVERIFY(!made.service);
        QVERIFY(made.username && made.username->isEmpty()); // the editor's empty field stays an empty text
        // 36 characters is a UUID written without braces: 32 hex digits and 4 hyphens.
        QCOMPARE(made.id.size(), 36);
        QCOMPARE(made.createdAt, _now);
        QVERIFY(!made.updatedAt);
        QVERIFY(made.id != CredentialEntry::create(QStringLiteral("x"), {}, {}, {}, {}, {}).id);

        // Moves the clock on by 60 seconds so that the creation time and the update time differ.
        // The copy then has createdAt 12:00 and updatedAt 12:01, and stamp() gives 12:01 for it
        // but 12:00 for the entry that was not edited.
        const QDateTime before = _now;
        _now = _now.addSecs(60);
        const CredentialEntry edited = made.copyWith(QStringLiteral("B2"), QStringLiteral("bank.com"), std::nullopt,
                                                     QStringLiteral("pw2"), QStringLiteral("n"), {QStringLiteral("t")});
        QCOMPARE(edited.id, made.id);
        QCOMPARE(edited.createdAt, before);
        // With value_or() a missing update time compares as an invalid date and fails cleanly,
        // where reading an empty optional would be undefined behaviour.
        QCOMPARE(edited.updatedAt.value_or(QDateTime()), _now);
        QCOMPARE(edited.stamp(), _now);
        QCOMPARE(made.stamp(), before);
        _now = before;
    }

    void jsonRoundTripsInKeyOrder()
    {
        CredentialEntry e = entry(QStringLiteral("Mail"), QStringLiteral("mail.example.com"),
                                  {QStringLiteral("work"), QStringLiteral("회사")});
        e.password = QStringLiteral("secret");
        // Five seconds apart from createdAt, so that two swapped date keys would break the
        // comparison at the end.
        e.updatedAt = _now.addSecs(5);
        const QJsonObject json = e.toJson();
        // value() gives Undefined for a key that is not there, and that differs from Null. The
        // line therefore proves that an absent username is written as an explicit null.
        QCOMPARE(json.value(QStringLiteral("username")), QJsonValue(QJsonValue::Null));
        QCOMPARE(json.value(QStringLiteral("createdAt")).toString(), QStringLiteral("2026-03-02T12:00:00.000"));
        QVERIFY(CredentialEntry::fromJson(json) == e);
    }

    // The id has to be text. The other fields may be missing or null, but a value of the wrong
    // JSON kind throws. Date text that cannot be parsed has the right kind and is accepted.
    void fromJsonIsTolerantExceptForIdAndKinds_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("throws");
        QTest::newRow("numeric id") << QByteArray(R"({"id":7,"label":"a"})") << true;
        QTest::newRow("missing id") << QByteArray(R"({"label":"a"})") << true;
        QTest::newRow("numeric password") << QByteArray(R"({"id":"x","password":5})") << true;
        QTest::newRow("numeric createdAt") << QByteArray(R"({"id":"x","createdAt":5})") << true;
        QTest::newRow("object updatedAt") << QByteArray(R"({"id":"x","updatedAt":{}})") << true;
        QTest::newRow("bare id") << QByteArray(R"({"id":"x"})") << false;
        QTest::newRow("nulls") << QByteArray(R"({"id":"x","label":null,"service":null,"tags":null})") << false;
        QTest::newRow("bad dates") << QByteArray(R"({"id":"x","createdAt":"soon","updatedAt":"later"})") << false;
    }
    // The accepted rows share one set of expected values, so a new row with throws set to false
    // must also read as an entry without label, service, tags or dates.
    void fromJsonIsTolerantExceptForIdAndKinds()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, throws);
        const QJsonObject obj = QJsonDocument::fromJson(json).object();
        if (throws) {
            QVERIFY_THROWS_EXCEPTION(CredentialReadError, CredentialEntry::fromJson(obj));
            return;
        }
        const CredentialEntry e = CredentialEntry::fromJson(obj);
        QCOMPARE(e.label, QString());
        QVERIFY(!e.service);
        QVERIFY(e.tags.isEmpty());
        QCOMPARE(e.createdAt, _now); // the moment of reading
        QVERIFY(!e.updatedAt);
    }

    // A JSON number has no separate integer kind, so the test fixes the text form: 12 becomes "12"
    // with no decimal part, and 1.5 keeps its fraction.
    void tagsBecomeTheirText()
    {
        const CredentialEntry e = CredentialEntry::fromJson(parse(R"({"id":"x","tags":[12,"a",1.5]})"));
        QCOMPARE(e.tags, (QStringList{QStringLiteral("12"), QStringLiteral("a"), QStringLiteral("1.5")}));
    }

    void matchTokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        // Splits at the dots and lowers the case. "co" and "kr" are too short for Latin words,
        // while "www" has three letters like the accepted "efg" below, so it goes as a word to
        // ignore and not by its length.
        QTest::newRow("domain") << QStringLiteral("www.MyBank.co.kr") << QStringList{QStringLiteral("mybank")};
        QTest::newRow("stop words") << QStringLiteral("Login Account") << QStringList{};
        QTest::newRow("short latin") << QStringLiteral("ab cd efg") << QStringList{QStringLiteral("efg")};
        // Two Hangul syllables are enough for a token, where a Latin word needs three letters.
        QTest::newRow("hangul short") << QStringLiteral("회사 메일") << QStringList{QStringLiteral("회사"), QStringLiteral("메일")};
        QTest::newRow("accent separates") << QStringLiteral("caféteria") << QStringList{QStringLiteral("caf"), QStringLiteral("teria")};
        QTest::newRow("once each") << QStringLiteral("bank-bank bank") << QStringList{QStringLiteral("bank")};
    }
    void matchTokens()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        QCOMPARE(CredentialEntry::matchTokens(text), tokens);
    }

    // The parts add up: 50 for a service found whole or 30 for one of its words, 40, 30 or 32 for
    // the label, and 10 for a matching tag. The last row has 40 + 50 + 10 = 100.
    void matchScore_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<std::optional<QString>>("service");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("score");
        const std::optional<QString> none;
        QTest::newRow("one-word label, common run") << QStringLiteral("mybank") << none << QStringList{} << QStringLiteral("open bank site") << 32;
        // The label checks run in order and the first hit decides, so this is no maximum. "my
        // bank" shares the token "bank" and gets 30, though the common run "bank" would give 32.
        // "mybank" above has no such token and falls through to the run.
        QTest::newRow("two-word label, token") << QStringLiteral("my bank") << none << QStringList{} << QStringLiteral("open bank site") << 30;
        QTest::newRow("label contained") << QStringLiteral("MyBank") << none << QStringList{} << QStringLiteral("log into mybank now") << 40;
        // Without blanks the texts are "abcde" and "xxabcd", which share the run "abcd". The score
        // is flat: the seven letters of "account" further down also give 32.
        QTest::newRow("blanks removed for run") << QStringLiteral("ab cde") << none << QStringList{} << QStringLiteral("xx abcd") << 32;
        QTest::newRow("service contained") << QStringLiteral("x") << std::optional<QString>(QStringLiteral("Bank.com")) << QStringList{} << QStringLiteral("go to bank.com") << 50;
        QTest::newRow("service stop word, whole") << QStringLiteral("x") << std::optional<QString>(QStringLiteral("login")) << QStringList{} << QStringLiteral("the login page") << 50;
        QTest::newRow("service one word") << QStringLiteral("x") << std::optional<QString>(QStringLiteral("naver mail")) << QStringList{} << QStringLiteral("check mail") << 30;
        // The next row has the same words in the label and scores 32, so a common run counts for a
        // label but not for a service.
        QTest::newRow("service shares stop word only") << QStringLiteral("x") << std::optional<QString>(QStringLiteral("google account")) << QStringList{} << QStringLiteral("my account") << 0;
        QTest::newRow("label stop word via run") << QStringLiteral("google account") << none << QStringList{} << QStringLiteral("my account") << 32;
        QTest::newRow("short label never") << QStringLiteral("ab") << none << QStringList{} << QStringLiteral("ab ab") << 0;
        // Two syllables are too short for the whole-label check worth 40, but they still make a
        // token, hence 30.
        QTest::newRow("hangul two syllables") << QStringLiteral("회사") << none << QStringList{} << QStringLiteral("회사 메일 확인") << 30;
        QTest::newRow("hangul one syllable") << QStringLiteral("집") << none << QStringList{} << QStringLiteral("집 가기") << 0;
        QTest::newRow("two tags alone") << QStringLiteral("zz") << none << QStringList{QStringLiteral("work"), QStringLiteral("mail")} << QStringLiteral("work mail") << 20;
        QTest::newRow("duplicate tags count") << QStringLiteral("zz") << none << QStringList{QStringLiteral("work"), QStringLiteral("work"), QStringLiteral("work")} << QStringLiteral("work") << 30;
        QTest::newRow("short tag never") << QStringLiteral("zz") << none << QStringList{QStringLiteral("회사")} << QStringLiteral("회사") << 0;
        QTest::newRow("case ignored") << QStringLiteral("GitHub") << std::optional<QString>(QStringLiteral("GITHUB.COM")) << QStringList{QStringLiteral("DEV")} << QStringLiteral("github.com dev") << 100;
    }
    void matchScore()
    {
        QFETCH(QString, label);
        QFETCH(std::optional<QString>, service);
        QFETCH(QStringList, tags);
        QFETCH(QString, query);
        QFETCH(int, score);
        // matchScore() gets its query already in lower case; it lowers only the entry's own texts.
        // bestMatch() below is given capitals directly.
        QCOMPARE(entry(label, service, tags).matchScore(query.toLower()), score);
    }

    // Entries b and c both score 30 for "BANK transfer", and the earlier one wins. For "bank at
    // shop.com" the service of d brings 50 and beats them.
    void bestMatchPicksHighestAndKeepsOrderOnTies()
    {
        const QList<CredentialEntry> entries{
            entry(QStringLiteral("tags only"), std::nullopt, {QStringLiteral("work"), QStringLiteral("mail")}, QStringLiteral("a")),
            entry(QStringLiteral("first bank"), std::nullopt, {}, QStringLiteral("b")),
            entry(QStringLiteral("second bank"), std::nullopt, {}, QStringLiteral("c")),
            entry(QStringLiteral("x"), QStringLiteral("shop.com"), {}, QStringLiteral("d")),
        };
        // value(0) gives a default entry when the list is empty, so a miss appears as a failed
        // comparison of ids and not as an assertion inside the list.
        QCOMPARE(CredentialMatching::bestMatch(entries, QStringLiteral("BANK transfer")).value(0).id, QStringLiteral("b"));
        QCOMPARE(CredentialMatching::bestMatch(entries, QStringLiteral("bank at shop.com")).value(0).id, QStringLiteral("d"));
        // Entry a reaches 20 through its two tags, which is too little to be offered, while the 30
        // points of a single label word are enough.
        QVERIFY(CredentialMatching::bestMatch(entries, QStringLiteral("work mail")).isEmpty());
        QVERIFY(CredentialMatching::bestMatch({}, QStringLiteral("bank")).isEmpty());
        QCOMPARE(CredentialMatching::bestMatch(entries, QStringLiteral("bank")).size(), 1);
    }

    // A key is the field name and the first eight characters of the id once its hyphens are gone.
    // "ffff-eeee-1111" gives "ffffeeee"; the first id alone could not show this, as its first
    // hyphen comes after eight characters.
    void secretsMapKeys()
    {
        CredentialEntry both = entry(QStringLiteral("a"), {}, {}, QStringLiteral("1a2b3c4d-0000-4000-8000-000000000000"));
        both.username = QStringLiteral("kim");
        both.password = QStringLiteral("pw");
        CredentialEntry onlyPassword = entry(QStringLiteral("b"), {}, {}, QStringLiteral("ffff-eeee-1111"));
        // An empty username is present but makes no key, the same as an absent one.
        onlyPassword.username = QString();
        onlyPassword.password = QStringLiteral("pw2");
        const CredentialEntry neither = entry(QStringLiteral("c"), {}, {}, QStringLiteral("ab"));

        const QMap<QString, QString> map = CredentialMatching::secretsMap({both, onlyPassword, neither});
        const QMap<QString, QString> expected{
            {QStringLiteral("username_1a2b3c4d"), QStringLiteral("kim")},
            {QStringLiteral("password_1a2b3c4d"), QStringLiteral("pw")},
            {QStringLiteral("password_ffffeeee"), QStringLiteral("pw2")},
        };
        QCOMPARE(map, expected);
        QVERIFY(CredentialMatching::secretsMap({neither}).isEmpty());
    }
};

// The tests need an event-capable core application but no display. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCredentialEntry)
#include "test_credential_entry.moc"
