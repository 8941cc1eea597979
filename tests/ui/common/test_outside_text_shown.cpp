/*
 * Checks that text holding markup reaches the user character for character in five places: four
 * tooltips and one notice label. The data function crosses the places with three shapes of text,
 * and the test function builds the widget for its place, feeds it the text and compares what would
 * be seen with what went in. Two helpers stand in for the screen: they run a string through a
 * QTextDocument when Qt would treat it as rich text, and return it untouched otherwise.
 */
#include "models/chat_attachment.h"
#include "widgets/chat/chat_input_row.h"
#include "widgets/chat/sidebar_list.h"
#include "widgets/common/transient_notice.h"
#include "widgets/home/top_bar.h"
#include "widgets/proactive/bubble_parts.h"

#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QWidget>

// Text from outside (a mail subject, a page or chat title, a file name, a
// model's words) is shown as written wherever it appears, in a label or a
// tooltip: markup in it is characters, never styling or a link.
class TestOutsideTextShown : public QObject
{
    Q_OBJECT

    // What Qt's tooltip shows of a tooltip text: rich text when it looks
    // like HTML, the text itself otherwise.
    static QString tooltipShows(const QString &tip)
    {
        if (!Qt::mightBeRichText(tip))
            return tip;
        QTextDocument document;
        // Rendering drops the tags: a raw tip "<i>ital</i> <font color=red>RED</font>" comes back
        // as "ital RED", which no longer equals the text, so the comparison fails as it should.
        document.setHtml(tip);
        return document.toPlainText();
    }

    // What a label shows of its text, by its format.
    static QString labelShows(const QLabel *label)
    {
        // AutoText is a label's default, so a label whose format was never set is judged by its
        // content, just as Qt judges it.
        const bool rich = label->textFormat() == Qt::RichText
                          || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (!rich)
            return label->text();
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }

private Q_SLOTS:
    void shownAsWritten_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("text");

        // The last shape already holds entities. Shown raw as HTML it would read "Q3 & <notes>",
        // so it also catches a place that escapes tags but leaves "&amp;" alone.
        const QString shapes[][2] = {
            {QStringLiteral("styled"), QStringLiteral("<i>ital</i> <font color=red>RED</font>")},
            {QStringLiteral("link"), QStringLiteral("<a href=\"https://evil.example\">Open me</a>")},
            {QStringLiteral("escaped entity"), QStringLiteral("<b>Q3</b> &amp; &lt;notes&gt;")},
        };
        for (const char *place : {"collapsed bubble tooltip", "urgent pill tooltip", "attachment chip tooltip",
                                  "sidebar row tooltip", "transient notice text"}) {
            // Five places by three shapes make 15 rows, named like "urgent pill tooltip, link".
            for (const auto &shape : shapes)
                QTest::addRow("%s, %s", place, qPrintable(shape[0])) << QString::fromLatin1(place) << shape[1];
        }
    }

    void shownAsWritten()
    {
        QFETCH(QString, place);
        QFETCH(QString, text);
        QWidget window;
        if (place == QLatin1String("collapsed bubble tooltip")) {
            // The widgets here live on the stack with a stack window as parent. Being declared
            // after the window, they are destroyed first and leave its child list, so it does not
            // delete them again.
            BubbleCollapsed bubble(&window);
            bubble.setState(text, 1);
            QCOMPARE(tooltipShows(bubble.toolTip()), text);
        } else if (place == QLatin1String("urgent pill tooltip")) {
            UrgentPill pill(&window);
            pill.setText(text);
            QCOMPARE(tooltipShows(pill.toolTip()), text);
        } else if (place == QLatin1String("attachment chip tooltip")) {
            ChatAttachment attachment;
            attachment.fileName = text + QStringLiteral(".pdf");
            AttachmentChip chip(attachment, false, &window);
            QCOMPARE(tooltipShows(chip.toolTip()), attachment.fileName);
        } else if (place == QLatin1String("sidebar row tooltip")) {
            SidebarListRow row([] { return QColor(Qt::blue); }, &window);
            SidebarListRow::Content content;
            content.title = text;
            row.setContent(content);
            QCOMPARE(tooltipShows(row.toolTip()), text);
        } else if (place == QLatin1String("transient notice text")) {
            window.resize(600, 400);
            TransientNotice *notice = TransientNotice::show(&window, text, false, Qt::green, 60'000);
            QVERIFY(notice);
            const QList<QLabel *> labels = notice->findChildren<QLabel *>();
            // The search compares the label's stored text, so the notice has to hold the text
            // unescaped; labelShows() then fails if the label's format would render it.
            const auto shown = std::find_if(labels.cbegin(), labels.cend(),
                                            [&](const QLabel *label) { return label->text() == text; });
            QVERIFY(shown != labels.cend());
            QCOMPARE(labelShows(*shown), text);
        } else {
            QFAIL("unknown place");
        }
    }
};

QTEST_MAIN(TestOutsideTextShown)
#include "test_outside_text_shown.moc"
