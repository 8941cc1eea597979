/*
 * Runs Office jobs through OfficeTool with the real script and a real Python, then checks the
 * files that come out. Each job is JSON text turned into arguments by parsed and sent by call, and
 * contentOf reads the file back in a separate Python process, so the check does not rely on the
 * tool's own answer. initTestCase must first point the program folder, the Python runtime and the
 * desktop opener at test locations. All tests share one documents folder for the whole run, so
 * each uses file names of its own.
 */
#include "platform/program_folder.h"
#include "test_paths.h"
#include "platform/python_isolation.h"
#include "platform/python_runtime_bootstrap.h"
#include "services/agent/tools/office_tool.h"
#include "task_outcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The installation's own Office script, run through the tool from the build
// tree's program folder, in the private venv made from Debian's python3: the
// workbooks and documents it writes are read back with openpyxl and
// python-docx.
namespace {

constexpr int kWaitMs = 60'000; // generous: the suite runs on a loaded machine

// Text that is not valid JSON gives an empty object and no error, so a slip in a literal reaches
// the tool as a job without any fields.
QJsonObject parsed(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The file's content as JSON, read by Debian's python3: a workbook as
// {sheet: [[cell, ...], ...]}, a document as its paragraphs' texts.
QJsonValue contentOf(const QString &path)
{
    // With -c, sys.argv[0] is "-c" itself and the path follows as argv[1]. json.dumps escapes
    // everything beyond ASCII by default, so Korean text comes through the pipe whatever the
    // locale.
    static const char *reader = R"(
import json, sys
path = sys.argv[1]
if path.endswith(".xlsx"):
    import openpyxl
    book = openpyxl.load_workbook(path)
    print(json.dumps({ws.title: [[c.value for c in row] for row in ws.iter_rows()] for ws in book.worksheets}))
else:
    import docx
    print(json.dumps([p.text for p in docx.Document(path).paragraphs]))
)";
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(reader), path});
    // A timeout and a failed start both make waitForFinished return false. Either one, like a
    // non-zero exit code, ends the program, since no content could be returned to compare.
    if (!process.waitForFinished(kWaitMs) || process.exitCode() != 0)
        qFatal("cannot read %s: %s", qPrintable(path), process.readAllStandardError().constData());
    const QJsonDocument doc = QJsonDocument::fromJson(process.readAllStandardOutput());
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

} // namespace

class TestOfficeScript : public QObject
{
    Q_OBJECT

    QTemporaryDir _root;
    // Lies inside _root, which removes it when the test object goes. It is not emptied between
    // tests or rows.
    QString _docs;
    // Where the fake opener writes. Its existence is the sign that something was opened, so a test
    // must delete it before the call it wants to observe.
    QString _openerLog;

    // A job the script refuses is a normal, unsuccessful result; only an exception from the tool
    // ends the program here. Each call uses a fresh OfficeTool, so nothing but the files on disk
    // carries over from one call to the next.
    ToolResult call(const QJsonObject &args, AppLocale locale = AppLocale::ko)
    {
        OfficeTool tool;
        tool.setLocale(locale);
        const Outcome<ToolResult> out = QCoro::waitFor(capture(tool.execute(args)));
        if (!out.value)
            qFatal("the tool raised: %s", qPrintable(out.message()));
        return *out.value;
    }

    QString doc(const QString &name) const { return _docs + QLatin1Char('/') + name; }

private Q_SLOTS:
    void initTestCase()
    {
        // Moves the QStandardPaths locations to test ones, so the run does not touch the user's
        // own data and settings.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(_root.isValid());
        ProgramFolder::setForTests(TestPaths::binaryDir() + QStringLiteral("/src"));
        // Checked up front so that an incomplete build tree fails once, naming the path, and not
        // in every test below.
        QVERIFY2(QFileInfo(OfficeTool::_scriptPath()).isFile(), qPrintable(OfficeTool::_scriptPath()));
        PythonRuntimeBootstrap::setRuntimeDirForTests(_root.filePath(QStringLiteral("data/Zarvo/pyruntime")));
        // Nothing pinned: everything the script needs comes from Debian.
        PythonRuntimeBootstrap::setPinsForTests(PythonPins{});
        // The folder has to exist before the first write: the script refuses a missing one, as the
        // "missing folder" row in failures_data shows.
        _docs = _root.filePath(QStringLiteral("docs"));
        QVERIFY(QDir().mkpath(_docs));
        // The desktop's opener is the fake that records its arguments.
        _openerLog = _root.filePath(QStringLiteral("opener.log"));
        qputenv("ZARVO_FAKE_OPENER_LOG", _openerLog.toUtf8());
        PythonIsolation::alsoPassed = {QStringLiteral("ZARVO_FAKE_OPENER_LOG")};
        // Put in front of the old PATH, so the fake opener is found before the desktop's real one
        // while python3 and the rest can still be found.
        qputenv("PATH", (TestPaths::fakes() + QLatin1Char(':')).toLocal8Bit() + qgetenv("PATH"));
    }

    // Takes back the overrides kept in static state. Nullopt removes the pins altogether, which is
    // not the same as the empty PythonPins set at the start.
    void cleanupTestCase()
    {
        ProgramFolder::setForTests(QString());
        PythonRuntimeBootstrap::setRuntimeDirForTests(QString());
        PythonRuntimeBootstrap::setPinsForTests(std::nullopt);
    }

    // A new workbook gets the rows and cells on "Sheet1"; a second call adds
    // another sheet to the same file and keeps the first.
    void writesAWorkbook()
    {
        const QString path = doc(QStringLiteral("성적.xlsx"));
        const ToolResult first = call(parsed(QStringLiteral(R"({"op":"excel_write","path":"%1",
            "rows":[["이름","점수"],["김",90]],"cells":{"D1":"합계","d2":90.5}})").arg(path)));
        QVERIFY2(first.success(), qPrintable(first.output()));
        QCOMPARE(first.output(), QStringLiteral("완료: ") + path);
        QCOMPARE(first.metadata()->value("path").toString(), path);

        const ToolResult second =
            call(parsed(QStringLiteral(R"({"op":"excel_write","path":"%1","sheet":"Two","rows":[[1,true,null,"끝"]]})")
                            .arg(path)));
        QVERIFY2(second.success(), qPrintable(second.output()));
        // The cells at D1 and D2 widen the sheet to four columns, so the untouched column C reads
        // back as null in both rows. The lower-case "d2" reaches the same cell as "D2" would. JSON
        // objects compare without regard to key order, so the order of the sheets is not checked.
        QCOMPARE(contentOf(path).toObject(),
                 parsed(QStringLiteral(R"({"Sheet1":[["이름","점수",null,"합계"],["김",90,null,90.5]],
                                           "Two":[[1,true,null,"끝"]]})")));
    }

    // A document with a heading and paragraphs; "append" adds to it, a write
    // without it starts over.
    void writesADocument()
    {
        const QString path = doc(QStringLiteral("memo.docx"));
        ToolResult r = call(parsed(
            QStringLiteral(R"({"op":"word_write","path":"%1","heading":"회의록","paragraphs":["하나","둘"]})").arg(path)));
        QVERIFY2(r.success(), qPrintable(r.output()));
        QCOMPARE(r.output(), QStringLiteral("완료: ") + path);
        r = call(parsed(QStringLiteral(R"({"op":"word_write","path":"%1","append":true,"paragraphs":["셋"]})").arg(path)));
        QVERIFY2(r.success(), qPrintable(r.output()));
        // The heading reads back as the first paragraph, and the appended text stands last. The
        // write below has neither heading nor "append", and all four are gone after it.
        QCOMPARE(contentOf(path).toArray(), QJsonArray({"회의록", "하나", "둘", "셋"}));

        r = call(parsed(QStringLiteral(R"({"op":"word_write","path":"%1","paragraphs":["새로"]})").arg(path)));
        QVERIFY2(r.success(), qPrintable(r.output()));
        QCOMPARE(contentOf(path).toArray(), QJsonArray({"새로"}));
    }

    // "open" and "open": true after a write hand the file to the desktop's opener.
    void opensWithTheDesktop_data()
    {
        QTest::addColumn<QString>("args");
        QTest::newRow("open") << R"({"op":"open","path":"%1"})";
        QTest::newRow("open after writing") << R"({"op":"excel_write","path":"%1","rows":[[1]],"open":true})";
    }
    void opensWithTheDesktop()
    {
        QFETCH(QString, args);
        const QString path = doc(QStringLiteral("opened.xlsx"));
        // The first row to run creates the workbook and the next one finds it, as the folder
        // outlives the row. A write without rows or cells is valid and still makes a file.
        if (!QFile::exists(path))
            QVERIFY(call(parsed(QStringLiteral(R"({"op":"excel_write","path":"%1"})").arg(path))).success());
        // A log left by the row before would satisfy the wait below at once, even if nothing was
        // opened this time.
        QFile::remove(_openerLog);
        const ToolResult r = call(parsed(args.arg(path)));
        QVERIFY2(r.success(), qPrintable(r.output()));
        QCOMPARE(r.output(), QStringLiteral("완료: ") + path);
        // The call may return before the opener has run, so the log is waited for and not expected
        // at once.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(_openerLog), kWaitMs);
        QFile log(_openerLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The whole log is compared, so an additional argument or a path split or quoted on its
        // way would show.
        QCOMPARE(QString::fromUtf8(log.readAll()), QStringLiteral("1\n") + path + QLatin1Char('\n'));
    }

    // Bad jobs come back as the script's reason after "Office 제어 실패: "
    // ("Office control failed: " in English), with the reply as metadata;
    // %1 stands for the documents folder.
    void failures_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("prefixOnly");
        QTest::newRow("no op") << "{}" << "op is required" << false;
        QTest::newRow("no path") << R"({"op":"excel_write","rows":[[1]]})" << "path is required" << false;
        QTest::newRow("relative path") << R"({"op":"word_write","path":"memo.docx"})"
                                       << "path must be absolute: memo.docx" << false;
        QTest::newRow("wrong extension") << R"({"op":"excel_write","path":"%1/a.docx"})"
                                         << "path must end with .xlsx: %1/a.docx" << false;
        QTest::newRow("missing folder") << R"({"op":"word_write","path":"%1/none/a.docx"})"
                                        << "folder not found: %1/none" << false;
        QTest::newRow("missing file") << R"({"op":"open","path":"%1/none.xlsx"})" << "file not found: %1/none.xlsx"
                                      << false;
        QTest::newRow("rows not rows") << R"({"op":"excel_write","path":"%1/b.xlsx","rows":[1,2]})"
                                       << "rows must be an array of arrays" << false;
        QTest::newRow("bad cell") << R"({"op":"excel_write","path":"%1/b.xlsx","cells":{"1A":1}})"
                                  << "not a cell reference: 1A" << false;
        QTest::newRow("paragraph not text") << R"({"op":"word_write","path":"%1/b.docx","paragraphs":[1]})"
                                            << "paragraphs must be an array of strings" << false;
        QTest::newRow("office app") << R"({"op":"excel_com","path":"%1/b.xlsx"})"
                                    << "Microsoft Office is not available on this computer; use excel_write or "
                                       "word_write"
                                    << false;
        // The reason for a file that is no workbook comes from the library that tries to open it,
        // so only the translated start of the message is fixed.
        QTest::newRow("not a workbook") << R"({"op":"excel_write","path":"%1/broken.xlsx","rows":[[1]]})" << ""
                                        << true;
    }
    void failures()
    {
        QFETCH(QString, args);
        QFETCH(QString, error);
        QFETCH(bool, prefixOnly);
        // Written anew for every row, though only the last one uses it. Its name ends in .xlsx, so
        // it passes the extension check and fails only when it is opened.
        QFile broken(doc(QStringLiteral("broken.xlsx")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a zip");
        broken.close();

        // Each job runs in both languages: the head is translated while the script's reason stays
        // the same English text.
        for (const AppLocale locale : {AppLocale::ko, AppLocale::en}) {
            const QString head = locale == AppLocale::ko ? QStringLiteral("Office 제어 실패: ")
                                                         : QStringLiteral("Office control failed: ");
            const ToolResult r = call(parsed(args.arg(_docs)), locale);
            QVERIFY(!r.success());
            QVERIFY2(r.output().startsWith(head), qPrintable(r.output()));
            QVERIFY(r.metadata());
            QCOMPARE(r.metadata()->value("ok"), QJsonValue(false));
            // The expected reason gets the documents folder for its %1, just as the job did, so
            // "%1/none" is compared as a full path.
            if (!prefixOnly)
                QCOMPARE(r.output(), head + error.arg(_docs));
        }
        // Several rows name b.xlsx or b.docx in jobs that are refused. Neither file may exist
        // afterwards, so the checks have to come before anything is saved.
        QVERIFY(!QFile::exists(doc(QStringLiteral("b.xlsx"))));
        QVERIFY(!QFile::exists(doc(QStringLiteral("b.docx"))));
    }
};

QTEST_GUILESS_MAIN(TestOfficeScript)
#include "test_office_script.moc"
