#include "services/agent/tools/credential_handles.h"

#include "utils/redaction.h"

#include <QList>
#include <QPair>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

const QString kPrefix = QStringLiteral("[[vault:");
// A value of one or two characters ("me") would mask those letters inside
// every word of every log line, as the vault's own filter rule says.
constexpr qsizetype kShortestMasked = 3;
const QString kSuffix = QStringLiteral("]]");

const QRegularExpression &handlePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\[\\[vault:[0-9a-f]*\\]\\]"));
    return pattern;
}

} // namespace

CredentialHandles::~CredentialHandles()
{
    endRun();
}

QString CredentialHandles::issue(const QString &secret, Field field, const QString &site)
{
    // 96 random bits: unguessable within a run, short enough to stay whole
    // in the keyboard tool's report.
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    QString hex;
    for (const quint32 w : words)
        hex += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    const QString handle = kPrefix + hex + kSuffix;
    _secrets.insert(handle, secret);
    _issued.insert(handle, Issued{secret, field, site});
    if (secret.size() >= kShortestMasked)
        Redaction::addSecret(secret);
    return handle;
}

std::optional<CredentialHandles::Issued> CredentialHandles::whole(const QString &text) const
{
    const auto it = _issued.constFind(text);
    if (it == _issued.constEnd())
        return std::nullopt;
    return *it;
}

bool CredentialHandles::siteMatches(const QString &site, const QString &title)
{
    QString host = site.trimmed().toLower();
    const QUrl url = QUrl::fromUserInput(host);
    if (host.contains(QLatin1Char('.')) && url.isValid() && !url.host().isEmpty())
        host = url.host().toLower();
    if (host.startsWith(QStringLiteral("www.")))
        host = host.mid(4);
    const QString lowerTitle = title.toLower();
    QStringList names{host};
    // "mail.example.com" is also "example" in a page title.
    const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.size() >= 2)
        names.append(labels.at(labels.size() - 2));
    for (const QString &name : std::as_const(names)) {
        // A name of two letters would match too many titles.
        if (name.size() >= 3 && lowerTitle.contains(name))
            return true;
    }
    return false;
}

bool CredentialHandles::mentionsHandle(const QString &text)
{
    return text.contains(kPrefix);
}

bool CredentialHandles::resolve(const QString &text, QString *resolved) const
{
    QString out;
    qsizetype from = 0;
    qsizetype found = 0;
    QRegularExpressionMatchIterator it = handlePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const auto secret = _secrets.constFind(m.captured());
        if (secret == _secrets.constEnd())
            return false;
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += *secret;
        from = m.capturedEnd();
        ++found;
    }
    out += QStringView(text).mid(from);
    // A prefix without a well-formed handle behind it names nothing.
    if (found != text.count(kPrefix))
        return false;
    *resolved = out;
    return true;
}

QString CredentialHandles::conceal(const QString &text) const
{
    // Longer secrets first, so that one that holds another goes whole.
    QList<QPair<QString, QString>> bySize;
    for (auto it = _secrets.cbegin(); it != _secrets.cend(); ++it)
        bySize.append({it.value(), it.key()});
    std::sort(bySize.begin(), bySize.end(),
              [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    QString out = text;
    for (const auto &[secret, handle] : std::as_const(bySize))
        if (!secret.isEmpty())
            out.replace(secret, handle);
    return out;
}

void CredentialHandles::endRun()
{
    for (const QString &secret : std::as_const(_secrets))
        if (secret.size() >= kShortestMasked)
            Redaction::removeSecret(secret);
    _secrets.clear();
    _issued.clear();
}
