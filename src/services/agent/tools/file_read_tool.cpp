/*
 * Reads one text file and returns its first lines together with the full line count. The path is
 * checked against the protected places, resolved, and opened by descriptor through
 * ProtectedPaths::openChecked(); the bytes then go through decode() and splitLines(). The whole
 * file is read even when few lines are wanted, because the total is part of the answer, and
 * kMaxBytes limits what that costs. Failures inside the try block are thrown as exceptions and
 * come back with the "File read error: " prefix, except for the size limit and a refusal, which
 * have their own texts.
 */
#include "services/agent/tools/file_read_tool.h"

#include "services/agent/tool_consent.h"
#include "services/agent/tools/file_tool_support.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"
#include "utils/protected_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>
#include <stdexcept>

namespace {

constexpr qint64 kMaxBytes = 10LL * 1024 * 1024;

// The text of a file: UTF-8 when every byte sequence is valid, else Latin-1,
// which takes every byte.
QString decode(const QByteArray &bytes)
{
    // hasError() tells something only after the conversion to QString has run. One invalid
    // sequence switches the whole file to Latin-1, not just the bad part.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// `total` can be larger than the number of lines in `shown`; execute() compares it with the limit
// to decide on the note about left-out lines.
struct Lines
{
    QString shown; // the first lines, joined by line feeds
    qsizetype total = 0;
};

// Lines end at CR LF, LF or CR; a break at the very end starts no new line.
// Every line is counted, only the first `keep` are copied.
Lines splitLines(const QString &text, qsizetype keep)
{
    // Example: "a\r\nb\r" with keep 1 takes "a" and jumps from 1 to 3 over the CR LF pair, then
    // counts "b" without copying it; the last CR moves pos to the end, so total is 2 and shown is
    // "a". Empty text gives total 0.
    Lines out;
    const QChar *data = text.constData();
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && data[end] != QLatin1Char('\n') && data[end] != QLatin1Char('\r'))
            ++end;
        ++out.total;
        if (out.total <= keep) {
            if (out.total > 1)
                out.shown += QLatin1Char('\n');
            out.shown += QStringView(data + pos, end - pos);
        }
        if (end >= n)
            break;
        // The bounds test comes before data[end + 1], so a CR as the last character is not read
        // past.
        pos = (data[end] == QLatin1Char('\r') && end + 1 < n && data[end + 1] == QLatin1Char('\n')) ? end + 2 : end + 1;
    }
    return out;
}

} // namespace

QString FileReadTool::name() const
{
    return QStringLiteral("file_read");
}

QString FileReadTool::description() const
{
    return QStringLiteral("Read the contents of a text file. Supports txt, json, csv, md, xml, cpp, py, js, etc.");
}

QJsonObject FileReadTool::parameterSchema() const
{
    return ToolSchema::build({
        {QStringLiteral("path"), QStringLiteral("string"), true, QStringLiteral("Full path to the file to read")},
        {QStringLiteral("maxLines"), QStringLiteral("integer"), false, QStringLiteral("Max lines to read (default 200)")},
    });
}

QCoro::Task<ToolResult> FileReadTool::execute(QJsonObject args)
{
    const QString path = ToolArgs::requiredString(args, QStringLiteral("path"));
    const qint64 maxLines = ToolArgs::optionalInt(args, QStringLiteral("maxLines"), 200);
    const S t = texts();

    if (const QString refusal = FileToolSupport::protectedRefusal(path, locale()); !refusal.isEmpty())
        co_return ToolResult::failure(refusal);
    // From here on the resolved path is used for file access, while messages and metadata keep the
    // path as the caller gave it.
    const QString real = FileToolSupport::resolvedPath(path);
    const QFileInfo info(real);
    if (!info.isFile())
        co_return ToolResult::failure(t.tx("FileReadTool", "File not found: ") + path);

    try {
        const qint64 size = info.size();
        // Exactly 10485760 bytes still pass; 11010048 bytes are turned down as "10.5MB".
        if (size > kMaxBytes)
            co_return ToolResult::failure(
                t.tx("FileReadTool", "The file is too large (%1MB). Only files up to 10MB can be read.")
                    .arg(QString::number(double(size) / (1024.0 * 1024.0), 'f', 1)));
        if (maxLines < 0)
            throw std::runtime_error("maxLines must not be negative");
        // What was checked is what is read: no link on the way is followed.
        const int fd = ProtectedPaths::openChecked(real, O_RDONLY);
        if (fd < 0) {
            // errno has to be read before any other call can change it. EACCES is answered with
            // the refusal text, without the error prefix.
            if (errno == EACCES)
                co_return ToolResult::failure(ToolConsent::refusalText(path, locale()));
            throw std::runtime_error(std::strerror(errno));
        }
        QFile file;
        // AutoCloseHandle gives the descriptor to the QFile, but only when open() succeeds; on
        // failure it must be closed by hand.
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw std::runtime_error(file.errorString().toStdString());
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw std::runtime_error(file.errorString().toStdString());

        const Lines lines = splitLines(decode(bytes), maxLines);
        QString output = lines.shown;
        // A file of 250 lines with the default limit ends in "(200 of 250 lines shown)". With
        // maxLines 0 only this note is returned, and an empty file gets no note.
        if (lines.total > maxLines)
            output += QStringLiteral("\n\n")
                      + t.tx("FileReadTool", "... (%1 of %2 lines shown)")
                            .arg(QString::number(maxLines), QString::number(lines.total));
        QJsonObject metadata;
        metadata.insert(QStringLiteral("lineCount"), lines.total);
        metadata.insert(QStringLiteral("size"), bytes.size());
        metadata.insert(QStringLiteral("path"), path);
        co_return ToolResult::ok(output, metadata);
    } catch (const std::exception &e) {
        co_return ToolResult::failure(t.tx("FileReadTool", "File read error: ") + QString::fromUtf8(e.what()));
    }
}
