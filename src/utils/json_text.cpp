#include "json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace JsonText {

namespace {

char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + (value - 10));
}

// The rare text with an unpaired surrogate is left to Qt, so that its
// replacement rule holds here too.
void appendThroughQt(QByteArray &out, QStringView text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text.toString()}).toJson(QJsonDocument::Compact);
    out.append(array.constData() + 1, array.size() - 2);
}

} // namespace

void appendString(QByteArray &out, QStringView text)
{
    // Written through a cursor into room for the worst case (six bytes for
    // an escaped unit), then cut to what was written: appending byte by
    // byte cost more than the rest of an answer.
    const qsizetype start = out.size();
    out.resize(start + text.size() * 6 + 2);
    char *cursor = out.data() + start;
    *cursor++ = '"';
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            if (c >= 0x20 && c != u'"' && c != u'\\') {
                *cursor++ = char(c);
                continue;
            }
            *cursor++ = '\\';
            switch (c) {
            case u'"': *cursor++ = '"'; break;
            case u'\\': *cursor++ = '\\'; break;
            case u'\b': *cursor++ = 'b'; break;
            case u'\f': *cursor++ = 'f'; break;
            case u'\n': *cursor++ = 'n'; break;
            case u'\r': *cursor++ = 'r'; break;
            case u'\t': *cursor++ = 't'; break;
            default:
                *cursor++ = 'u';
                *cursor++ = '0';
                *cursor++ = '0';
                *cursor++ = hexDigit(c >> 4);
                *cursor++ = hexDigit(c & 0xf);
            }
        } else if (c < 0x800) {
            *cursor++ = char(0xc0 | (c >> 6));
            *cursor++ = char(0x80 | (c & 0x3f));
        } else if (c < 0xd800 || c > 0xdfff) {
            *cursor++ = char(0xe0 | (c >> 12));
            *cursor++ = char(0x80 | ((c >> 6) & 0x3f));
            *cursor++ = char(0x80 | (c & 0x3f));
        } else if (c < 0xdc00 && p < end && *p >= 0xdc00 && *p <= 0xdfff) {
            const char32_t u = 0x10000 + ((char32_t(c) - 0xd800) << 10) + (char32_t(*p++) - 0xdc00);
            *cursor++ = char(0xf0 | (u >> 18));
            *cursor++ = char(0x80 | ((u >> 12) & 0x3f));
            *cursor++ = char(0x80 | ((u >> 6) & 0x3f));
            *cursor++ = char(0x80 | (u & 0x3f));
        } else {
            out.truncate(start);
            appendThroughQt(out, text);
            return;
        }
    }
    *cursor++ = '"';
    out.truncate(cursor - out.constData());
}

QByteArray string(QStringView text)
{
    QByteArray out;
    appendString(out, text);
    return out;
}

} // namespace JsonText
