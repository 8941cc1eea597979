#include "widgets/board/browser_agent_row.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestBrowserAgentRow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutARunThePillReadsZero()
    {
        BrowserAgentRow row;
        QCOMPARE(row.pill()->text(), QStringLiteral("Browser · 0초"));
        QVERIFY(row.currentLine()->isHidden());
        QVERIFY(row.flashLine()->isHidden());
        QVERIFY(row.assistForm()->isHidden());
    }

    void lines_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("flash");
        QTest::addColumn<int>("currentShown");
        QTest::addColumn<int>("flashShown");
        QTest::newRow("at the limits") << 36 << 64 << 36 << 64;
        QTest::newRow("one over") << 37 << 65 << 37 << 65; // the cut text and "…"
    }
    void lines()
    {
        QFETCH(int, current);
        QFETCH(int, flash);
        QFETCH(int, currentShown);
        QFETCH(int, flashShown);
        BrowserAgentRow row;
        BrowserRunView run;
        run.runKey = QStringLiteral("k");
        run.elapsedSeconds = 125;
        run.currentLine = QString(current, QLatin1Char('c'));
        run.flashLine = QString(flash, QLatin1Char('f'));
        row.setRun(run);
        QCOMPARE(row.pill()->text(), QStringLiteral("Browser · 2분 05초"));
        QCOMPARE(row.currentLine()->text().size(), currentShown);
        QCOMPARE(row.flashLine()->text().size(), flashShown);
        QCOMPARE(row.currentLine()->text().endsWith(QStringLiteral("…")), current > 36);
        QCOMPARE(row.flashLine()->text().endsWith(QStringLiteral("…")), flash > 64);
    }

    void cutNeverSplitsASurrogatePair()
    {
        const QString text = QString(35, QLatin1Char('a')) + QStringLiteral("😀") + QStringLiteral("bb");
        const QString cut = BrowserAgentRow::cut(text, 36);
        QCOMPARE(cut, QString(35, QLatin1Char('a')) + QStringLiteral("…"));
    }

    void assistForm()
    {
        BrowserAgentRow row;
        QStringList submitted;
        QStringList skipped;
        row.onSubmit = [&](const QString &key, const QString &text, bool secret) {
            submitted << key + QLatin1Char('|') + text + QLatin1Char('|') + (secret ? QStringLiteral("secret") : QStringLiteral("plain"));
        };
        row.onSkip = [&](const QString &key) { skipped << key; };
        BrowserRunView run;
        run.runKey = QStringLiteral("run1");
        run.awaitingUserAssist = true;
        run.assistQuestion = QStringLiteral("OTP를 입력하세요");
        row.setRun(run);
        QVERIFY(!row.assistForm()->isHidden());
        QCOMPARE(row.assistQuestion()->text(), QStringLiteral("OTP를 입력하세요"));
        QCOMPARE(row.assistField()->placeholderText(), QStringLiteral("답변 또는 로그인 정보"));
        QCOMPARE(row.sensitiveButton()->text(), QStringLiteral("민감 입력"));
        row.sensitiveButton()->click();
        QCOMPARE(row.assistField()->echoMode(), QLineEdit::Password);
        QCOMPARE(row.assistField()->placeholderText(), QStringLiteral("비밀번호·OTP (가려짐)"));
        QCOMPARE(row.sensitiveButton()->text(), QStringLiteral("일반 입력"));
        row.assistField()->setText(QStringLiteral("123456"));
        row.submitButton()->click();
        QCOMPARE(submitted, QStringList{QStringLiteral("run1|123456|secret")});
        QVERIFY(row.assistField()->text().isEmpty());
        row.skipButton()->click();
        QCOMPARE(skipped, QStringList{QStringLiteral("run1")});

        // No run key: no form.
        run.runKey.clear();
        row.setRun(run);
        QVERIFY(row.assistForm()->isHidden());
        // Another task in this place: a plain, empty field.
        row.resetAssist();
        QVERIFY(!row.assistSensitive());
        QCOMPARE(row.assistField()->echoMode(), QLineEdit::Normal);
    }
};

QTEST_MAIN(TestBrowserAgentRow)
#include "test_browser_agent_row.moc"
