#pragma once

#include "l10n/strings.h"
#include "models/mail_map.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class GoogleAuthClient;

// The inbox of one Google account through the Gmail v1 REST API (always the
// user "me"), on that account's authenticated, self-renewing client: one
// listing, then one fetch per message, strictly one after another; and
// sending plain-text mail. Failures never reach the caller: they are logged
// and become an empty or shorter list, or false.
class GmailService : public QObject
{
    Q_OBJECT
public:
    explicit GmailService(QObject *parent = nullptr);
    ~GmailService() override;

    // The user's language for the marker of a cut body; set by the owner.
    // Korean when unset.
    std::function<bool()> korean;

    // Binds the service to an account's client; a later call rebinds. No
    // request is made.
    void initWithClient(GoogleAuthClient *client);
    // Ready exactly while bound to a client that is still there.
    bool isReady() const;

    // The inbox newest first: metadata (Subject, From, Date) only, or the
    // whole message with its cleaned body. A mail that cannot be fetched or
    // read is left out.
    QCoro::Task<QList<MailMap>> getRecentEmails(int maxResults, bool includeBody = false,
                                                std::optional<QString> pageToken = std::nullopt);
    // The page token of the last successful listing; absent when it had no
    // further page.
    std::optional<QString> nextPageToken() const { return _nextPageToken; }

    // True when the service accepted the message. A recipient that is not
    // one plain address, or a recipient or subject holding a line break, is
    // refused before anything is sent: either would let the text write
    // headers of its own.
    QCoro::Task<bool> sendEmail(QString to, QString subject, QString body);

    // The raw message, or the reason it may not be sent.
    struct RawEmail
    {
        QByteArray text;
        QString refusal; // empty when text is set
    };
    static RawEmail _buildRawEmail(const QString &to, const QString &subject, const QString &body);
    // The body of a message in "full" format: the payload's own data, its
    // first direct text/plain part, its first direct text/html part, else
    // the snippet. Absent when the chosen data is not valid UTF-8.
    static std::optional<QString> _extractBody(const QJsonObject &message);
    // Markup, style and script removed, a few entities decoded, blanks
    // folded, cut at 4000 characters with a marker. Linear in the text's
    // length, whatever markup it holds.
    static QString _cleanBodyForDisplay(const QString &text);
    static QString _cleanBodyForDisplay(const QString &text, const S &s);
    // The mail map of a fetched message (header names compared exactly).
    static MailMap mailOf(const QString &id, const QJsonObject &message);

    static constexpr int kBodyLimit = 4000;

private:
    QPointer<GoogleAuthClient> _client;
    bool _bound = false;
    std::optional<QString> _nextPageToken;
};
