#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

// Reading an HTTP request head before its body is read, shared by the app's
// loopback API and the back-end stand-in (header-only: the stand-in links
// no app library).
namespace HttpRequestHead {

// Digits only: no sign, no blanks inside, no more than fit.
inline std::optional<qint64> contentLength(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > 18)
        return std::nullopt;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return value.toLongLong();
}

// The body length the head announces. A refusal status goes to `refusal`
// (and 0 is returned): 411 for a transfer coding, 400 for an unreadable or
// disagreeing Content-Length or a second Host header, 413 for a body over
// maxBody.
inline qint64 bodyLength(const QByteArray &head, qint64 maxBody, int &refusal)
{
    std::optional<qint64> length;
    int hosts = 0;
    const QList<QByteArray> lines = head.split('\n');
    // The first line is the request line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Two Host headers leave which site was meant open to the reader:
        // the request is refused rather than guessed at.
        if (name == "host" && ++hosts > 1) {
            refusal = 400;
            return 0;
        }
        if (name == "transfer-encoding" && value.toLower() != "identity") {
            refusal = 411;
            return 0;
        }
        if (name != "content-length")
            continue;
        const std::optional<qint64> announced = contentLength(value);
        if (!announced || (length && *length != *announced)) {
            refusal = 400;
            return 0;
        }
        length = announced;
    }
    if (length && *length > maxBody) {
        refusal = 413;
        return 0;
    }
    return length.value_or(0);
}

// The request target of a head ("/a%2Fb?x=1"), byte for byte as sent;
// empty when the request line has no target.
inline QByteArray requestTarget(const QByteArray &head)
{
    const qsizetype lineEnd = head.indexOf('\n');
    const QList<QByteArray> parts = (lineEnd < 0 ? head : head.left(lineEnd)).trimmed().split(' ');
    return parts.size() >= 2 ? parts.at(1) : QByteArray();
}

// The protocol of a head's request line ("HTTP/1.1"); empty when it has none.
inline QByteArray requestVersion(const QByteArray &head)
{
    const qsizetype lineEnd = head.indexOf('\n');
    const QList<QByteArray> parts = (lineEnd < 0 ? head : head.left(lineEnd)).trimmed().split(' ');
    return parts.size() >= 3 ? parts.at(2) : QByteArray();
}

// Whether the client wants the connection closed once this head's request is
// answered: "Connection: close" (any case, alone or in a list), or HTTP/1.0
// without "Connection: keep-alive".
inline bool closesAfter(const QByteArray &head)
{
    bool close = requestVersion(head) == "HTTP/1.0";
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.left(colon).trimmed().toLower() != "connection")
            continue;
        for (const QByteArray &token : line.mid(colon + 1).split(',')) {
            const QByteArray option = token.trimmed().toLower();
            if (option == "close")
                return true;
            if (option == "keep-alive")
                close = false;
        }
    }
    return close;
}

// The reason phrase of a status the stream below refuses with.
inline QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 411:
        return QByteArrayLiteral("Length Required");
    case 413:
        return QByteArrayLiteral("Payload Too Large");
    case 431:
        return QByteArrayLiteral("Request Header Fields Too Large");
    }
    return QByteArrayLiteral("Error");
}

// Follows the requests on one connection as their bytes arrive, each byte
// once: heads are gathered and checked, bodies skipped by the length their
// head announces. feed() answers 0 to go on, or the status to refuse the
// connection with: 431 for a head over maxHead, else as bodyLength().
class Stream
{
public:
    Stream(qint64 maxBody, qsizetype maxHead)
        : _maxBody(maxBody)
        , _maxHead(maxHead)
    {
    }

    int feed(const QByteArray &data)
    {
        static const QByteArray headEnd = QByteArrayLiteral("\r\n\r\n");
        qsizetype at = 0;
        while (at < data.size()) {
            if (_bodyLeft > 0) {
                const qint64 take = qMin<qint64>(_bodyLeft, data.size() - at);
                _bodyLeft -= take;
                at += take;
                if (_bodyLeft == 0)
                    ++_completed;
                continue;
            }
            if (_head.isEmpty()) {
                // Blank lines between requests are allowed.
                while (at < data.size() && (data.at(at) == '\r' || data.at(at) == '\n'))
                    ++at;
                if (at == data.size())
                    break;
            }
            const qsizetype searchFrom = qMax<qsizetype>(0, _head.size() - (headEnd.size() - 1));
            _head.append(data.constData() + at, data.size() - at);
            const qsizetype end = _head.indexOf(headEnd, searchFrom);
            if (end < 0)
                return _head.size() > _maxHead ? 431 : 0;
            const qsizetype headSize = end + headEnd.size();
            at = data.size() - (_head.size() - headSize);
            int refusal = 0;
            const qint64 length = bodyLength(_head.left(headSize), _maxBody, refusal);
            if (_keepTargets) {
                const QByteArray head = _head.left(headSize);
                _targets.append({requestTarget(head), closesAfter(head), requestVersion(head) == "HTTP/1.0"});
            }
            _head.clear();
            if (refusal != 0)
                return refusal;
            _bodyLeft = length;
            if (_bodyLeft == 0)
                ++_completed;
        }
        return 0;
    }

    struct Target
    {
        QByteArray target;
        bool closeAfter = false; // the client asked for the close after this answer
        bool http10 = false;
    };
    // Whether the targets of the heads are kept for takeTargets().
    void setKeepTargets(bool keep) { _keepTargets = keep; }
    // The targets of the heads read so far, oldest first; taking them
    // empties the list.
    QList<Target> takeTargets() { return std::exchange(_targets, {}); }
    // Requests whose head and body have both arrived.
    qint64 completed() const { return _completed; }
    // Part of a request has arrived, not all of it.
    bool midRequest() const { return !_head.isEmpty() || _bodyLeft > 0; }

private:
    qint64 _maxBody;
    qsizetype _maxHead;
    QByteArray _head;
    qint64 _bodyLeft = 0;
    bool _keepTargets = false;
    QList<Target> _targets;
    qint64 _completed = 0;
};

} // namespace HttpRequestHead
