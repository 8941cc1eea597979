/*
 * Reads single JSON fields into typed values and writes dates and strings back as text. The typed
 * readers separate absent from wrong kind, and readIndex builds on readInt just as readDateTime
 * builds on safeStr and parseDateTime. Date writing and parsing share one year range and one year
 * shift, so they have to change together. The last two functions produce JSON bytes directly,
 * where key order matters or a temporary JSON value is to be avoided.
 */
#include "models/model_json.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

namespace ModelJson {

namespace {

// QDate has no year 0; ISO-8601 counts it (1 BC), so years are shifted at the edges.
int qtYearFromIso(int year)
{
    // ISO year 0 becomes -1 and ISO year -1 becomes -2; positive years stay as they are.
    return year <= 0 ? year - 1 : year;
}

int isoYearFromQt(int year)
{
    // The exact inverse: -1 becomes 0 and -2 becomes -1.
    return year < 0 ? year + 1 : year;
}

// The years both directions handle: the reader takes at most six digits,
// so the writer must never need a seventh.
constexpr int kMinIsoYear = -999'999;
constexpr int kMaxIsoYear = 999'999;

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

} // namespace

std::optional<QString> safeStr(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // An integer is printed from its 64-bit form, since a double would lose digits above 2^53.
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return QString::number(number.toLongLong());
        // The shortest text that reads back as the same double, so 0.1 stays "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}

Field<qint64> readInt(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    // The JSON reader keeps whole numbers that fit 64 bits as integers;
    // anything else arrives as a double.
    const QVariant number = value.toVariant();
    if (value.isDouble() && number.typeId() == QMetaType::LongLong)
        return {number.toLongLong(), false};
    return {std::nullopt, true};
}

Field<bool> readBool(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    if (value.isBool())
        return {value.toBool(), false};
    return {std::nullopt, true};
}

Field<QString> readText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    if (!value.isString())
        return {std::nullopt, true};
    return {value.toString(), false};
}

Field<int> readIndex(const QJsonValue &value, int count)
{
    // With a count of 4, 0 to 3 pass, while 4 and -1 are the wrong kind. The range is checked on
    // the 64-bit value before it is narrowed to int, so a huge number cannot wrap into a valid
    // index.
    const Field<qint64> index = readInt(value);
    if (index.wrongKind)
        return {std::nullopt, true};
    if (!index.value)
        return {};
    if (*index.value < 0 || *index.value >= count)
        return {std::nullopt, true};
    return {int(*index.value), false};
}

QString writeDateTime(const QDateTime &dateTime)
{
    // Whatever is not local time is converted to UTC first, including times with a fixed offset or
    // a named zone, so the "Z" added at the end is true.
    const bool local = dateTime.timeSpec() == Qt::LocalTime;
    const QDateTime dt = local ? dateTime : dateTime.toUTC();
    const QDate date = dt.date();
    const QTime time = dt.time();

    const int year = isoYearFromQt(date.year());
    QString yearText;
    // Years 0 to 9999 take four digits; others take a sign and at least six, so 12000 becomes
    // +012000 and -5 becomes -000005. The sign is added separately because padding a negative
    // number would put zeros before its minus.
    if (year >= 0 && year <= 9999)
        yearText = QString::number(year).rightJustified(4, QLatin1Char('0'));
    else
        yearText = (year < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                   + QString::number(qAbs(year)).rightJustified(6, QLatin1Char('0'));

    QString text = yearText + QLatin1Char('-') + twoDigits(date.month()) + QLatin1Char('-')
                   + twoDigits(date.day()) + QLatin1Char('T') + twoDigits(time.hour())
                   + QLatin1Char(':') + twoDigits(time.minute()) + QLatin1Char(':')
                   + twoDigits(time.second()) + QLatin1Char('.')
                   + QString::number(time.msec()).rightJustified(3, QLatin1Char('0'));
    if (!local)
        text += QLatin1Char('Z');
    return text;
}

std::optional<QDateTime> parseDateTime(const QString &text)
{
    // Groups 1 to 3 are the date, 4 to 7 the time and its fraction, 8 the whole zone, 9 to 11 the
    // sign, hours and minutes of an offset. The code below depends on this numbering. Separators
    // are optional: for "20240305" the year first takes six digits, then gives back two so that
    // month and day can match.
    static const QRegularExpression pattern(QStringLiteral(
        "\\A([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
        "(?:[ T]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
        "( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?\\z"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    const auto number = [&m](int group) { return m.capturedView(group).toInt(); };
    const QDate date(qtYearFromIso(number(1)), number(2), number(3));
    if (!date.isValid())
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, msec = 0;
    // Without an hour the time stays at midnight. Minutes and seconds left out count as zero.
    if (m.hasCaptured(4)) {
        hour = number(4);
        minute = m.hasCaptured(5) ? number(5) : 0;
        second = m.hasCaptured(6) ? number(6) : 0;
        // The fraction is cut or padded to three digits, never rounded: "5" gives 500 ms and
        // "1234567" gives 123 ms.
        if (m.hasCaptured(7))
            msec = m.capturedView(7).left(3).toString().leftJustified(3, QLatin1Char('0')).toInt();
    }
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;

    if (!m.hasCaptured(8)) {
        const QDateTime local(date, time, Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        return local;
    }
    // A zone without a sign can only be "Z".
    if (!m.hasCaptured(9))
        return QDateTime(date, time, Qt::UTC);

    const int offsetHours = number(10);
    const int offsetMinutes = m.hasCaptured(11) ? number(11) : 0;
    if (offsetHours > 23 || offsetMinutes > 59)
        return std::nullopt;
    int offset = offsetHours * 3600 + offsetMinutes * 60;
    // The sign is applied to hours and minutes together: -03:30 is -12600 seconds. The offset is
    // then taken off the clock time, so 14:30+09:00 becomes 05:30 UTC.
    if (m.capturedView(9) == QLatin1String("-"))
        offset = -offset;
    // Kept as UTC, the moment may move into the next or previous year; one
    // that leaves the range could be written but never read back.
    const QDateTime utc = QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
    const int year = isoYearFromQt(utc.date().year());
    if (!utc.isValid() || year < kMinIsoYear || year > kMaxIsoYear)
        return std::nullopt;
    return utc;
}

// Since the value goes through its text form, the number 20240305 reads as 5 March 2024.
std::optional<QDateTime> readDateTime(const QJsonValue &value)
{
    const std::optional<QString> text = safeStr(value);
    if (!text)
        return std::nullopt;
    return parseDateTime(*text);
}

QByteArray orderedJson(const QJsonObject &json, std::initializer_list<const char *> keys)
{
    QByteArray out("{");
    for (const char *key : keys) {
        if (!json.contains(QLatin1String(key)))
            continue;
        // The opening brace is already there, so a size above 1 means a pair was written before.
        if (out.size() > 1)
            out += ',';
        // One value rendered alone: inside a one-element array, brackets cut off.
        const QByteArray pair = QJsonDocument(QJsonArray{QString::fromLatin1(key), json.value(QLatin1String(key))})
                                    .toJson(QJsonDocument::Compact);
        // For the key id and the value x, the array text ["id","x"] loses its brackets and its
        // first comma becomes the colon. This works only while no key contains a comma; commas
        // inside the value come later and are left alone.
        const QByteArray inner = pair.mid(1, pair.size() - 2);
        const qsizetype comma = inner.indexOf(',');
        out += inner.left(comma) + ':' + inner.mid(comma + 1);
    }
    out += '}';
    return out;
}

void appendJsonString(QByteArray &out, QStringView text)
{
    // A surrogate (an emoji, or half of a broken pair) is left to Qt's own
    // writer, whose handling of a broken pair this need not copy; the rest
    // is written here as Qt writes it, without a JSON value in between.
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    if (std::any_of(begin, end, [](char16_t u) { return u >= 0xd800 && u <= 0xdfff; })) {
        const QByteArray wrapped = QJsonDocument(QJsonArray{text.toString()}).toJson(QJsonDocument::Compact);
        // Copies everything between the brackets of the one-element array, which is the quoted
        // string itself.
        out.append(wrapped.constData() + 1, wrapped.size() - 2);
        return;
    }
    const qsizetype start = out.size();
    // At most six bytes a unit (a control character as an escape), and the quotes.
    out.resize(start + 6 * text.size() + 2);
    // Taken after the resize, which may move the buffer; bytes already in the output stay in
    // front.
    char *p = out.data() + start;
    const auto hex = [](unsigned digit) { return char(digit < 10 ? '0' + digit : 'a' + digit - 10); };
    *p++ = '"';
    for (const char16_t *s = begin; s != end; ++s) {
        const char16_t u = *s;
        if (u >= 0x80) {
            // UTF-8 by hand: below 0x800 two bytes, otherwise three. U+00E9 becomes C3 A9 and
            // U+D55C becomes ED 95 9C. Four bytes never occur, as surrogates have left the
            // function above.
            if (u < 0x800) {
                *p++ = char(0xc0 | (u >> 6));
            } else {
                *p++ = char(0xe0 | (u >> 12));
                *p++ = char(0x80 | ((u >> 6) & 0x3f));
            }
            *p++ = char(0x80 | (u & 0x3f));
        } else if (u >= 0x20 && u != u'"' && u != u'\\') {
            *p++ = char(u);
        } else {
            *p++ = '\\';
            switch (u) {
            case u'"': *p++ = '"'; break;
            case u'\\': *p++ = '\\'; break;
            case 0x08: *p++ = 'b'; break;
            case 0x0c: *p++ = 'f'; break;
            case 0x0a: *p++ = 'n'; break;
            case 0x0d: *p++ = 'r'; break;
            case 0x09: *p++ = 't'; break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = hex(u >> 4);
                *p++ = hex(u & 0xf);
            }
        }
    }
    *p++ = '"';
    // Drops the unused rest of the worst-case space.
    out.resize(p - out.constData());
}

} // namespace ModelJson
