#include "widgets/common/transient_notice.h"

#include <QLabel>
#include <QTest>
#include <QWidget>

class TestTransientNotice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "Analyzing…" must not stay up over "Done" for the rest of its time:
    // the newer notice takes the place of the one still standing.
    void aNewerNoticeReplacesTheStandingOne()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        TransientNotice::show(&window, QStringLiteral("AI is analyzing the image..."), true, Qt::blue, 60'000);
        TransientNotice *done = TransientNotice::show(&window, QStringLiteral("Image analysis complete!"), false, Qt::green, 60'000);
        const QList<TransientNotice *> notices = window.findChildren<TransientNotice *>();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first(), done);
        QVERIFY(done->isVisible());
        QVERIFY(!done->busy());
    }

    // A failure carries a warning mark, never the check mark of success.
    void problemsCarryNoCheckMark()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        TransientNotice *ok = TransientNotice::show(&window, QStringLiteral("Saved"), false, Qt::green, 60'000);
        QVERIFY(!ok->problem());
        QStringList okMarks;
        for (QLabel *l : ok->findChildren<QLabel *>())
            okMarks << l->text();
        QVERIFY(okMarks.contains(QStringLiteral("✔")));
        TransientNotice *bad = TransientNotice::showProblem(&window, QStringLiteral("Image analysis failed"), 60'000);
        QVERIFY(bad->problem());
        QStringList marks;
        for (QLabel *l : bad->findChildren<QLabel *>())
            marks << l->text();
        QVERIFY(!marks.contains(QStringLiteral("✔")));
        QVERIFY(marks.contains(QStringLiteral("⚠")));
    }
};

QTEST_MAIN(TestTransientNotice)
#include "test_transient_notice.moc"
