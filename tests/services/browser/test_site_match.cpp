// Where a saved login may be typed: the site a service names and the hosts
// on it, read with the system's public suffix list.

#include "services/browser/site_match.h"

#include <QTest>
#include <QUrl>

// Checks SiteMatch with tables of rows: siteOfService reduces what a service names to its site,
// and hostOnSite then tells whether a host belongs to that site. An empty site means none could be
// read, and it matches no host. The suffix list path is state shared by the test functions, so the
// one that replaces it also puts it back.
class TestSiteMatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void siteOfService_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("site");
        QTest::newRow("domain") << "bank.example" << "bank.example";
        QTest::newRow("subdomain") << "login.bank.example" << "bank.example";
        // Scheme, path, query, letter case and the final dot all go before the host is cut to its
        // site.
        QTest::newRow("address") << "https://www.Bank.Example./login?x=1" << "bank.example";
        QTest::newRow("path without scheme") << "bank.example/login" << "bank.example";
        // co.kr is itself a public suffix, so the site keeps three labels; the last two alone
        // would join unrelated owners.
        QTest::newRow("two-label suffix") << "accounts.bank.co.kr" << "bank.co.kr";
        QTest::newRow("suffix only") << "co.kr" << "";
        QTest::newRow("private suffix") << "someone.github.io" << "someone.github.io";
        QTest::newRow("word") << "kakao" << "";
        QTest::newRow("korean word") << "회사 이메일" << "";
        // The port is dropped but the address stays whole, since its numbers are not domain
        // labels.
        QTest::newRow("number address") << "http://192.168.0.10:8080/" << "192.168.0.10";
        QTest::newRow("unicode name") << "로그인.은행.한국" << QString::fromLatin1(QUrl::toAce(QStringLiteral("은행.한국")));
        QTest::newRow("loopback name") << "bank.localhost" << "bank.localhost";
        QTest::newRow("empty") << "  " << "";
    }
    void siteOfService()
    {
        QFETCH(QString, service);
        QFETCH(QString, site);
        QCOMPARE(SiteMatch::siteOfService(service), site);
    }

    void hostOnSite_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("site");
        QTest::addColumn<bool>("on");
        QTest::newRow("same") << "bank.example" << "bank.example" << true;
        QTest::newRow("subdomain") << "www.login.bank.example" << "bank.example" << true;
        QTest::newRow("case and final dot") << "WWW.Bank.Example." << "bank.example" << true;
        QTest::newRow("foreign") << "evil.example" << "bank.example" << false;
        QTest::newRow("name inside a foreign host") << "bank.example.evil.example" << "bank.example" << false;
        // A plain ends-with test would accept this host; the match has to begin at a dot.
        QTest::newRow("suffix of a label") << "mybank.example" << "bank.example" << false;
        QTest::newRow("number address, same") << "192.168.0.10" << "192.168.0.10" << true;
        QTest::newRow("number address, no subdomains") << "1.192.168.0.10" << "192.168.0.10" << false;
        // Every string ends with an empty one, so an empty site needs its own refusal.
        QTest::newRow("no site") << "bank.example" << "" << false;
        QTest::newRow("no host") << "" << "bank.example" << false;
    }
    void hostOnSite()
    {
        QFETCH(QString, host);
        QFETCH(QString, site);
        QFETCH(bool, on);
        QCOMPARE(SiteMatch::hostOnSite(host, site), on);
    }

    // Without a readable list every host is its own site: stricter, never looser.
    void missingListMatchesExactHostsOnly()
    {
        SiteMatch::setSuffixListForTests(QStringLiteral("/nonexistent/list.dat"));
        QCOMPARE(SiteMatch::siteOfService(QStringLiteral("login.bank.co.kr")), QStringLiteral("login.bank.co.kr"));
        // Had the missing list led to a guess of co.kr as the site, evil.co.kr would match here.
        QVERIFY(!SiteMatch::hostOnSite(QStringLiteral("evil.co.kr"), SiteMatch::siteOfService(QStringLiteral("bank.co.kr"))));
        // An empty path brings the system list back, which the next check proves by getting
        // bank.co.kr again.
        SiteMatch::setSuffixListForTests(QString());
        QCOMPARE(SiteMatch::siteOfService(QStringLiteral("login.bank.co.kr")), QStringLiteral("bank.co.kr"));
    }

    void firstHostIn()
    {
        // The earlier of two addresses wins, lower-cased but with its www kept, as this is a host
        // and not a site.
        QCOMPARE(SiteMatch::firstHostIn(QStringLiteral("open https://WWW.Bank.example/login and then http://x.test")),
                 QStringLiteral("www.bank.example"));
        QCOMPARE(SiteMatch::firstHostIn(QStringLiteral("log in to my bank")), QString());
    }
};

QTEST_GUILESS_MAIN(TestSiteMatch)
#include "test_site_match.moc"
