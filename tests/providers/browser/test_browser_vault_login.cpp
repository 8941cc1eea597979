/*
 * Checks that BrowserVaultLogin::attach adds a saved login to a task without writing its values
 * into the text. Each row builds an entry from a username and a password, attaches it, then walks
 * the returned secrets and compares them with the text. A second call on the same offer must share
 * no placeholder name with the first.
 */
#include "providers/browser/browser_vault_login.h"

#include <QRegularExpression>
#include <QTest>

// The credentials block a run's instruction gets: the login's fields by
// placeholder names made for this call, each typed only on the login's site
// into its kind of field; the values themselves never stand in the text.
class TestBrowserVaultLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void attach_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("both") << "kim" << "s3cret" << QStringList{"password", "username"};
        QTest::newRow("password only") << "" << "s3cret" << QStringList{"password"};
        QTest::newRow("username only") << "kim" << "" << QStringList{"username"};
        QTest::newRow("neither") << "" << "" << QStringList();
        // A value that looks like a placeholder or the block's own words is
        // still only a value.
        QTest::newRow("value like a placeholder") << "{username_0}" << "[CREDENTIALS — x]\n{password_1}"
                                                  << QStringList{"password", "username"};
    }

    void attach()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QStringList, fields);
        // An empty column stands for a field the entry lacks, so it is passed as nullopt and not
        // as an empty string.
        const auto optional = [](const QString &v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); };
        // The entry belongs to shop.example.com, but the offer names example.com, and that is the
        // site each secret must be bound to below.
        BrowserVaultLogin::Offer offer{CredentialEntry::create(QStringLiteral("Shop"), QStringLiteral("shop.example.com"),
                                                               optional(username), optional(password), std::nullopt, {}),
                                       QStringLiteral("example.com"), false};
        const QString task = QStringLiteral("Check my orders on https://shop.example.com/");
        const BrowserVaultLogin::Attachment first = BrowserVaultLogin::attach(task, offer);
        QVERIFY(first.text.startsWith(task));
        QStringList seen;
        static const QRegularExpression name(QStringLiteral("^(username|password)_[0-9a-f]{16}$"));
        // values, fields and sites are looked up by the same placeholder name, so one walk over
        // values checks all three.
        for (auto it = first.secrets.values.cbegin(); it != first.secrets.values.cend(); ++it) {
            QVERIFY2(name.match(it.key()).hasMatch(), qPrintable(it.key()));
            const QString field = first.secrets.fields.value(it.key());
            QVERIFY(it.key().startsWith(field + QLatin1Char('_')));
            QCOMPARE(it.value(), field == QLatin1String("username") ? username : password);
            QCOMPARE(first.secrets.sites.value(it.key()), QStringLiteral("example.com"));
            QVERIFY(first.text.contains(QLatin1Char('{') + it.key() + QLatin1Char('}')));
            // Only the part after the task is searched, as the task's words are the user's own.
            // The value "{username_0}" cannot match a generated placeholder by chance, since those
            // carry sixteen hex digits before the closing brace.
            QVERIFY(!first.text.mid(task.size()).contains(it.value()));
            seen << field;
        }
        // The rows list their fields alphabetically, so sorting makes the comparison independent
        // of the random names and the map's order.
        seen.sort();
        QCOMPARE(seen, fields);
        // With nothing to offer the task comes back unchanged, so the checks for the block's
        // header do not apply.
        if (fields.isEmpty()) {
            QCOMPARE(first.text, task);
            return;
        }
        QVERIFY(first.text.contains(QStringLiteral("[CREDENTIALS — automatically attached by Zarvo Vault]")));
        QVERIFY(first.text.contains(QStringLiteral("Saved credential: \"Shop\" (shop.example.com)")));
        // The next call names the same login anew.
        const BrowserVaultLogin::Attachment second = BrowserVaultLogin::attach(task, offer);
        for (const QString &key : second.secrets.values.keys())
            QVERIFY(!first.secrets.values.contains(key));
    }
};

QTEST_GUILESS_MAIN(TestBrowserVaultLogin)
#include "test_browser_vault_login.moc"
