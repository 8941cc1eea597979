#include "theme/app_theme.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QTest>

class TestAppTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A mixed line must not set its Latin letters in a different weight
    // class from its Hangul: the face that draws each script is asked for
    // its real weight.
    void latinAndHangulShareAWeight_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("weight");
        QTest::newRow("card title, medium") << 13 << int(QFont::Medium);
        QTest::newRow("body, regular") << 14 << int(QFont::Normal);
        QTest::newRow("label, medium") << 10 << int(QFont::Medium);
        QTest::newRow("title, semi-bold") << 15 << int(QFont::DemiBold);
        QTest::newRow("display, bold") << 28 << int(QFont::Bold);
    }

    void latinAndHangulShareAWeight()
    {
        QFETCH(int, size);
        QFETCH(int, weight);
        const QFont font = TextStyle{size, QFont::Weight(weight), 0, 0, {}}.font();
        const QRawFont latin = QRawFont::fromFont(font, QFontDatabase::Latin);
        const QRawFont hangul = QRawFont::fromFont(font, QFontDatabase::Korean);
        QVERIFY(latin.isValid());
        QVERIFY(hangul.isValid());
        QCOMPARE(latin.familyName(), QStringLiteral("Inter"));
        QVERIFY2(hangul.familyName().startsWith(QStringLiteral("Nanum")), qPrintable(hangul.familyName()));
        // The raw font reports the weight asked for; the face's own weight
        // comes from its style.
        const int latinWeight = QFontDatabase::weight(latin.familyName(), latin.styleName());
        const int hangulWeight = QFontDatabase::weight(hangul.familyName(), hangul.styleName());
        const bool latinRegular = latinWeight < QFont::DemiBold;
        const bool hangulRegular = hangulWeight < QFont::DemiBold;
        QVERIFY2(latinRegular == hangulRegular,
                 qPrintable(QStringLiteral("Latin %1, Hangul %2").arg(latin.styleName(), hangul.styleName())));
        if (latinRegular)
            QCOMPARE(latinWeight, hangulWeight);
    }
};

QTEST_MAIN(TestAppTheme)
#include "test_app_theme.moc"
