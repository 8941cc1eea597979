/*
 * Runs the file list, read, write, search and copy tools against real files in a temporary folder
 * and compares their answers with exact Korean texts, metadata and bytes on disk. A test lays out
 * files with writeFile, builds the JSON arguments with args, and gets the answer through result,
 * which drives the tool's coroutine to its end. Refusals such as a missing folder come back as an
 * unsuccessful ToolResult, while malformed arguments raise and are checked through run instead.
 * The folder is made anew before each test function and each data row, so nothing one case writes
 * can reach the next.
 */
#include "services/agent/tools/file_copy_tool.h"
#include "services/agent/tools/file_list_tool.h"
#include "services/agent/tools/file_read_tool.h"
#include "services/agent/tools/file_search_tool.h"
#include "services/agent/tools/file_tool_support.h"
#include "services/agent/tools/file_write_tool.h"
#include "services/agent/tools/tool_args.h"
#include "task_outcome.h"
#include "test_helpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Blocks until the coroutine is done, with the event loop turning meanwhile. An exception from the
// tool does not escape here: it ends up in the Outcome, whose value is then unset and whose error
// holds the exception.
Outcome<ToolResult> run(AgentTool &tool, const QJsonObject &args)
{
    return QCoro::waitFor(capture(tool.execute(args)));
}

// For calls that must answer, whether with success or with a refusal. A raised exception ends the
// whole test program through qFatal, because QVERIFY expands to a plain return and cannot be used
// in a function that returns a value.
ToolResult result(AgentTool &tool, const QJsonObject &args)
{
    const Outcome<ToolResult> out = run(tool, args);
    if (!out.value)
        qFatal("the tool raised: %s", qPrintable(out.message()));
    return *out.value;
}

// Creates the parent folders as needed and replaces what the file held before. The modification
// time is left to the system unless a valid one is given; the default QDateTime is invalid and so
// means no stamp.
void writeFile(const QString &path, const QByteArray &bytes, const QDateTime &modified = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // After the write: closing the written file would stamp it again.
    if (modified.isValid()) {
        // The time can be set only through an open file, and opening it read-only keeps the bytes
        // just written, where another WriteOnly open would truncate them.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
        f.close();
    }
}

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves that
// the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lets a call spell its arguments as nested braces, with text, numbers, flags and null all
// converting to QJsonValue. A key given twice keeps its last value.
QJsonObject args(std::initializer_list<QPair<QString, QJsonValue>> entries)
{
    QJsonObject o;
    for (const auto &[k, v] : entries)
        o.insert(k, v);
    return o;
}

} // namespace

// Holds one group of tests per tool, after two tables for the shared helpers in FileToolSupport.
// Slots ending in _data fill the rows for the slot of the same name without that ending.
class TestFileTools : public QObject
{
    Q_OBJECT

private:
    // Owned through a pointer so that it can be replaced for each test; destroying the
    // QTemporaryDir removes the folder with all its content.
    std::unique_ptr<QTemporaryDir> _dir;
    QString path(const QString &relative) const { return _dir->filePath(relative); }

private Q_SLOTS:
    // Qt Test calls this before every test function and again before every data row, so _dir is
    // set whenever a test body runs.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
    }
    // Runs after a failed test too, so a check that returns early leaves no folder behind.
    void cleanup() { _dir.reset(); }

    // Units step by 1024 and the change comes exactly at the boundary: 1023 is still shown in
    // bytes and 1024 becomes 1.0KB. Bytes have no decimals, larger units have one, so 1536 / 1024
    // gives 1.5KB.
    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << qint64(512) << "512B";
        QTest::newRow("last byte count") << qint64(1023) << "1023B";
        QTest::newRow("one KB") << qint64(1024) << "1.0KB";
        QTest::newRow("KB") << qint64(1536) << "1.5KB";
        QTest::newRow("one MB") << qint64(1048576) << "1.0MB";
        // One byte over 10 MB still shows as 10.0MB, since the excess is far below the single
        // decimal. The read tool's size refusal shows this same text for a file just over its
        // limit.
        QTest::newRow("MB") << qint64(10 * 1048576 + 1) << "10.0MB";
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FileToolSupport::sizeText(bytes), text);
    }

    // The pattern is a regular expression in which only some characters are changed: a star stands
    // for any run of characters and a point is literal. It must cover the whole name, ignoring
    // case.
    void namePattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("prefix, any case") << "report*" << "Report_final.docx" << true;
        QTest::newRow("prefix is anchored") << "report*" << "my_report.docx" << false;
        QTest::newRow("extension") << "*.xlsx" << "budget.XLSX" << true;
        QTest::newRow("point is a point") << "a.b" << "aXb" << false;
        QTest::newRow("whole name") << "*.xlsx" << "budget.xlsx.bak" << false;
        // The question mark stays the regular expression's "optional" sign and is not the shell's
        // single character. In "ab?c" the b may be absent, so "ac" matches.
        QTest::newRow("question mark keeps its meaning") << "ab?c" << "ac" << true;
        QTest::newRow("star matches empty") << "*" << "" << true;
        // A dollar sign at the end of a regular expression also matches just before a final line
        // feed, so anchoring with it would accept "a\n" here. The end must be the true end of the
        // name.
        QTest::newRow("no match across a final line feed") << "a" << "a\n" << false;
    }
    void namePattern()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(FileToolSupport::namePattern(pattern).match(name).hasMatch(), matches);
    }

    // --- file_list

    void listStopsAtOneHundred()
    {
        // 250 files are well past the limit of 100, and the header then reports the entries
        // listed, not the number the folder holds.
        for (int i = 0; i < 250; ++i)
            writeFile(path(QStringLiteral("f%1.txt").arg(i)), "x");
        FileListTool tool;
        const ToolResult r = result(tool, args({{"path", _dir->path()}}));
        QVERIFY(r.success());
        QVERIFY(r.output().startsWith(QStringLiteral("100개 항목:\n")));
        // The header ends in one line feed and the 100 entries are parted by 99 more, which makes
        // 100 and leaves none after the last entry.
        QCOMPARE(r.output().count(QLatin1Char('\n')), 100);
        QCOMPARE(r.metadata()->value(QStringLiteral("count")).toInt(), 100);
        QCOMPARE(r.metadata()->value(QStringLiteral("path")).toString(), _dir->path());
    }

    // Pins the whole answer for a single entry: kind, full path, size and time, parted by two
    // spaces. The 1536 bytes become 1.5KB, and the stamp 07:08:09 loses its seconds. The folder
    // "sub" does not match *.txt and must not appear.
    void listLineForm()
    {
        const QDateTime stamp(QDate(2024, 5, 6), QTime(7, 8, 9));
        writeFile(path("a.txt"), QByteArray(1536, 'x'), stamp);
        QDir().mkpath(path("sub"));
        FileListTool tool;
        const QString out = result(tool, args({{"path", _dir->path()}, {"pattern", "*.txt"}})).output();
        QCOMPARE(out, QStringLiteral("1개 항목:\n[FILE] ") + path("a.txt") + QStringLiteral("  1.5KB  2024-05-06T07:08"));
    }

    void listPatternAndFolders_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("dirs");
        QTest::addColumn<int>("files");
        QTest::newRow("extension lists no folder") << "*.xlsx" << 0 << 1;
        QTest::newRow("star lists folders and files") << "*" << 2 << 2;
    }
    // The folder docs.xlsx fits *.xlsx by its name, so a count of zero folders in that row shows
    // that folders are left out because of what they are. With the plain star, both folders and
    // both files are listed.
    void listPatternAndFolders()
    {
        QFETCH(QString, pattern);
        QFETCH(int, dirs);
        QFETCH(int, files);
        QDir().mkpath(path("docs.xlsx"));
        QDir().mkpath(path("other"));
        writeFile(path("sheet.xlsx"), "x");
        writeFile(path("notes.txt"), "x");
        FileListTool tool;
        const QString out = result(tool, args({{"path", _dir->path()}, {"pattern", pattern}})).output();
        QCOMPARE(out.count(QStringLiteral("[DIR] ")), dirs);
        QCOMPARE(out.count(QStringLiteral("[FILE] ")), files);
    }

    // Without the flag only the top level is listed. With it, folders count as entries as well: a,
    // a/b and a/b/deep.txt make the 3 in the header.
    void listRecursive()
    {
        writeFile(path("a/b/deep.txt"), "x");
        FileListTool tool;
        const QString flat = result(tool, args({{"path", _dir->path()}})).output();
        QVERIFY(!flat.contains(QStringLiteral("deep.txt")));
        const QString deep = result(tool, args({{"path", _dir->path()}, {"recursive", true}})).output();
        QVERIFY(deep.contains(QStringLiteral("[FILE] ") + path("a/b/deep.txt")));
        QVERIFY(deep.startsWith(QStringLiteral("3개 항목:\n")));
    }

    void listOutcomes_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("output");
        QTest::newRow("a file is no folder") << "file.txt" << QString() << true << false << "디렉토리가 존재하지 않습니다: ";
        QTest::newRow("missing") << "nope" << QString() << false << false << "디렉토리가 존재하지 않습니다: ";
        QTest::newRow("empty folder") << "" << QString() << false << true << "비어있는 디렉토리이거나 패턴에 맞는 파일이 없습니다.";
        // An unusable pattern does no harm while there is no entry to hold against it, so the
        // empty folder gives its usual answer. The next row puts a file there, and the same
        // pattern becomes an error.
        QTest::newRow("bad pattern, empty folder") << "" << "[" << false << true << "비어있는 디렉토리이거나 패턴에 맞는 파일이 없습니다.";
        QTest::newRow("bad pattern") << "" << "[" << true << false << "파일 목록 조회 오류: ";
    }
    void listOutcomes()
    {
        QFETCH(QString, target);
        QFETCH(QString, pattern);
        QFETCH(bool, fill);
        QFETCH(bool, success);
        QFETCH(QString, output);
        if (fill)
            writeFile(path("file.txt"), "x");
        const QString where = target.isEmpty() ? _dir->path() : path(target);
        QJsonObject a = args({{"path", where}});
        // A null QString means the argument is left out altogether, which differs from passing a
        // pattern that is empty; the test is therefore isNull and not isEmpty.
        if (!pattern.isNull())
            a.insert(QStringLiteral("pattern"), pattern);
        FileListTool tool;
        const ToolResult r = result(tool, a);
        QCOMPARE(r.success(), success);
        QVERIFY2(r.output().startsWith(output), qPrintable(r.output()));
        // The answer for an absent folder ends with the requested path and can be compared whole.
        // The pattern error also ends its fixed part with a colon, but its tail is a reason this
        // table does not spell out, so only the start is checked there.
        if (output.endsWith(QStringLiteral(": ")) && output.startsWith(QStringLiteral("디렉토리")))
            QCOMPARE(r.output(), output + where);
        // A refusal must carry no metadata. A success may or may not have some, so this says
        // nothing about those rows.
        QVERIFY(!r.metadata() || success);
    }

    // The walk hands the event loop a turn between slices: a zero timer armed
    // before the call fires before the answer comes.
    void longWalkLetsTheEventLoopRun()
    {
        for (int i = 0; i < 40; ++i)
            writeFile(path(QStringLiteral("d%1/f.txt").arg(i)), "x");
        // The slice length is shared by the whole program. It is put back before the first QVERIFY
        // below, because a failed check returns at once and would leave the later tests running
        // with 0.
        const int saved = FileToolSupport::walkSliceMs;
        FileToolSupport::walkSliceMs = 0;
        bool fired = false;
        bool firedBeforeAnswer = false;
        // A zero timer fires only when the event loop gets a turn, so the flag stays false for as
        // long as the walk holds the thread.
        QTimer::singleShot(0, this, [&] { fired = true; });
        FileSearchTool tool;
        QCoro::Task<ToolResult> task = tool.execute(args({{"directory", _dir->path()}, {"pattern", "*.none"}}));
        // A task that is not ready right after the call shows that the walk gave way before
        // finishing. Had it run through in one go, the task would be complete here and waitFor
        // would have nothing to wait for.
        firedBeforeAnswer = !task.isReady();
        const ToolResult r = QCoro::waitFor(std::move(task));
        FileToolSupport::walkSliceMs = saved;
        QVERIFY(firedBeforeAnswer);
        QVERIFY(fired);
        QVERIFY(r.output().contains(QStringLiteral("패턴에 맞는 파일을 찾지 못했습니다.")));
    }

    // --- file_read

    void readLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("lineCount");
        // The lines shown are followed by an empty line and a note with both counts: 3 of 5 lines
        // here. The metadata still says 5.
        QTest::newRow("cut with note") << QByteArray("1\n2\n3\n4\n5") << 3 << "1\n2\n3\n\n... (총 5줄 중 3줄 표시)" << 5;
        QTest::newRow("final break starts no line") << QByteArray("a\nb\n") << 200 << "a\nb" << 2;
        QTest::newRow("CR LF and CR") << QByteArray("a\r\nb\rc") << 200 << "a\nb\nc" << 3;
        QTest::newRow("blank lines count") << QByteArray("a\n\n\nb") << 200 << "a\n\n\nb" << 4;
        QTest::newRow("empty file") << QByteArray() << 200 << "" << 0;
        // A limit of zero is allowed: no line is shown, the note follows its two line feeds, and
        // both lines are still counted. A negative limit is an error, as readFailures checks.
        QTest::newRow("zero lines shown") << QByteArray("a\nb") << 0 << "\n\n... (총 2줄 중 0줄 표시)" << 2;
        // The byte E9 opens a three-byte sequence in UTF-8, and the line feed after it cannot
        // continue one. The file is thus not valid UTF-8 and is read as Latin-1, where E9 is é.
        QTest::newRow("Latin-1 fallback") << QByteArray("caf\xe9\n") << 200 << QString::fromUtf8("café") << 1;
        QTest::newRow("UTF-8 Hangul") << QByteArray("한글") << 200 << QString::fromUtf8("한글") << 1;
    }
    void readLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, maxLines);
        QFETCH(QString, output);
        QFETCH(int, lineCount);
        writeFile(path("f.txt"), bytes);
        FileReadTool tool;
        const ToolResult r = result(tool, args({{"path", path("f.txt")}, {"maxLines", maxLines}}));
        QVERIFY(r.success());
        QCOMPARE(r.output(), output);
        QCOMPARE(r.metadata()->value(QStringLiteral("lineCount")).toInt(), lineCount);
        // The size counts the bytes on disk and not the characters shown: the two Hangul syllables
        // of the last row are 6 bytes.
        QCOMPARE(r.metadata()->value(QStringLiteral("size")).toInteger(), bytes.size());
    }

    // The limit is inclusive: 10485760 bytes are read and 10485761 are refused. The refusal shows
    // 10.0MB because the one extra byte vanishes in rounding.
    void readSizeLimit()
    {
        const qint64 limit = 10LL * 1024 * 1024;
        writeFile(path("limit.txt"), QByteArray(limit, 'a'));
        writeFile(path("over.txt"), QByteArray(limit + 1, 'a'));
        FileReadTool tool;
        QVERIFY(result(tool, args({{"path", path("limit.txt")}})).success());
        const ToolResult r = result(tool, args({{"path", path("over.txt")}}));
        QVERIFY(!r.success());
        QCOMPARE(r.output(), QStringLiteral("파일이 너무 큽니다 (10.0MB). 10MB 이하만 읽을 수 있습니다."));
    }

    void readFailures_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QJsonValue>("maxLines");
        QTest::addColumn<QString>("output");
        QTest::newRow("missing") << "none.txt" << QJsonValue() << "파일이 존재하지 않습니다: ";
        QTest::newRow("a folder is no file") << "" << QJsonValue() << "파일이 존재하지 않습니다: ";
        QTest::newRow("negative maxLines") << "f.txt" << QJsonValue(-1) << "파일 읽기 오류: ";
    }
    void readFailures()
    {
        QFETCH(QString, target);
        QFETCH(QJsonValue, maxLines);
        QFETCH(QString, output);
        writeFile(path("f.txt"), "x");
        const QString where = target.isEmpty() ? _dir->path() : path(target);
        QJsonObject a = args({{"path", where}});
        if (!maxLines.isUndefined())
            a.insert(QStringLiteral("maxLines"), maxLines);
        FileReadTool tool;
        const ToolResult r = result(tool, a);
        QVERIFY(!r.success());
        QVERIFY2(r.output().startsWith(output), qPrintable(r.output()));
    }

    // Missing or mistyped arguments raise instead of answering a result.
    void argumentErrors_data()
    {
        QTest::addColumn<QString>("toolName");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::newRow("read without path") << "file_read" << QJsonObject();
        QTest::newRow("read with null path") << "file_read" << args({{"path", QJsonValue::Null}});
        QTest::newRow("read with a fraction") << "file_read" << args({{"path", "/x"}, {"maxLines", 3.5}});
        QTest::newRow("read with a text count") << "file_read" << args({{"path", "/x"}, {"maxLines", "3"}});
        QTest::newRow("list with a text flag") << "file_list" << args({{"path", "/"}, {"recursive", "yes"}});
        QTest::newRow("write without content") << "file_write" << args({{"path", "/tmp/x"}});
        QTest::newRow("search without pattern") << "file_search" << args({{"directory", "/"}});
        QTest::newRow("copy with a number") << "file_copy" << args({{"source", 1}, {"destination", "/x"}});
    }
    void argumentErrors()
    {
        QFETCH(QString, toolName);
        QFETCH(QJsonObject, arguments);
        std::unique_ptr<AgentTool> tool;
        if (toolName == QLatin1String("file_read"))
            tool = std::make_unique<FileReadTool>();
        else if (toolName == QLatin1String("file_list"))
            tool = std::make_unique<FileListTool>();
        else if (toolName == QLatin1String("file_write"))
            tool = std::make_unique<FileWriteTool>();
        else if (toolName == QLatin1String("file_search"))
            tool = std::make_unique<FileSearchTool>();
        else
            tool = std::make_unique<FileCopyTool>();
        // Uses run and not result, which would end the program on the very exception expected
        // here.
        const Outcome<ToolResult> out = run(*tool, arguments);
        QVERIFY(!out.value);
        QVERIFY(out.error);
        // The exception has to be thrown again to learn its type. Any other type lands in the
        // empty handler and leaves the flag false, so the test fails with a normal check.
        bool isArgumentError = false;
        try {
            std::rethrow_exception(out.error);
        } catch (const ToolArgumentError &) {
            isArgumentError = true;
        } catch (...) {
        }
        QVERIFY(isArgumentError);
    }

    // --- file_write

    void writeAndAppend()
    {
        // Covers both the creation of two missing folder levels and the append to the file just
        // written. Each answer counts its own call's text: 3 for the first and 2 for "+x", not 5
        // in total.
        startLogCapture();
        FileWriteTool tool;
        const QString target = path("new/folders/note.txt");
        const ToolResult written = result(tool, args({{"path", target}, {"content", QString::fromUtf8("가나다")}}));
        const ToolResult appended = result(tool, args({{"path", target}, {"content", "+x"}, {"append", true}}));
        // Capturing stops before the first check, since a failed check returns from the function
        // and would leave it on for later tests.
        stopLogCapture();
        QVERIFY(written.success());
        QCOMPARE(written.output(), QStringLiteral("파일 저장 완료: ") + target + QStringLiteral(" (3자)"));
        // Here the size is a count of characters: three syllables give 3 although they take 9
        // bytes in the file. The read tool's metadata of the same name counts bytes.
        QCOMPARE(written.metadata()->value(QStringLiteral("size")).toInt(), 3);
        QCOMPARE(appended.output(), QStringLiteral("파일 추가 완료: ") + target + QStringLiteral(" (2자)"));
        // UTF-8 without a byte-order mark.
        QCOMPARE(readAll(target), QByteArray("\xea\xb0\x80\xeb\x82\x98\xeb\x8b\xa4+x"));
        QVERIFY(capturedLog().contains(QStringLiteral("[FileWrite] Written 3 chars to ") + target));
    }

    // The new text is shorter than the old one, so writing over the start without truncating would
    // leave a tail and fail the comparison.
    void writeOverwrites()
    {
        writeFile(path("f.txt"), "old content that is longer");
        FileWriteTool tool;
        QVERIFY(result(tool, args({{"path", path("f.txt")}, {"content", "new"}})).success());
        QCOMPARE(readAll(path("f.txt")), QByteArray("new"));
    }

    // A regular file stands where the path needs a folder, so the parent cannot be made, whatever
    // rights the test runs with. The file in the way must keep its content.
    void writeFailure()
    {
        writeFile(path("plain"), "x");
        FileWriteTool tool;
        const ToolResult r = result(tool, args({{"path", path("plain/child.txt")}, {"content", "x"}}));
        QVERIFY(!r.success());
        QVERIFY(r.output().startsWith(QStringLiteral("파일 쓰기 오류: ")));
        QCOMPARE(readAll(path("plain")), QByteArray("x"));
    }

    // --- file_search

    void searchMatchesNamesOnly()
    {
        writeFile(path("a/Report_final.docx"), "x");
        writeFile(path("b/my_report.docx"), "x");
        FileSearchTool tool;
        const ToolResult r = result(tool, args({{"directory", _dir->path()}, {"pattern", "report*"}}));
        QVERIFY(r.success());
        QVERIFY(r.output().startsWith(QStringLiteral("1개 파일 발견:\n📄 Report_final.docx  (1B)  ")));
        QVERIFY(r.output().endsWith(QStringLiteral("\n   ") + QDir::toNativeSeparators(path("a/Report_final.docx"))));
        const QJsonObject item = r.metadata()->value(QStringLiteral("files")).toArray().at(0).toObject();
        QCOMPARE(item.value(QStringLiteral("name")).toString(), QStringLiteral("Report_final.docx"));
        QCOMPARE(item.value(QStringLiteral("size")).toInt(), 1);
        // The length fits a date and time with milliseconds and no zone, as in
        // 2024-01-01T12:00:00.000: 10 characters for the date, one T and 12 for the time.
        QCOMPARE(item.value(QStringLiteral("modified")).toString().size(), 23);
    }

    // The first matches in listing order are kept, then shown newest first.
    void searchStopsAtMaxResults()
    {
        // File i is dated January 1 + i at noon, so all ten times differ and newest first has just
        // one right order. Both %1 marks take the same number, as in d3/match3.txt.
        for (int i = 0; i < 10; ++i)
            writeFile(path(QStringLiteral("d%1/match%1.txt").arg(i)), "x",
                      QDateTime(QDate(2024, 1, 1 + i), QTime(12, 0)));
        QStringList listingOrder;
        // The order in which a folder is listed depends on the file system, so the expected pair
        // is taken from a real walk. Its filters and flags have to follow the order of the tool's
        // own walk.
        QDirIterator it(_dir->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            listingOrder.append(QFileInfo(it.next()).fileName());
        const QStringList firstTwo = listingOrder.mid(0, 2);

        FileSearchTool tool;
        const ToolResult r = result(tool, args({{"directory", _dir->path()}, {"pattern", "match*"}, {"maxResults", 2}}));
        const QJsonArray files = r.metadata()->value(QStringLiteral("files")).toArray();
        QCOMPARE(files.size(), 2);
        QCOMPARE(r.metadata()->value(QStringLiteral("count")).toInt(), 2);
        QStringList names{files.at(0).toObject().value(QStringLiteral("name")).toString(),
                          files.at(1).toObject().value(QStringLiteral("name")).toString()};
        // The times are texts of fixed width running from year to millisecond, so comparing them
        // as text compares them in time.
        QVERIFY(files.at(0).toObject().value(QStringLiteral("modified")).toString()
                > files.at(1).toObject().value(QStringLiteral("modified")).toString());
        // The answer is ordered by time and the walk by listing, so both pairs are sorted by name
        // before they are compared; only which files were kept matters here.
        QStringList sortedFound = names;
        sortedFound.sort();
        QStringList sortedFirst = firstTwo;
        sortedFirst.sort();
        QCOMPARE(sortedFound, sortedFirst);

        // A limit of 0 is raised to 1 and neither means "no limit" nor gives an empty answer.
        const ToolResult one = result(tool, args({{"directory", _dir->path()}, {"pattern", "match*"}, {"maxResults", 0}}));
        QCOMPARE(one.metadata()->value(QStringLiteral("count")).toInt(), 1);
    }

    void searchOutcomes_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("output");
        QTest::newRow("nothing found") << "" << "*.none" << true << "\"*.none\" 패턴에 맞는 파일을 찾지 못했습니다.";
        QTest::newRow("missing folder") << "nope" << "*" << false << "디렉토리가 존재하지 않습니다: ";
        // Both the folder and the pattern are wrong in this row, and the pattern's error wins: the
        // search checks it before looking at the folder. The list tool differs, as it accepts a
        // bad pattern on an empty folder.
        QTest::newRow("bad pattern before the folder") << "nope" << "[" << false << "파일 검색 오류: ";
    }
    void searchOutcomes()
    {
        QFETCH(QString, directory);
        QFETCH(QString, pattern);
        QFETCH(bool, success);
        QFETCH(QString, output);
        writeFile(path("x.txt"), "x");
        FileSearchTool tool;
        const QString where = directory.isEmpty() ? _dir->path() : path(directory);
        const ToolResult r = result(tool, args({{"directory", where}, {"pattern", pattern}}));
        QCOMPARE(r.success(), success);
        QVERIFY2(r.output().startsWith(output), qPrintable(r.output()));
    }

    // --- file_copy

    void copyReplacesAndCreatesFolders()
    {
        writeFile(path("src.txt"), "fresh");
        writeFile(path("out/old.txt"), "stale and longer");
        FileCopyTool tool;
        const ToolResult replaced = result(tool, args({{"source", path("src.txt")}, {"destination", path("out/old.txt")}}));
        QCOMPARE(replaced.output(), QStringLiteral("파일 복사 완료: ") + path("src.txt") + QStringLiteral(" → ") + path("out/old.txt"));
        QCOMPARE(readAll(path("out/old.txt")), QByteArray("fresh"));
        QVERIFY(result(tool, args({{"source", path("src.txt")}, {"destination", path("n/e/w.txt")}})).success());
        QCOMPARE(readAll(path("n/e/w.txt")), QByteArray("fresh"));
    }

    // A missing source and a folder as source get the same refusal. Copying a file onto itself
    // must be caught before the destination is cleared to make room, or the only copy would be
    // lost.
    void copyFailures()
    {
        writeFile(path("src.txt"), "keep me");
        FileCopyTool tool;
        const ToolResult missing = result(tool, args({{"source", path("none")}, {"destination", path("d")}}));
        QCOMPARE(missing.output(), QStringLiteral("원본 파일이 존재하지 않습니다: ") + path("none"));
        const ToolResult folder = result(tool, args({{"source", _dir->path()}, {"destination", path("d")}}));
        QVERIFY(folder.output().startsWith(QStringLiteral("원본 파일이 존재하지 않습니다: ")));
        // Onto itself: refused, and the file keeps its content.
        const ToolResult self = result(tool, args({{"source", path("src.txt")}, {"destination", path("src.txt")}}));
        QVERIFY(!self.success());
        QVERIFY(self.output().startsWith(QStringLiteral("파일 복사 오류: ")));
        QCOMPARE(readAll(path("src.txt")), QByteArray("keep me"));
    }
};

// Runs with a QCoreApplication and no display; its event loop is what the tools' coroutines need.
QTEST_GUILESS_MAIN(TestFileTools)
#include "test_file_tools.moc"
