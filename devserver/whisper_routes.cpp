/*
 * Takes a multipart form apart, records its fields as JSON in the shared AI state and answers from
 * the reply script. The handler reads the boundary from the content type, cuts the body into parts
 * with it, and turns these into one JSON object. That object serves both as the record and for the
 * check that an audio file was sent.
 */
#include "whisper_routes.h"

#include "ai_routes.h"
#include "dev_server.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

const QString kWhisperPath = QStringLiteral("/api/ai/whisper");

struct FormPart
{
    QByteArray name;
    QByteArray filename;
    QByteArray contentType;
    QByteArray data;
    // Tells a file part from a text field; the handler records the two in different shapes.
    bool isFile = false;
};

// The boundary parameter of a multipart/form-data content type; empty when it is not one.
QByteArray boundaryOf(const QByteArray &contentType)
{
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return {};
    for (QByteArray param : contentType.split(';')) {
        param = param.trimmed();
        if (param.toLower().startsWith("boundary=")) {
            // Cut from the original text, not the lowered copy, because the boundary must match
            // the body byte for byte. The 9 is the length of "boundary=".
            QByteArray b = param.mid(9);
            if (b.size() >= 2 && b.startsWith('"') && b.endsWith('"'))
                b = b.mid(1, b.size() - 2);
            return b;
        }
    }
    return {};
}

// Finds a quoted parameter by its whole name, so "name" does not match inside "filename". The key
// must be given in lower case; a missing or unquoted parameter gives an empty result.
QByteArray headerParam(const QByteArray &header, const QByteArray &key)
{
    static const QRegularExpression re(QStringLiteral(";\\s*([A-Za-z]+)=\"([^\"]*)\""));
    auto it = re.globalMatch(QString::fromUtf8(header));
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1).toUtf8().toLower() == key)
            return m.captured(2).toUtf8();
    }
    return {};
}

// Returns nothing as soon as the body breaks the form's structure, so a form cut short yields no
// parts at all.
std::optional<QList<FormPart>> parseForm(const QByteArray &body, const QByteArray &boundary)
{
    const QByteArray delimiter = QByteArray("--") + boundary;
    const QByteArray separator = QByteArray("\r\n") + delimiter;
    QList<FormPart> parts;
    // Anything before the first delimiter is skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    while (true) {
        // At the top of each round pos stands on the first dash of a delimiter. After it, "--"
        // ends the form and a line break starts another part.
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return parts;
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0)
            return std::nullopt;
        // Data ends only at a line break followed by the delimiter, so line breaks within a binary
        // file do not cut it.
        const qsizetype next = body.indexOf(separator, headersEnd + 4);
        if (next < 0)
            return std::nullopt;
        FormPart part;
        // Splitting at the line feed leaves a carriage return on the line, which trimming removes.
        for (const QByteArray &line : body.mid(pos, headersEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const QByteArray lower = l.toLower();
            if (lower.startsWith("content-disposition:")) {
                part.name = headerParam(l, "name");
                part.filename = headerParam(l, "filename");
                part.isFile = lower.contains("filename=");
            } else if (lower.startsWith("content-type:")) {
                part.contentType = l.mid(13).trimmed();
            }
        }
        // The 4 is the blank line's "\r\n\r\n": with headersEnd 60 and next 164, the data starts
        // at 64 and is 100 bytes long.
        part.data = body.mid(headersEnd + 4, next - headersEnd - 4);
        parts << part;
        // Steps over the separator's line break, back onto the delimiter's dashes.
        pos = next + 2;
    }
}

} // namespace

void addWhisperRoutes(DevServer &server)
{
    AiStandIn *state = &aiStandIn(server);
    server.http().route("POST", kWhisperPath, server.tokens().protect([state](const HttpRequest &request) {
        const QByteArray boundary = boundaryOf(request.header(QByteArrayLiteral("Content-Type")));
        // An empty boundary never reaches the parser, where the delimiter would shrink to a bare
        // "--".
        const std::optional<QList<FormPart>> parts = boundary.isEmpty() ? std::nullopt : parseForm(request.body, boundary);
        if (!parts)
            return HttpResponse::error(400, QStringLiteral("body must be multipart/form-data"));
        QJsonObject recorded;
        // A later part with the same name replaces the earlier one.
        for (const FormPart &part : *parts) {
            if (part.isFile) {
                recorded.insert(QString::fromUtf8(part.name),
                                QJsonObject{{QStringLiteral("filename"), QString::fromUtf8(part.filename)},
                                            {QStringLiteral("contentType"), QString::fromUtf8(part.contentType)},
                                            {QStringLiteral("size"), int(part.data.size())}});
            } else {
                recorded.insert(QString::fromUtf8(part.name), QString::fromUtf8(part.data));
            }
        }
        // Done before the audio check, so a well-formed form without audio is recorded as well.
        // The raw body goes along, since the JSON holds only a file's size.
        state->record(RecordedAiRequest{kWhisperPath, kWhisperPath, recorded, request.body,
                                        request.header(QByteArrayLiteral("Authorization"))});
        // Only file parts were inserted as objects, so a text field named "audio" fails here.
        if (!recorded.value(QStringLiteral("audio")).isObject())
            return HttpResponse::error(400, QStringLiteral("the form needs a file part \"audio\""));
        if (const std::optional<ScriptedReply> reply = state->script().take(kWhisperPath)) {
            HttpResponse response;
            response.status = reply->status;
            response.headers.append({QByteArrayLiteral("Content-Type"), reply->contentType});
            response.body = reply->body;
            return response;
        }
        return HttpResponse::error(503, QStringLiteral("no model here: the stand-in has no scripted transcription "
                                                       "(start it with --reply-script)"));
    }));
}
