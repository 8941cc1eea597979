/*
 * Decides which site a saved login belongs to and whether a page's host lies on it. Hosts pass
 * through normalHost first, so names compare in lower-case ASCII. siteOfService takes a host out
 * of a service text and hands it to registrableDomain, whose answer is the form hostOnSite expects
 * as its site. The suffix list is read on first need and then shared under g_lock.
 */
#include "services/browser/site_match.h"

#include "utils/log.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <mutex>

namespace {

// Debian's publicsuffix package.
const QString kSystemList = QStringLiteral("/usr/share/publicsuffix/public_suffix_list.dat");

struct SuffixList
{
    bool loaded = false;
    bool readable = false;
    QSet<QString> rules;      // "com", "co.kr"
    QSet<QString> wildcards;  // "*.ck" kept as "ck"
    QSet<QString> exceptions; // "!www.ck" kept as "www.ck"
};

std::mutex g_lock;
QString g_path;
SuffixList g_list;

// The ASCII form of a name; page hosts arrive in it.
QString ace(const QString &name)
{
    for (const QChar c : name)
        if (c.unicode() > 0x7f)
            return QString::fromLatin1(QUrl::toAce(name));
    return name;
}

// The caller must hold g_lock for as long as it uses the returned reference, since the list is
// filled here and can be reset by setSuffixListForTests.
SuffixList &suffixList()
{
    if (g_list.loaded)
        return g_list;
    g_list = {};
    // Set before the file is opened, so an unreadable list is tried and logged once, not at each
    // lookup.
    g_list.loaded = true;
    QFile file(g_path.isEmpty() ? kSystemList : g_path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Without the list every host is its own site: stricter, never looser.
        zlog("Vault", QStringLiteral("public suffix list unreadable; saved logins match their exact host only"));
        return g_list;
    }
    g_list.readable = true;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("//")))
            continue;
        // A rule ends at the first blank; the list writes names in Unicode,
        // hosts arrive in their ASCII (punycode) form.
        const QString rule = line.section(QLatin1Char(' '), 0, 0).toLower();
        if (rule.startsWith(QLatin1String("!")))
            g_list.exceptions.insert(ace(rule.mid(1)));
        else if (rule.startsWith(QLatin1String("*.")))
            g_list.wildcards.insert(ace(rule.mid(2)));
        else
            g_list.rules.insert(ace(rule));
    }
    return g_list;
}

QString normalHost(QString host)
{
    host = host.trimmed().toLower();
    // An IPv6 host may come in brackets; without them QHostAddress can parse it and both spellings
    // compare equal.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return ace(host).toLower();
}

bool isAddress(const QString &host)
{
    QHostAddress address;
    return address.setAddress(host);
}

} // namespace

namespace SiteMatch {

QString registrableDomain(const QString &rawHost)
{
    const QString host = normalHost(rawHost);
    if (host.isEmpty())
        return {};
    if (isAddress(host))
        return host;
    // Rejects empty labels, as in "a..b", and labels that begin or end with a hyphen. Unicode
    // names pass because normalHost has already made them ASCII.
    static const QRegularExpression label(QStringLiteral("^[a-z0-9_]([a-z0-9_-]*[a-z0-9_])?$"));
    const QStringList labels = host.split(QLatin1Char('.'));
    for (const QString &l : labels)
        if (!label.match(l).hasMatch())
            return {};

    const std::lock_guard guard(g_lock);
    const SuffixList &list = suffixList();
    if (!list.readable)
        return host;
    // The longest public suffix that ends the host; "*" (any last label)
    // when no rule matches.
    qsizetype suffixLabels = 1;
    // Goes from the whole host to shorter tails, so the first hit is the longest suffix. For
    // "login.bank.co.kr" the rule "co.kr" matches at i = 2, which gives 4 - 2 = 2 suffix labels
    // and the answer "bank.co.kr".
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QString tail = labels.mid(i).join(QLatin1Char('.'));
        if (list.exceptions.contains(tail)) {
            suffixLabels = labels.size() - i - 1;
            break;
        }
        if (list.rules.contains(tail)) {
            suffixLabels = labels.size() - i;
            break;
        }
        // "*.ck" makes "b.ck" a suffix: "a.b.ck" is returned whole, while "b.ck" alone gives an
        // empty answer.
        if (i + 1 < labels.size() && list.wildcards.contains(labels.mid(i + 1).join(QLatin1Char('.')))) {
            suffixLabels = labels.size() - i;
            break;
        }
    }
    if (labels.size() <= suffixLabels)
        return {};
    return labels.mid(labels.size() - suffixLabels - 1).join(QLatin1Char('.'));
}

QString siteOfService(const QString &service)
{
    QString s = service.trimmed();
    if (s.isEmpty())
        return {};
    const QUrl url = QUrl::fromUserInput(s.contains(QLatin1String("://")) ? s : QStringLiteral("https://") + s);
    if (!url.isValid())
        return {};
    const QString host = normalHost(url.host());
    // A bare word ("kakao") is a name, not a place.
    if (!host.contains(QLatin1Char('.')) && !isAddress(host))
        return {};
    return registrableDomain(host);
}

// Only the host is normalized here; site must already be in the form registrableDomain returns.
bool hostOnSite(const QString &rawHost, const QString &site)
{
    const QString host = normalHost(rawHost);
    if (host.isEmpty() || site.isEmpty())
        return false;
    if (host == site)
        return true;
    if (isAddress(site) || isAddress(host))
        return false;
    // The leading dot keeps the match on a label border: "mybank.co.kr" is not on "bank.co.kr".
    return host.endsWith(QLatin1Char('.') + site);
}

QString firstHostIn(const QString &text)
{
    // Stops at blanks, quotes and brackets, so an address wrapped in parentheses does not take the
    // closing one along.
    static const QRegularExpression web(QStringLiteral("https?://[^\\s<>\"'()\\[\\]]+"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = web.match(text);
    if (!m.hasMatch())
        return {};
    return normalHost(QUrl(m.captured(0)).host());
}

void setSuffixListForTests(const QString &path)
{
    const std::lock_guard guard(g_lock);
    g_path = path;
    g_list = {};
}

} // namespace SiteMatch
