/*
 * Drives a BrowserAgentRow through setRun, setStrings and its callbacks, then reads back the pill,
 * the two text lines and the assist form through the row's accessors. The row is never shown, so
 * the tests ask isHidden(), which reports an explicit hide, where isVisible() would be false for
 * every child. Each test builds its own row, so no state passes between them. The tests with a
 * _data slot run once per row of that table.
 */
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
        // With no setRun or setStrings call yet, the pill already has a full text: English, with
        // zero elapsed time.
        QCOMPARE(row.pill()->text(), QStringLiteral("Browser · 0s"));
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
        // 36 and 64 characters are the longest texts that are kept whole.
        QTest::newRow("at the limits") << 36 << 64 << 36 << 64;
        // One over gives the same size as the input: 37 characters become 36 kept plus the
        // one-character ellipsis. Size alone can't show the cut, hence the endsWith checks in
        // lines().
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
        // 125 seconds is 2 * 60 + 5, so the pill reads 2m 05s, with the seconds padded to two
        // digits.
        run.elapsedSeconds = 125;
        run.currentLine = QString(current, QLatin1Char('c'));
        run.flashLine = QString(flash, QLatin1Char('f'));
        row.setRun(run);
        QCOMPARE(row.pill()->text(), QStringLiteral("Browser · 2m 05s"));
        // Changing the strings must redraw the run already set, without a second setRun.
        row.setStrings(S::of(true));
        QCOMPARE(row.pill()->text(), QStringLiteral("Browser · 2분 05초"));
        QCOMPARE(row.currentLine()->text().size(), currentShown);
        QCOMPARE(row.flashLine()->text().size(), flashShown);
        QCOMPARE(row.currentLine()->text().endsWith(QStringLiteral("…")), current > 36);
        QCOMPARE(row.flashLine()->text().endsWith(QStringLiteral("…")), flash > 64);
    }

    void cutNeverSplitsASurrogatePair()
    {
        // The emoji takes two UTF-16 units, at indexes 35 and 36. A plain cut at 36 would keep
        // just its first half, so the cut falls back to 35 units plus the ellipsis.
        const QString text = QString(35, QLatin1Char('a')) + QStringLiteral("😀") + QStringLiteral("bb");
        const QString cut = BrowserAgentRow::cut(text, 36);
        QCOMPARE(cut, QString(35, QLatin1Char('a')) + QStringLiteral("…"));
    }

    void assistForm()
    {
        BrowserAgentRow row;
        row.setStrings(S::of(true));
        QStringList submitted;
        QStringList skipped;
        // Key, text and the secret flag are joined into one string, so a single compare checks all
        // three and also that there was exactly one submit.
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
        // The button names the mode the next click would switch to, so its label flips together
        // with the field's echo mode and placeholder.
        row.sensitiveButton()->click();
        QCOMPARE(row.assistField()->echoMode(), QLineEdit::Password);
        QCOMPARE(row.assistField()->placeholderText(), QStringLiteral("비밀번호·OTP (가려짐)"));
        QCOMPARE(row.sensitiveButton()->text(), QStringLiteral("일반 입력"));
        row.assistField()->setText(QStringLiteral("123456"));
        row.submitButton()->click();
        QCOMPARE(submitted, QStringList{QStringLiteral("run1|123456|secret")});
        // Submitting empties the field, so a typed password does not stay in it.
        QVERIFY(row.assistField()->text().isEmpty());
        row.skipButton()->click();
        QCOMPARE(skipped, QStringList{QStringLiteral("run1")});

        // No run key: no form.
        run.runKey.clear();
        // awaitingUserAssist is still true here, so the empty key alone must hide the form.
        row.setRun(run);
        QVERIFY(row.assistForm()->isHidden());
        // Another task in this place: a plain, empty field.
        row.resetAssist();
        QVERIFY(!row.assistSensitive());
        QCOMPARE(row.assistField()->echoMode(), QLineEdit::Normal);
    }

    // The row's own words follow the language it is given; the agent's
    // question is shown as the agent wrote it.
    void textsFollowTheLanguage_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QStringList>("texts"); // skip, send, plain placeholder, sensitive button
        QTest::newRow("en") << false
                            << QStringList{QStringLiteral("Skip"), QStringLiteral("Send"),
                                           QStringLiteral("Answer or sign-in details"), QStringLiteral("Sensitive input")};
        QTest::newRow("ko") << true
                            << QStringList{QStringLiteral("건너뛰기"), QStringLiteral("전달"),
                                           QStringLiteral("답변 또는 로그인 정보"), QStringLiteral("민감 입력")};
    }
    void textsFollowTheLanguage()
    {
        QFETCH(bool, korean);
        QFETCH(QStringList, texts);
        BrowserAgentRow row;
        // Switched after the row was made, as a language change finds it.
        row.setStrings(S::of(!korean));
        // Starting from the opposite language means a text that setStrings fails to update shows
        // up as a mismatch.
        row.setStrings(S::of(korean));
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into separate macro arguments.
        QCOMPARE((QStringList{row.skipButton()->text(), row.submitButton()->text(), row.assistField()->placeholderText(),
                              row.sensitiveButton()->text()}),
                 texts);
        QCOMPARE(row.pill()->text(), korean ? QStringLiteral("Browser · 0초") : QStringLiteral("Browser · 0s"));
        // The English row must hold no leftover Korean in any child's tool tip, label, button or
        // placeholder.
        if (!korean) {
            for (QWidget *w : row.findChildren<QWidget *>()) {
                QString all = w->toolTip();
                if (auto *l = qobject_cast<QLabel *>(w))
                    all += l->text();
                if (auto *b = qobject_cast<QPushButton *>(w))
                    all += b->text();
                if (auto *e = qobject_cast<QLineEdit *>(w))
                    all += e->placeholderText();
                // U+AC00 to U+D7A3 is the block of composed Hangul syllables. On a match the whole
                // text is printed to show which widget holds it.
                for (QChar c : all)
                    QVERIFY2(c.unicode() < 0xAC00 || c.unicode() > 0xD7A3, qPrintable(all));
            }
        }
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below for the slots
// to be found and the program to link.
QTEST_MAIN(TestBrowserAgentRow)
#include "test_browser_agent_row.moc"
