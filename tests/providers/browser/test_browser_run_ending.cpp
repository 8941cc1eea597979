/*
 * Checks in tables how the end state of a browser run becomes its closing message, its failed flag
 * and its desktop notice, without an engine or a backend. A row is turned into a
 * ComputerUseStatus, with its steps written in a short text form, and passed to the function for
 * cloud or for local runs. A local run may end with no message at all, while a cloud run gives one
 * in each row. A second table checks where the notice text is cut.
 */
#include "providers/browser/browser_run_ending.h"

#include <QTest>

namespace {

// "2" is step 2 that worked, "2:why" step 2 that failed.
QList<ComputerUseStep> steps(const QStringList &written)
{
    QList<ComputerUseStep> out;
    for (const QString &w : written) {
        ComputerUseStep s;
        // "2:why" gives number 2 and the error "why"; "2" gives number 2 and an empty error, which
        // stands for a step that worked. The error takes everything after the first colon, so a
        // reason may contain colons itself.
        s.number = w.section(QLatin1Char(':'), 0, 0).toInt();
        s.error = w.section(QLatin1Char(':'), 1);
        out << s;
    }
    return out;
}

} // namespace

// The last message of a run is chosen from its status and its steps alone:
// an engine's "finished" is only as good as the steps under it.
class TestBrowserRunEnding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected texts are complete, including the time: the rows are run with 65 seconds, shown
    // as "1m 5s". Local and cloud runs get similar rows because they differ in wording and in
    // which cases stay silent.
    void endings_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("success"); // -1: not said
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text"); // empty: no message
        QTest::addColumn<bool>("failed");

        const QStringList none;
        const QStringList good{"1", "2"};
        // One of two steps failed, which gives the partly done ending: the answer is kept, the
        // failed step is listed, and the run does not count as failed.
        const QStringList half{"1:timeout", "2"};
        // Step 1 reported twice counts once, by its first reason.
        const QStringList bad{"1:no element", "1", "2:x"};
        // Three entries in "bad" make two lines here. The later "1" without a reason does not
        // clear step 1, so two of two steps failed and the ending is "every step failed".
        const QString tail = QStringLiteral("\n\nFailed steps:\n- Step 1: no element\n- Step 2: x");

        // Success is not said in this row, and "finished" alone is enough for a good ending.
        QTest::newRow("local done") << false << "finished" << -1 << "ok" << "" << good << "L"
                                    << "✅ Done (L) 1m 5s\n\nok" << false;
        // A run without steps must not fall under "every step failed", although none of its steps
        // worked. With no output either, a fixed sentence takes the place of the answer.
        QTest::newRow("local done, no output") << false << "finished" << 1 << "" << "" << none << "L"
                                               << "✅ Done (L) 1m 5s\n\nTask complete" << false;
        QTest::newRow("local partly") << false << "finished" << 1 << "ok" << "" << half << "L"
                                      << "⚠️ Partly done (L) 1m 5s · 1 of 2 steps failed\n\nok\n\nFailed steps:\n- Step 1: timeout"
                                      << false;
        // The engine claims success and has an output, but the steps outweigh both: the output is
        // left out and the run counts as failed.
        QTest::newRow("local every step failed") << false << "finished" << 1 << "ok" << "" << bad << "L"
                                                 << "❌ Failed (L): every step failed. Please try again." + tail << true;
        QTest::newRow("local failed") << false << "failed" << -1 << "" << "boom" << none << "L"
                                      << "❌ Failed (L): boom" << true;
        // With no error text, the status word itself is shown as the reason.
        QTest::newRow("local timeout without error") << false << "timeout" << -1 << "" << "" << none << "L"
                                                     << "❌ Failed (L): timeout" << true;
        // An empty text stands for no ending at all: a local run that finished but says it was not
        // successful gets no message from here, even with an output.
        QTest::newRow("local said not successful") << false << "finished" << 0 << "ok" << "" << good << "L"
                                                   << "" << false;
        QTest::newRow("local stopped") << false << "stopped" << -1 << "" << "" << none << "L" << "" << false;
        // A label is the user's words: a "%2" in it stays as typed.
        QTest::newRow("local label with a marker") << false << "finished" << 1 << "ok" << "" << good << "50%2 off"
                                                   << "✅ Done (50%2 off) 1m 5s\n\nok" << false;

        QTest::newRow("cloud finished") << true << "finished" << 1 << "ok" << "" << good << "L"
                                        << "✅ Browser agent finished (L) 1m 5s\n\nok" << false;
        QTest::newRow("cloud partly") << true << "finished" << -1 << "ok" << "" << half << "L"
                                      << "⚠️ Browser agent partly done (L) 1m 5s · 1 of 2 steps failed\n\nok\n\nFailed steps:\n- Step 1: timeout"
                                      << false;
        QTest::newRow("cloud every step failed") << true << "finished" << 1 << "ok" << "" << bad << "L"
                                                 << "❌ Browser agent failed (L): every step failed. Please try again." + tail
                                                 << true;
        // Unlike the local row with the same status and success, this one is reported as a
        // failure. No error is given, so the reason shown is the word "finished".
        QTest::newRow("cloud finished, not successful") << true << "finished" << 0 << "" << "" << none << "L"
                                                        << "❌ Browser agent failed (L): finished" << true;
        QTest::newRow("cloud error") << true << "error" << -1 << "" << "bad gateway" << none << "L"
                                     << "❌ Browser agent failed (L): bad gateway" << true;
        // A stop is not a failure, so the flag stays off, and the error text that came with it is
        // left out of the message.
        QTest::newRow("cloud stopped") << true << "stopped" << -1 << "" << "Cancelled by you" << none << "L"
                                       << "Browser agent ended (L, stopped)" << false;
        QTest::newRow("cloud stopped with output") << true << "stopped" << -1 << "half" << "" << none << "L"
                                                   << "Browser agent ended (L, stopped)\n\nhalf" << false;
        QTest::newRow("cloud label with a marker") << true << "finished" << 1 << "ok" << "" << good << "%2 %1"
                                                   << "✅ Browser agent finished (%2 %1) 1m 5s\n\nok" << false;
    }

    void endings()
    {
        QFETCH(bool, cloud);
        QFETCH(QString, status);
        QFETCH(int, success);
        QFETCH(QString, output);
        QFETCH(QString, error);
        QFETCH(QStringList, steps);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(bool, failed);
        ComputerUseStatus s = ComputerUseStatus::make(status);
        // With -1 the field keeps what make() gave it, so "not said" is tested as a case apart
        // from true and false. Empty output and error are left unset in the same way.
        if (success >= 0)
            s.isSuccess = success == 1;
        if (!output.isEmpty())
            s.output = output;
        if (!error.isEmpty())
            s.error = error;
        // The fetched column "steps" hides the helper of the same name; the leading :: reaches the
        // function.
        s.steps = ::steps(steps);
        if (cloud) {
            const BrowserRunEnding::Ending e = BrowserRunEnding::ofCloudRun(s, label, 65, S::of(false));
            QCOMPARE(e.text, text);
            QCOMPARE(e.failed, failed);
            // Only a run that finished well is announced on the desktop.
            QCOMPARE(e.notification.has_value(), text.startsWith(QStringLiteral("✅")) || text.startsWith(QStringLiteral("⚠️")));
        } else {
            const std::optional<BrowserRunEnding::Ending> e = BrowserRunEnding::ofLocalRun(s, label, 65, S::of(false));
            // Compared before the value is used, so a missing ending where a text is expected
            // fails here instead of being passed over by the check below.
            QCOMPARE(e.has_value(), !text.isEmpty());
            if (e) {
                QCOMPARE(e->text, text);
                QCOMPARE(e->failed, failed);
                // No local ending carries a notice, not even a good one.
                QVERIFY(!e->notification);
            }
        }
    }

    // The desktop notice holds the answer's first 100 units, never half of
    // a character.
    void notificationIsCutWhole_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("body");
        // Exactly 100 units fit, so nothing is cut and no dots are added; the next row has one
        // more and loses it.
        QTest::newRow("short") << QString(100, QLatin1Char('a')) << QString(100, QLatin1Char('a'));
        QTest::newRow("long") << QString(101, QLatin1Char('a')) << QString(100, QLatin1Char('a')) + QStringLiteral("...");
        // The emoji takes two UTF-16 units, the 100th and the 101st. A cut at 100 would leave half
        // of it, so the text ends after 99 letters.
        QTest::newRow("pair at the cut") << QString(99, QLatin1Char('a')) + QStringLiteral("😀b")
                                         << QString(99, QLatin1Char('a')) + QStringLiteral("...");
    }

    void notificationIsCutWhole()
    {
        QFETCH(QString, output);
        QFETCH(QString, body);
        ComputerUseStatus s = ComputerUseStatus::make(QStringLiteral("finished"));
        s.output = output;
        // A missing notice becomes an empty string, which matches none of the rows, so it fails
        // the comparison too.
        QCOMPARE(BrowserRunEnding::ofCloudRun(s, QStringLiteral("L"), 0, S::of(false)).notification.value_or(QString()),
                 body);
    }
};

QTEST_GUILESS_MAIN(TestBrowserRunEnding)
#include "test_browser_run_ending.moc"
