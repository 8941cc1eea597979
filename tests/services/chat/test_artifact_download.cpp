#include "dev_server.h"
#include "dev_server_fixture.h"
#include "file_routes.h"
#include "task_outcome.h"

#include "services/browser/artifact_file_client.h"
#include "services/chat/artifact_download.h"
#include "services/chat/artifact_line.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {
// Waits for the task and returns its value. An error coming out of the task ends the whole test
// program through qFatal(), because downloads are meant to report failure in their value, so an
// escaping error is itself a defect.
template<typename T>
T await(QCoro::Task<T> task)
{
    const Outcome<T> out = QCoro::waitFor(capture(std::move(task)));
    if (out.error)
        qFatal("%s", qPrintable(out.message()));
    return *out.value;
}

// A ready-made answer for setFetch(), which takes the place of the network. The bytes are passed
// by value so that the coroutine keeps its own copy and does not depend on the caller's temporary.
QCoro::Task<std::optional<QByteArray>> bytesOf(QByteArray bytes) { co_return bytes; }

// Hidden files are listed as well, so a leftover temporary file with a leading dot would be seen.
// Sorting by name gives a fixed order to compare against.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

class TestArtifactDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The token has to be the only thing in the text apart from blanks and line breaks around it.
    // A name is optional, but a bar must be followed by at least one character: "|]" does not
    // match, while "|   ]" matches and is trimmed to an empty name. The kind keeps its case.
    void parsesTheLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("full") << "[artifact:pdf:abc_1-2|report.pdf]" << true << "pdf" << "abc_1-2" << "report.pdf";
        QTest::newRow("no name") << "[artifact:pdf:abcdefgh]" << true << "pdf" << "abcdefgh" << "";
        QTest::newRow("blanks and breaks around") << "  \r\n[artifact:xlsx:x1|a.xlsx]\n\t" << true << "xlsx" << "x1"
                                                  << "a.xlsx";
        QTest::newRow("name of blanks") << "[artifact:word:w1|   ]" << true << "word" << "w1" << "";
        QTest::newRow("name trimmed") << "[artifact:word:w1|  a b.docx ]" << true << "word" << "w1" << "a b.docx";
        QTest::newRow("capital kind") << "[artifact:PDF:p1|x.pdf]" << true << "PDF" << "p1" << "x.pdf";
        QTest::newRow("text before") << "see [artifact:pdf:p1|x.pdf]" << false << "" << "" << "";
        QTest::newRow("text after") << "[artifact:pdf:p1|x.pdf] ok" << false << "" << "" << "";
        QTest::newRow("bar then bracket") << "[artifact:pdf:p1|]" << false << "" << "" << "";
        // A dot is not allowed in an id, which also keeps path parts such as ".." out of it.
        QTest::newRow("dot in id") << "[artifact:pdf:p.1|x.pdf]" << false << "" << "" << "";
        QTest::newRow("two lines") << "[artifact:pdf:p1|x.pdf]\n[artifact:pdf:p2|y.pdf]" << false << "" << "" << "";
    }

    void parsesTheLine()
    {
        QFETCH(QString, text);
        QFETCH(bool, matches);
        const std::optional<ArtifactToken> token = ArtifactLine::parse(text);
        QCOMPARE(token.has_value(), matches);
        // For a row that must not match there is nothing more to compare, and reading the empty
        // optional would be undefined.
        if (!token)
            return;
        QTEST(token->kind, "kind");
        QTEST(token->id, "id");
        QTEST(token->fileName, "name");
    }

    // The name comes from outside and must not be able to leave the folder. What follows the last
    // separator is kept, with both kinds of slash counting on every platform. If that is empty,
    // "." or "..", the name is built from the id: "a/.." gives "zarvo_artifact_abcdefgh".
    void reducesNamesToABaseName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        QTest::newRow("plain") << "report.pdf" << "report.pdf";
        QTest::newRow("none") << "" << "zarvo_artifact_abcdefgh";
        QTest::newRow("dot") << "." << "zarvo_artifact_abcdefgh";
        QTest::newRow("dot dot") << ".." << "zarvo_artifact_abcdefgh";
        QTest::newRow("windows parents") << "..\\..\\evil.pdf" << "evil.pdf";
        QTest::newRow("unix parents") << "../../etc/passwd" << "passwd";
        QTest::newRow("ends in a separator") << "folder/" << "zarvo_artifact_abcdefgh";
        QTest::newRow("parent at the end") << "a/.." << "zarvo_artifact_abcdefgh";
        // QStringLiteral keeps the zero character inside the text, where a plain C string would
        // end at "re". The zero, the line feed and the delete character are dropped and the rest
        // is joined to "report.pdf".
        QTest::newRow("control characters") << QStringLiteral("re\u0000po\nrt\u007F.pdf") << "report.pdf";
        QTest::newRow("hidden file") << ".env" << ".env";
    }

    void reducesNamesToABaseName()
    {
        QFETCH(QString, name);
        QTEST(ArtifactDownloader::baseName(name, QStringLiteral("abcdefgh")), "saved");
    }

    // The number goes before the last extension, so "archive.tar.gz" becomes "archive.tar (1).gz".
    // A leading dot does not start an extension, so ".env" gets its number at the end.
    void numbersTakenNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("pdf") << "report.pdf" << QStringList{"report.pdf", "report (1).pdf", "report (2).pdf"};
        QTest::newRow("two dots") << "archive.tar.gz" << QStringList{"archive.tar.gz", "archive.tar (1).gz"};
        QTest::newRow("leading dot") << ".env" << QStringList{".env", ".env (1)"};
        QTest::newRow("no extension") << "zarvo_artifact_abc" << QStringList{"zarvo_artifact_abc", "zarvo_artifact_abc (1)"};
    }

    // Each download of one name lands beside the others; nothing is overwritten.
    void numbersTakenNames()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, saved);
        QTemporaryDir dir;
        QStringList paths;
        // The content of each file is its own index. Reading it back afterwards shows that a later
        // save did not replace an earlier file, which names alone would not prove.
        for (int i = 0; i < saved.size(); ++i) {
            QString error;
            const std::optional<QString> path =
                ArtifactDownloader::saveUnique(dir.path(), name, QByteArray::number(i), &error);
            QVERIFY2(path, qPrintable(error));
            QCOMPARE(QFileInfo(*path).fileName(), saved.at(i));
            paths << *path;
        }
        for (int i = 0; i < paths.size(); ++i) {
            QFile f(paths.at(i));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray::number(i));
            // A downloaded file must not be executable for anyone, whatever its name says.
            QVERIFY(!(f.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther)));
        }
        QCOMPARE(entries(dir.path()).size(), saved.size()); // no temporary file left
    }

    // Opening goes by a list of known extensions, ignoring case, so a type that is not on it is
    // saved but not opened. For ".pdf" the dot begins a hidden name and is no extension, so it
    // stays closed.
    void opensOnlyDocumentsAndImages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opens");
        QTest::newRow("pdf") << "a.pdf" << true;
        QTest::newRow("upper case") << "A.DOCX" << true;
        QTest::newRow("image") << "shot.png" << true;
        QTest::newRow("hwp") << "doc.hwp" << true;
        QTest::newRow("script") << "run.sh" << false;
        QTest::newRow("program") << "setup.exe" << false;
        QTest::newRow("desktop entry") << "x.desktop" << false;
        QTest::newRow("no extension") << "zarvo_artifact_x" << false;
        QTest::newRow("hidden") << ".pdf" << false;
    }

    void opensOnlyDocumentsAndImages()
    {
        QFETCH(QString, name);
        QTEST(ArtifactDownloader::opensAfterSaving(name), "opens");
    }

    // From the stand-in's file route through to the folder, three times.
    void downloadsFromTheBackEnd()
    {
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        // The file belongs to one account, and the token below is issued for the same one; the
        // route gives a file only to its owner.
        QVERIFY(addArtifactFile(server.server(), QStringLiteral("kim@example.com"), QStringLiteral("abc123"),
                                QStringLiteral("report.pdf"), QByteArrayLiteral("%PDF-1.4 body")));
        QTemporaryDir dir;
        ArtifactDownloader downloader;
        downloader.client().setBaseUrl(server.baseUrl());
        downloader.client().setAccessToken(issueToken(server.server(), QStringLiteral("kim@example.com")));
        downloader.setFolder(dir.path());
        QStringList opened;
        // Records the names instead of starting a program, and returns true as a successful opener
        // would.
        downloader.setOpener([&opened](const QString &path) {
            opened << QFileInfo(path).fileName();
            return true;
        });
        for (int i = 0; i < 3; ++i)
            QVERIFY(await(downloader.downloadArtifact(QStringLiteral("abc123"), QStringLiteral("report.pdf"))));
        // The folder is sorted by name, where the space in "report (1).pdf" comes before the dot
        // in "report.pdf". The opened list is in download order, so the same three names appear in
        // another order there.
        QCOMPARE(entries(dir.path()), (QStringList{"report (1).pdf", "report (2).pdf", "report.pdf"}));
        QCOMPARE(opened, (QStringList{"report.pdf", "report (1).pdf", "report (2).pdf"}));
        QFile f(dir.filePath(QStringLiteral("report.pdf")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArrayLiteral("%PDF-1.4 body"));

        // Without a name: the id names the file, and it is only saved.
        QVERIFY(await(downloader.downloadArtifact(QStringLiteral("abc123"), QString())));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("zarvo_artifact_abc123"))));
        // Still three: the name made from the id has no extension, so this file is not on the list
        // of types to open.
        QCOMPARE(opened.size(), 3);
    }

    // The token column holds the account to issue a token for, not the token itself; empty means
    // none is sent. A fault status of 0 without a drop means no fault is set up, so those rows
    // fail because of the id or the account alone.
    void failuresLeaveNoFile_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("faultStatus");
        QTest::addColumn<bool>("drop");
        QTest::newRow("another account's file") << "other" << "kim@example.com" << 0 << false;
        QTest::newRow("no token") << "abc123" << "" << 0 << false;
        QTest::newRow("server error") << "abc123" << "kim@example.com" << 500 << false;
        QTest::newRow("connection dropped") << "abc123" << "kim@example.com" << 0 << true;
        // Used as a path, this id would climb out of the files route to a different one.
        QTest::newRow("id outside the alphabet") << "../sync/pull" << "kim@example.com" << 0 << false;
        QTest::newRow("empty id") << "" << "kim@example.com" << 0 << false;
    }

    void failuresLeaveNoFile()
    {
        QFETCH(QString, id);
        QFETCH(QString, token);
        QFETCH(int, faultStatus);
        QFETCH(bool, drop);
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QVERIFY(addArtifactFile(server.server(), QStringLiteral("kim@example.com"), QStringLiteral("abc123"),
                                QStringLiteral("report.pdf"), QByteArrayLiteral("bytes")));
        // Exists so that the first row asks for a file that is really there but belongs to someone
        // else.
        QVERIFY(addArtifactFile(server.server(), QStringLiteral("lee@example.com"), QStringLiteral("other"),
                                QStringLiteral("report.pdf"), QByteArrayLiteral("bytes")));
        // The server error row passes its own 500. The dropped row has a status of 0, so 503 fills
        // that place while the drop flag does the work.
        if (faultStatus || drop)
            server.injectFault(QStringLiteral("/api/ai/files/abc123"), 5, faultStatus ? faultStatus : 503, 0, drop);
        QTemporaryDir dir;
        ArtifactDownloader downloader;
        downloader.client().setBaseUrl(server.baseUrl());
        downloader.client().setAccessToken(token.isEmpty() ? QString() : issueToken(server.server(), token));
        downloader.setFolder(dir.path());
        bool opened = false;
        downloader.setOpener([&opened](const QString &) { return opened = true; });
        // This is a check as well: QtTest fails the test if the announced message does not arrive.
        // Every row has to end in this same message, whatever the cause of the failure.
        QTest::ignoreMessage(QtDebugMsg, "[ZarvoProvider] artifact download failed: empty bytes");
        QVERIFY(!await(downloader.downloadArtifact(id, QStringLiteral("report.pdf"))));
        QVERIFY(entries(dir.path()).isEmpty());
        QVERIFY(!opened);
    }

    // Asks the route directly, without the downloader, so that the 401 is seen to come from the
    // server and not from a check in the client.
    void theRouteNeedsTheAccountsToken()
    {
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QVERIFY(addArtifactFile(server.server(), QStringLiteral("kim@example.com"), QStringLiteral("abc123"),
                                QStringLiteral("a.pdf"), QByteArrayLiteral("bytes")));
        QNetworkAccessManager network;
        auto status = [&](const QByteArray &token) {
            QNetworkRequest request(server.baseUrl().resolved(QUrl(QStringLiteral("/api/ai/files/abc123"))));
            if (!token.isEmpty())
                request.setRawHeader("Authorization", "Bearer " + token);
            std::unique_ptr<QNetworkReply> reply(network.get(request));
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            // The spy is made after the request, so a reply that had already finished would never
            // signal again and the wait would run for its full minute. Without an answer the
            // status attribute is empty and becomes 0, which matches none of the expected codes.
            if (!reply->isFinished())
                finished.wait(60'000);
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        };
        QCOMPARE(status({}), 401);
        QCOMPARE(status("not-a-token"), 401);
        // The same file with a valid token gives 200, which shows that the two refusals above were
        // about the token and not about a missing file.
        QCOMPARE(status(issueToken(server.server(), QStringLiteral("kim@example.com")).toUtf8()), 200);
    }

    // A body shorter than its announced length is not a file.
    void aCutOffBodyIsAFailure()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        connect(&listener, &QTcpServer::newConnection, this, [&listener] {
            QTcpSocket *socket = listener.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                // Announces 1000 bytes, sends the 9 of "only part" and closes. A raw socket is
                // used so that the header and the body can disagree.
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\nonly part");
                socket->flush();
                socket->disconnectFromHost();
            });
        });
        ArtifactFileClient client;
        // The port is picked by the system when listening starts, so the address can be built only
        // after listen().
        client.setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort())));
        client.setAccessToken(QStringLiteral("token"));
        QVERIFY(!await(client.downloadArtifact(QStringLiteral("abc"))).has_value());
    }

    // The token goes only over https, or plain http to this machine.
    void plainHttpElsewhereIsRefused()
    {
        ArtifactFileClient client;
        client.setBaseUrl(QUrl(QStringLiteral("http://example.com")));
        client.setAccessToken(QStringLiteral("token"));
        // The message must appear, which shows that the address itself was refused and that the
        // empty result is not just a failed connection.
        QTest::ignoreMessage(QtDebugMsg, "[ComputerUse] Download error: refused insecure address");
        QVERIFY(!await(client.downloadArtifact(QStringLiteral("abc"))).has_value());
    }

    // The fetch succeeds here, so the false result can come only from saving. Replacing the fetch
    // also means that no server, address or token is needed.
    void aFailedWriteReportsFalse()
    {
        QTemporaryDir dir;
        // A file where the folder should be: nothing can be created in it.
        const QString blocked = dir.filePath(QStringLiteral("blocked"));
        QFile f(blocked);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        ArtifactDownloader downloader;
        downloader.setFetch([](QString) { return bytesOf(QByteArrayLiteral("data")); });
        downloader.setFolder(blocked);
        QVERIFY(!await(downloader.downloadArtifact(QStringLiteral("abc"), QStringLiteral("a.pdf"))));
        // The file in the way is still the only entry, so nothing was written next to it either.
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("blocked")});
    }
};

// Starts a core application, whose event loop the network calls and the waiting coroutines depend
// on.
QTEST_GUILESS_MAIN(TestArtifactDownload)
#include "test_artifact_download.moc"
