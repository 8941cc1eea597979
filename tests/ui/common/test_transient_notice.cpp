/*
 * Puts notices up over a window and inspects the widgets they leave there. The first cases cover
 * what a notice is: one at a time, busy or not, success or problem, told apart by the mark in one
 * of its labels. The last shows a long text at several window widths and compares the label's
 * height with what its wrapped text needs. The long duration passed to each call keeps a notice
 * from expiring while it is examined.
 */
#include "widgets/common/transient_notice.h"

#include <QCoreApplication>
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
        // No event loop runs between the second show() and this search, so the older notice must
        // already be out of the window's children. Hiding it, or only scheduling its deletion,
        // would leave two.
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
        // The mark is a label beside the message, so the texts of all labels are gathered and
        // searched; "Saved" is among them too.
        for (QLabel *l : ok->findChildren<QLabel *>())
            okMarks << l->text();
        QVERIFY(okMarks.contains(QStringLiteral("✔")));
        // This replaces the notice before it, so the pointer ok must not be used from here on.
        TransientNotice *bad = TransientNotice::showProblem(&window, QStringLiteral("Image analysis failed"), 60'000);
        QVERIFY(bad->problem());
        QStringList marks;
        for (QLabel *l : bad->findChildren<QLabel *>())
            marks << l->text();
        QVERIFY(!marks.contains(QStringLiteral("✔")));
        QVERIFY(marks.contains(QStringLiteral("⚠")));
    }

    // A notice of several paragraphs is as tall as its text at the width it
    // gets, at any window width: no line is cut at its top or bottom.
    void longNoticesShowEveryLine_data()
    {
        QTest::addColumn<int>("width");
        for (int width : {360, 600, 800, 1440})
            QTest::addRow("%d", width) << width;
    }

    void longNoticesShowEveryLine()
    {
        QFETCH(int, width);
        QWidget window;
        window.resize(width, 700);
        window.show();
        const QString text = QStringLiteral(
            "Zarvo cannot save to its data folder: /home/user/.local/share/zarvo\nChanges in this session are kept "
            "only until the app closes. Check that the folder is writable and the disk has space.\n\nAn earlier "
            "Zarvo left its lock /home/user/.local/share/zarvo/instance.lock behind and it cannot be removed, so Zarvo "
            "started without it. Do not start Zarvo a second time with this data folder.");
        TransientNotice *notice = TransientNotice::showProblem(&window, text, 60'000);
        QLabel *label = nullptr;
        // The notice has a label for its mark as well, so the right one is picked by its text and
        // not by position.
        for (QLabel *l : notice->findChildren<QLabel *>())
            if (l->text() == text)
                label = l;
        QVERIFY(label);
        // Size changes post layout requests that are normally handled when the event loop turns.
        // Delivering just those settles the geometry without letting timers or other events run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // heightForWidth() gives the height the wrapped text needs at the label's actual width. A
        // narrower label wraps into more lines and needs more, so a height measured at another
        // width would cut lines off.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QStringLiteral("label %1 px high, its text needs %2 px at %3 px")
                                .arg(label->height())
                                .arg(label->heightForWidth(label->width()))
                                .arg(label->width())));
        // Growing with the text must not push the notice out of the window, even at 360 px, where
        // the text runs tallest.
        QVERIFY(QRect(QPoint(0, 0), window.size()).contains(notice->geometry()));
    }
};

QTEST_MAIN(TestTransientNotice)
#include "test_transient_notice.moc"
