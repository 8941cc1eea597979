/*
 * Checks how clipboard bitmaps become .bmp files and how polling notices new ones. Most tests
 * drive DesktopClipboardService through a fake clipboard: a copy raises its sequence number, a
 * hand-made poll tick sees the change, and the service opens the clipboard, reads the block,
 * releases it and writes a file header plus the block. The clock is fixed for each test because
 * file names and the age of old files depend on it. The last tests use the Qt source, first for
 * its image conversion and then with the real clipboard.
 */
#include "platform/clipboard_images.h"
#include "services/capture/desktop_clipboard_service.h"
#include "utils/clock.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// A device-independent bitmap block with the four header fields the file
// header is computed from; the rest is zero.
QByteArray block(quint32 headerSize, quint16 bitCount, quint32 compression, quint32 coloursUsed, int size = 0)
{
    // Zero-filled, with at least 16 bytes beyond the header: a 40-byte header gives 56, enough for
    // the field written at offset 32. A larger size pads the block further.
    QByteArray b(std::max<int>(size, int(headerSize) + 16), '\0');
    // The fields sit at the offsets of the standard bitmap info header and are written
    // little-endian whatever the host's byte order.
    qToLittleEndian<quint32>(headerSize, b.data());
    qToLittleEndian<quint16>(bitCount, b.data() + 14);
    qToLittleEndian<quint32>(compression, b.data() + 16);
    qToLittleEndian<quint32>(coloursUsed, b.data() + 32);
    return b;
}

// A clipboard the test sets: its sequence number, what it holds, whether
// another program holds it, and how often it was opened and released.
class FakeClipboard : public ClipboardImageSource
{
public:
    quint32 sequence = 1;
    // Empty means the clipboard holds something other than a bitmap, or nothing.
    std::optional<QByteArray> bitmap;
    bool heldElsewhere = false;
    // Counts successful opens only, so that opens equal to closes means each open was released.
    int opens = 0;
    int closes = 0;
    int reads = 0;
    bool isOpen = false;

    void copyBitmap(const QByteArray &b)
    {
        // Content and number change together; the number is how a poll learns that there is
        // something new.
        bitmap = b;
        ++sequence;
    }
    void copyText()
    {
        bitmap.reset();
        ++sequence;
    }

    quint32 sequenceNumber() override { return sequence; }
    bool open() override
    {
        // A second open before a close is refused too, so a reader that forgets to release the
        // clipboard fails at its next attempt.
        if (heldElsewhere || isOpen)
            return false;
        ++opens;
        isOpen = true;
        return true;
    }
    std::optional<QByteArray> bitmapBlock() override
    {
        // Counted even when there is no bitmap, so a test can tell an attempted read from none.
        ++reads;
        return bitmap;
    }
    void close() override
    {
        // A close without an open is not counted, so it cannot hide a missing one.
        if (!isOpen)
            return;
        ++closes;
        isOpen = false;
    }
};

// Files are named after this time in milliseconds, so two saves at the same clock reading would
// get the same name.
const QDateTime kNow(QDate(2026, 4, 8), QTime(10, 0));

} // namespace

class TestClipboardWatcher : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    // A folder below the temporary one, so that init() can remove it whole and each test starts
    // without it.
    QString folder() const { return _dir.filePath(QStringLiteral("zarvo_clipboard_tmp")); }
    // Subfolders are left out, and a folder that does not exist gives an empty list.
    QStringList savedFiles() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_dir.isValid());
        QDir(folder()).removeRecursively();
        Clock::setSource([] { return kNow; });
    }
    void cleanup() { Clock::setSource({}); }

    void pixelOffsetFollowsTheHeader_data()
    {
        QTest::addColumn<quint32>("headerSize");
        QTest::addColumn<int>("bitCount");
        QTest::addColumn<quint32>("compression");
        QTest::addColumn<quint32>("coloursUsed");
        // The offset counts from the start of the file: 14 bytes of file header, the info header,
        // any colour masks after it, then 4 bytes for each palette entry.
        QTest::addColumn<quint32>("offset");
        QTest::newRow("24-bit, 40-byte header") << 40u << 24 << 0u << 0u << 54u;
        // Zero colours used means the full palette: 14 + 40 + 256 × 4 = 1078. With 16 colours
        // named, as in the next row, it is 14 + 40 + 64 = 118.
        QTest::newRow("8-bit, colours used 0") << 40u << 8 << 0u << 0u << 1078u;
        QTest::newRow("8-bit, colours used 16") << 40u << 8 << 0u << 16u << 118u;
        // With a 40-byte header the three 4-byte masks follow it: 14 + 40 + 12 = 66.
        QTest::newRow("32-bit bit fields, 40-byte header") << 40u << 32 << 3u << 0u << 66u;
        // The longer headers hold the masks inside themselves, so nothing is added: 14 + 108 =
        // 122, and 14 + 124 = 138 for the next row.
        QTest::newRow("32-bit bit fields, V4 header") << 108u << 32 << 3u << 0u << 122u;
        QTest::newRow("32-bit bit fields, V5 header") << 124u << 32 << 3u << 0u << 138u;
        QTest::newRow("16-bit bit fields, 40-byte header") << 40u << 16 << 3u << 0u << 66u;
        QTest::newRow("32-bit RGB") << 40u << 32 << 0u << 0u << 54u;
        QTest::newRow("16-bit RGB") << 40u << 16 << 0u << 0u << 54u;
        // Two to the power 0 is one palette entry: 14 + 40 + 4 = 58. One bit gives two entries,
        // hence 62 below.
        QTest::newRow("bit count 0") << 40u << 0 << 0u << 0u << 58u;
        QTest::newRow("1-bit, colours used 0") << 40u << 1 << 0u << 0u << 62u;
    }
    void pixelOffsetFollowsTheHeader()
    {
        QFETCH(quint32, headerSize);
        QFETCH(int, bitCount);
        QFETCH(quint32, compression);
        QFETCH(quint32, coloursUsed);
        QFETCH(quint32, offset);
        const QByteArray b = block(headerSize, quint16(bitCount), compression, coloursUsed);
        QCOMPARE(DesktopClipboardService::pixelDataOffset(b), offset);
        const QByteArray header = DesktopClipboardService::bmpFileHeader(b);
        QCOMPARE(header.size(), 14);
        QCOMPARE(header.left(2), QByteArray("BM"));
        // The file header stores the pixel offset at byte 10.
        QCOMPARE(qFromLittleEndian<quint32>(header.constData() + 10), offset);
    }

    void savedFileIsTheHeaderAndTheWholeBlock()
    {
        FakeClipboard clip;
        // The system may report a block larger than the bitmap: all of it goes out.
        const QByteArray b = block(40, 24, 0, 0, 4000);
        clip.copyBitmap(b);
        DesktopClipboardService service(folder(), &clip);
        const std::optional<QString> path = service.saveClipboardDibNow();
        QVERIFY(path);
        QCOMPARE(*path, folder() + QStringLiteral("/clip_%1.bmp").arg(kNow.toMSecsSinceEpoch()));
        QFile file(*path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.size(), 14 + 4000);
        // Byte 2 of the file header holds the size of the whole file, header included.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 2), quint32(14 + 4000));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 10), 54u);
        QCOMPARE(bytes.mid(14), b);
        QCOMPARE(clip.closes, clip.opens);
    }

    void shortBlockIsAnErrorAndTheClipboardIsReleased()
    {
        FakeClipboard clip;
        // One byte short: the colours-used field fills bytes 32 to 35, so a block needs 36 bytes
        // for it to be read.
        clip.copyBitmap(QByteArray(35, '\x01'));
        DesktopClipboardService service(folder(), &clip);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, service.saveClipboardDibNow());
        QCOMPARE(clip.opens, 1);
        // The clipboard must be released on the error path too, or other programs could not open
        // it.
        QCOMPARE(clip.closes, 1);
        QVERIFY(savedFiles().isEmpty());
    }

    void heldOrEmptyClipboardGivesNothing()
    {
        FakeClipboard clip;
        DesktopClipboardService service(folder(), &clip);
        // This call does open the clipboard and look for a bitmap, which is the single read
        // counted at the end of the test.
        QVERIFY(!service.saveClipboardDibNow()); // no bitmap
        QCOMPARE(clip.closes, clip.opens);
        clip.copyBitmap(block(40, 24, 0, 0));
        clip.heldElsewhere = true;
        QVERIFY(!service.saveClipboardDibNow());
        QCOMPARE(clip.reads, 1); // nothing read without the clipboard open
    }

    void watchingTakesOnlyLaterBitmaps()
    {
        FakeClipboard clip;
        clip.copyBitmap(block(40, 24, 0, 0)); // there before watching starts
        DesktopClipboardService service(folder(), &clip);
        // An hour between polls, so no timer tick can slip in between the manual ones.
        service.timings().pollMs = 3'600'000; // the test ticks by hand
        QStringList seen;
        service.startWatching([&](const QString &path) { seen.append(path); });
        QVERIFY(service.isWatching());
        // Starting to watch takes the current sequence number as already seen, so the bitmap
        // copied earlier is not reported.
        service._pollTick();
        QVERIFY(seen.isEmpty());

        clip.copyText(); // a change without a bitmap: no file, no call
        service._pollTick();
        QVERIFY(seen.isEmpty());
        QVERIFY(savedFiles().isEmpty());

        clip.copyBitmap(block(40, 24, 0, 0, 100));
        clip.copyBitmap(block(40, 32, 0, 0, 200)); // two changes between ticks
        // The first tick sees only the latest content, and the second finds the number unchanged:
        // one call, for the 200-byte block.
        service._pollTick();
        service._pollTick();
        QCOMPARE(seen.size(), 1);
        QFile file(seen.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), 14 + 200);

        clip.copyBitmap(block(40, 24, 0, 0));
        clip.heldElsewhere = true; // another program holds it at the tick
        // The change counts as seen although the clipboard could not be opened, which is why the
        // tick after the release reports nothing.
        service._pollTick();
        QCOMPARE(seen.size(), 1);
        clip.heldElsewhere = false;
        service._pollTick(); // the failed change is not tried again
        QCOMPARE(seen.size(), 1);
        clip.copyBitmap(block(40, 24, 0, 0));
        // Five milliseconds later, so this save gets a file name of its own.
        Clock::setSource([] { return kNow.addMSecs(5); });
        service._pollTick();
        QCOMPARE(seen.size(), 2);
    }

    void switchingOffStopsAndOnAgainSkipsTheCurrentBitmap()
    {
        FakeClipboard clip;
        DesktopClipboardService service(folder(), &clip);
        int calls = 0;
        service.startWatching([&](const QString &) { ++calls; });
        service.stopWatching();
        QVERIFY(!service.isWatching());
        // Stopping removes the timer itself, not just its next tick.
        QVERIFY(!service.pollTimer());
        clip.copyBitmap(block(40, 24, 0, 0));
        // Watching again records the number as it is now, so the bitmap copied while it was off is
        // passed over.
        service.startWatching([&](const QString &) { ++calls; });
        service._pollTick();
        QCOMPARE(calls, 0);
    }

    void errorsOfThePollAreLoggedAndTheWatchGoesOn()
    {
        FakeClipboard clip;
        DesktopClipboardService service(folder(), &clip);
        QStringList seen;
        service.startWatching([&](const QString &path) { seen.append(path); });
        // Too short for a bitmap header, so the save inside the tick fails. The error must not
        // leave _pollTick().
        clip.copyBitmap(QByteArray(20, '\0'));
        service._pollTick();
        // A busy flag left set after the error could hold up the ticks that follow.
        QVERIFY(!service.busy());
        QCOMPARE(clip.closes, clip.opens);
        clip.copyBitmap(block(40, 24, 0, 0));
        service._pollTick();
        QCOMPARE(seen.size(), 1);
    }

    void oldFilesGoAtTheNextSave()
    {
        QVERIFY(QDir().mkpath(folder()));
        auto makeFile = [&](const QString &name, qint64 ageSec) {
            QFile f(folder() + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            // Opened a second time because setFileTime() needs an open file, and the earlier close
            // has already flushed the data, so no late write moves the time again.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(kNow.addSecs(-ageSec), QFileDevice::FileModificationTime));
        };
        // The two ages lie either side of a ten-minute limit, 601 and 599 seconds, measured from
        // the fixed clock and not from real time.
        makeFile(QStringLiteral("clip_old.bmp"), 601);
        makeFile(QStringLiteral("clip_young.bmp"), 599);
        QVERIFY(QDir().mkpath(folder() + QStringLiteral("/sub")));
        FakeClipboard clip;
        clip.copyBitmap(block(40, 24, 0, 0));
        DesktopClipboardService service(folder(), &clip);
        QVERIFY(service.saveClipboardDibNow());
        const QStringList files = savedFiles();
        QVERIFY(!files.contains(QStringLiteral("clip_old.bmp")));
        QVERIFY(files.contains(QStringLiteral("clip_young.bmp")));
        // The young file and the one just saved.
        QCOMPARE(files.size(), 2);
        // The clean-up deletes files only; a subfolder stays.
        QVERIFY(QDir(folder() + QStringLiteral("/sub")).exists());
    }

    // The block the Linux source makes of each kind of image reads back as
    // the same picture, right way up, in every corner.
    void bitmapBlockKeepsEveryPixel_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("width");
        QTest::newRow("rgb32") << int(QImage::Format_RGB32) << 37;
        QTest::newRow("argb32") << int(QImage::Format_ARGB32) << 5;
        QTest::newRow("premultiplied") << int(QImage::Format_ARGB32_Premultiplied) << 8;
        // A QImage row of three 3-byte pixels is 9 bytes padded to 12, so code that takes rows to
        // be packed would skew the picture.
        QTest::newRow("rgb888, odd width") << int(QImage::Format_RGB888) << 3;
        QTest::newRow("one pixel wide") << int(QImage::Format_RGB32) << 1;
    }

    void bitmapBlockKeepsEveryPixel()
    {
        QFETCH(int, format);
        QFETCH(int, width);
        const int height = 7;
        QImage image(width, height, QImage::Format(format));
        // Red grows with x, to 216 at x = 36, and green with y, to 180 at y = 6, so a flipped,
        // mirrored or shifted copy shows other colours at the points compared below.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelColor(x, y, QColor(x * 6 % 256, y * 30, 200));
        const std::optional<QByteArray> block = QtClipboardImageSource::dibBlockOf(image);
        QVERIFY(block);
        // The block has no file header of its own; with one in front it is a complete file that
        // Qt's BMP reader accepts.
        QByteArray file = DesktopClipboardService::bmpFileHeader(*block);
        file.append(*block);
        QImage back;
        QVERIFY(back.loadFromData(file, "BMP"));
        QCOMPARE(back.size(), image.size());
        // At a width of one the left and right corners are the same pixel, which does no harm.
        for (const QPoint &p : {QPoint(0, 0), QPoint(width - 1, 0), QPoint(0, height - 1), QPoint(width - 1, height - 1),
                                QPoint(width / 2, 3)})
            QCOMPARE(back.pixelColor(p).rgb(), image.pixelColor(p).rgb());
        // A null image gives no block rather than an empty one.
        QVERIFY(!QtClipboardImageSource::dibBlockOf(QImage()));
    }

    // The Linux source: Qt's clipboard in this process.
    void systemClipboardGivesAReadableBitmap()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        QtClipboardImageSource source;
        // Taken before the copy, so that the wait below has a number to compare with.
        const quint32 before = source.sequenceNumber();
        QImage image(37, 21, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        clipboard->setImage(image);
        // The change may be announced only once events are processed, so the check is repeated
        // while the event loop runs.
        QTRY_VERIFY(source.sequenceNumber() != before);

        DesktopClipboardService service(folder(), &source);
        const std::optional<QString> path = service.saveClipboardDibNow();
        QVERIFY(path);
        QImage back;
        QVERIFY(back.load(*path, "BMP"));
        QCOMPARE(back.size(), image.size());
        QCOMPARE(QColor(back.pixel(5, 5)), QColor(10, 200, 30));

        // One reader at a time.
        QtClipboardImageSource other;
        // This also shows that the save above released the clipboard. The lock is shared between
        // source objects, so the second is refused until the first closes.
        QVERIFY(source.open());
        QVERIFY(!other.open());
        source.close();
        QVERIFY(other.open());
        other.close();

        const quint32 afterImage = source.sequenceNumber();
        clipboard->setText(QStringLiteral("plain text"));
        QTRY_VERIFY(source.sequenceNumber() != afterImage);
        // Text has replaced the image, so there is no bitmap left to save.
        QVERIFY(!service.saveClipboardDibNow());
    }
};

// QClipboard needs a QGuiApplication, which the GUI-less test main would not create.
QTEST_MAIN(TestClipboardWatcher)
#include "test_clipboard_watcher.moc"
