/*
 * Stores files per account, serves their bytes by id, and can build a small PDF from lines of
 * text. addArtifactFile writes a row and the GET route reads it back under the request's account.
 * Both call ensureTable before their query, so either may come first on a new database.
 */
#include "file_routes.h"

#include "dev_server.h"
#include "sync_routes.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
const QString kPrefix = QStringLiteral("/api/ai/files/");

// Made on first use, so the routes need no change to the store's schema.
bool ensureTable(DevServer &server)
{
    QSqlQuery q(server.store().database());
    return q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS artifact_files (account TEXT NOT NULL, id TEXT NOT NULL,"
                                 " file_name TEXT NOT NULL, data BLOB NOT NULL, PRIMARY KEY (account, id))"));
}
} // namespace

QByteArray onePagePdf(const QStringList &lines)
{
    QByteArray text = "BT /F1 14 Tf 72 770 Td 20 TL";
    for (const QString &line : lines) {
        QByteArray escaped;
        for (const QChar c : line) {
            // The font takes one byte per character, so control characters and code points above
            // 0xFF become "?". Parentheses and backslashes have a meaning inside PDF strings and
            // get a backslash: a(b) becomes a\(b\).
            const char ch = c.unicode() < 0x20 || c.unicode() > 0xFF ? '?' : char(c.unicode());
            if (ch == '(' || ch == ')' || ch == '\\')
                escaped += '\\';
            escaped += ch;
        }
        text += " (" + escaped + ") Tj T*";
    }
    text += " ET";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >>"
        " /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The xref table needs each object's byte offset, so it is noted before the object is
        // appended. The header is 9 bytes long, which puts object 1 at offset 9.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // PDF readers find entries by position, so each has to be exactly 20 bytes, counting the space
    // before the newline. Object 1 gives 0000000009 00000 n.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

bool addArtifactFile(DevServer &server, const QString &account, const QString &id, const QString &fileName,
                     const QByteArray &bytes)
{
    if (!ensureTable(server))
        return false;
    QSqlQuery q(server.store().database());
    // (account, id) is the primary key, so storing an id again replaces that account's file and
    // leaves another account's file with the same id alone.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO artifact_files (account, id, file_name, data) VALUES (?, ?, ?, ?)"));
    q.addBindValue(account);
    q.addBindValue(id);
    q.addBindValue(fileName);
    q.addBindValue(bytes);
    return q.exec();
}

void addFileRoutes(DevServer &server)
{
    DevServer *srv = &server;
    server.http().routePrefix("GET", kPrefix, [srv](const HttpRequest &request) {
        const auto account = syncAccountFor(*srv, request);
        if (!account)
            return BearerTokens::unauthorized();
        const QString id = request.path.mid(kPrefix.size());
        if (id.isEmpty() || id.contains(QLatin1Char('/')))
            return HttpResponse::error(404, QStringLiteral("no such file"));
        if (!ensureTable(*srv))
            return HttpResponse::error(500, QStringLiteral("storage error"));
        QSqlQuery q(srv->store().database());
        // An id that only another account holds finds no row and gets the same 404 as an unknown
        // one.
        q.prepare(QStringLiteral("SELECT data FROM artifact_files WHERE account = ? AND id = ?"));
        q.addBindValue(*account);
        q.addBindValue(id);
        if (!q.exec())
            return HttpResponse::error(500, QStringLiteral("storage error"));
        if (!q.next())
            return HttpResponse::error(404, QStringLiteral("no such file"));
        HttpResponse response;
        response.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")});
        response.body = q.value(0).toByteArray();
        return response;
    });
}
