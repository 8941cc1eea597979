#include "widgets/chat/chat_markdown.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {
constexpr int kLinkWhole = 60;
constexpr int kLinkCut = 50;
constexpr int kSourceWhole = 40;

// "." of the answer's patterns stops at any line terminator, as it does
// where those patterns come from; PCRE2's stops only at "\n".
#define ZARVO_INNER "[^\\n\\r\\x{2028}\\x{2029}]+?"

const QRegularExpression &markdownPattern()
{
    static const QRegularExpression re(
        QStringLiteral("\\*\\*(" ZARVO_INNER ")\\*\\*|\\*(" ZARVO_INNER ")\\*|`(" ZARVO_INNER
                       ")`|(https?://[^\\s\\x{FEFF}\\])>,]+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
#undef ZARVO_INNER

QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QString hostLabel(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return {};
    QString host = parsed.host();
    const qsizetype www = host.indexOf(QLatin1String("www."));
    if (www >= 0)
        host.remove(www, 4);
    return host;
}

QString cutAt(const QString &text, int n)
{
    if (n < text.size() && text.at(n).isLowSurrogate())
        --n;
    return text.left(n);
}
} // namespace

namespace ChatMarkdown {

Split splitSources(const QString &text)
{
    static const QRegularExpression tailStart(QStringLiteral("\\nSources?:"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = tailStart.match(text);
    if (!m.hasMatch())
        return {text, std::nullopt};
    QString body = text.left(m.capturedStart());
    qsizetype end = body.size();
    while (end > 0 && body.at(end - 1).isSpace())
        --end;
    body.truncate(end);
    return {body, text.mid(m.capturedStart()).trimmed()};
}

QString toHtml(const QString &body, const Colors &colors)
{
    QString html;
    html.reserve(body.size() + body.size() / 4 + 64);
    auto plain = [&html](QStringView piece) {
        // Line breaks stay breaks, runs of blanks stay as typed.
        html += piece.toString().toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
    };
    QLatin1String open("<span style=\"white-space:pre-wrap\">");
    html += open;
    qsizetype pos = 0;
    QRegularExpressionMatchIterator it = markdownPattern().globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        plain(QStringView(body).mid(pos, m.capturedStart() - pos));
        pos = m.capturedEnd();
        if (m.capturedLength(1) > 0 || m.capturedLength(2) > 0) {
            const QString inner = m.capturedLength(1) > 0 ? m.captured(1) : m.captured(2);
            html += QLatin1String("<b>") + inner.toHtmlEscaped() + QLatin1String("</b>");
        } else if (m.capturedLength(3) > 0) {
            html += QStringLiteral("<code style=\"font-family:monospace;font-size:90%;background-color:%1\">")
                        .arg(rgba(colors.codeBackground))
                    + m.captured(3).toHtmlEscaped() + QLatin1String("</code>");
        } else {
            const QString url = m.captured(4);
            html += QStringLiteral("<a href=\"%1\" style=\"color:%2;font-size:92%;text-decoration:underline\">")
                        .arg(url.toHtmlEscaped(), rgba(colors.link))
                    + linkLabel(url).toHtmlEscaped() + QLatin1String("</a>");
        }
    }
    plain(QStringView(body).mid(pos));
    html += QLatin1String("</span>");
    return html;
}

QString linkLabel(const QString &url)
{
    if (url.size() <= kLinkWhole)
        return url;
    const QString host = hostLabel(url);
    if (!host.isEmpty())
        return host;
    return cutAt(url, kLinkCut) + QChar(0x2026);
}

QList<Source> sourceChips(const QString &tail)
{
    static const QRegularExpression urlPattern(QStringLiteral("https?://[^\\s\\x{FEFF}]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // \w here is ASCII, as in the pattern's origin.
    static const QRegularExpression namedPattern(
        QStringLiteral("([\\w.-]+\\.\\w{2,}):[\\s\\x{00A0}\\x{3000}\\x{FEFF}]*https?://"));
    QList<Source> chips;
    QSet<QString> seen;
    const QStringList lines = tail.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        if (line.trimmed().toLower().startsWith(QLatin1String("source")))
            continue;
        const QRegularExpressionMatch u = urlPattern.match(line);
        if (!u.hasMatch())
            continue;
        const QString url = u.captured();
        QString label;
        const QRegularExpressionMatch named = namedPattern.match(line);
        if (named.hasMatch()) {
            label = named.captured(1);
        } else {
            label = hostLabel(url);
            if (label.isEmpty())
                label = url.size() <= kSourceWhole ? url : cutAt(url, kSourceWhole) + QLatin1String("...");
        }
        if (seen.contains(label))
            continue;
        seen.insert(label);
        chips.append({label, url});
    }
    return chips;
}

} // namespace ChatMarkdown
