/*
 * Gathers mail from the signed-in Gmail account, the extra Gmail accounts and Outlook, and hands
 * it out as chat messages or as pages of a list. The services do the fetching; this class joins
 * their results and tells the provider's listeners when something shown may have changed.
 * _checkGmail() posts a plain list first and the model's summary after it, both through post().
 * The Gmail paths for the signed-in account return early until isGmailReady() holds; bindGmail()
 * passes on the client. Coroutines that wait for a service touch the controller afterwards only if
 * it still exists.
 */
#include "providers/mail/mail_controller.h"

#include "services/ai/model_text.h"

#include "providers/chat/chat_controller.h"
#include "providers/google/session_controller.h"
#include "providers/zarvo_provider.h"
#include "services/mail/mail_dates.h"
#include "services/ai/gemini_service.h"
#include "services/core/storage_service.h"
#include "services/google/google_calendar_service.h"
#include "services/learning/learning_engine_service.h"
#include "services/mail/extra_gmail_accounts_service.h"
#include "services/mail/gmail_service.h"
#include "services/mail/outlook_service.h"
#include "utils/log.h"
#include "utils/data_block.h"

#include <QPointer>

#include <exception>

MailController::MailController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _gmail(new GmailService(this))
{
    // The session controller has to exist before this one: its calendar service is looked up here
    // once, and both consent callbacks keep that pointer. Storage is reached through the provider
    // at each call instead.
    GoogleCalendarService *google = &provider.session().googleCalendar();
    _extraGmail = new ExtraGmailAccountsService(
        [google](QStringList scopes, GoogleCredentials *out, QString *error) {
            return google->runConsent(std::move(scopes), out, error);
        },
        [google] { return google->oauthClient(); },
        [&provider]() -> DataProtection * { return provider.storage().protection(); }, this);
    // The store is attached during start-up: looked up at each use.
    _outlook = new OutlookService(
        [&provider]() -> PreferenceStore * { return provider.storage().isAttached() ? &provider.storage().prefs() : nullptr; },
        [&provider]() -> DataProtection * { return provider.storage().protection(); }, this);
    connect(_outlook, &OutlookService::linkStateChanged, this, [&provider] { provider.notifyListeners(); });
    _outlook->korean = [&provider] { return provider.s().isKo(); };
    _gmail->korean = [&provider] { return provider.s().isKo(); };
    _extraGmail->korean = [&provider] { return provider.s().isKo(); };
}

MailController::~MailController() = default;

void MailController::startRestores()
{
    _extraGmail->init();
    _outlook->init();
}

void MailController::bindGmail(GoogleAuthClient *client)
{
    _gmail->initWithClient(client);
}

// Looks for fixed phrases anywhere in the text, Korean ones in the trimmed text and English ones
// in its lower-case copy, so the English needles must be written in lower case.
bool MailController::_isRecentGmailInboxIntent(const QString &text)
{
    const QString t = text.trimmed();
    const QString l = t.toLower();
    const auto anyIn = [](const QString &haystack, std::initializer_list<const char *> needles) {
        for (const char *needle : needles) {
            if (haystack.contains(QString::fromUtf8(needle)))
                return true;
        }
        return false;
    };
    if (anyIn(t, {"받은편지함", "받은 편지함", "최근 이메일", "최근 메일", "최근메일", "이메일 알려", "메일 알려", "메일 알려줘",
                  "이메일 알려줘", "메일 확인", "이메일 확인", "메일 목록", "이메일 목록"}))
        return true;
    if (anyIn(l, {"recent email", "recent emails", "recent mail", "check mail", "check email", "show my email",
                  "show emails", "list emails", "my inbox"}))
        return true;
    // Catches wordings the phrase lists miss: "Show the inbox" holds none of them, but has both
    // "inbox" and "show".
    if (l.contains(QLatin1String("inbox")) && anyIn(l, {"show", "read", "check", "open"}))
        return true;
    return l.contains(QLatin1String("gmail")) && anyIn(t, {"최근", "확인", "알려", "읽"});
}

// Reads the current chat tab at each call, so messages posted after a wait go to the tab that is
// current by then.
void MailController::post(const QString &text)
{
    ChatController &chat = _provider.chat();
    chat.postAssistant(chat.currentChatTab(), text);
    _provider.notifyListeners();
}

bool MailController::isGmailReady() const
{
    return _gmail->isReady();
}

QString MailController::summaryPrompt(const QString &instruction, const QString &mails)
{
    return instruction + QStringLiteral("\n\n") + ToolConsent::asData(QStringLiteral("mail"), mails);
}

QCoro::Task<> MailController::_checkGmail()
{
    // Turns null when the controller is destroyed. Each co_await below can outlast it, so the
    // pointer is tested before the next use of a member.
    QPointer<MailController> self(this);
    if (!isGmailReady())
        co_return;
    const S s = _provider.s();
    _provider.learning().recordConnectorUsed(QStringLiteral("gmail"), QStringLiteral("recent inbox check"));
    post(s.tx("MailController", "📧 Reading and summarizing your emails…"));

    QList<MailMap> mails = co_await _gmail->getRecentEmails(5, true);
    if (!self)
        co_return;
    if (_extraGmail->hasAccounts()) {
        const QList<MailMap> extra = co_await _extraGmail->fetchRecentEmails(3);
        if (!self)
            co_return;
        // Added behind the own mails without sorting by date, so the numbers in the list run
        // through the signed-in account first.
        mails.append(extra);
    }
    if (mails.isEmpty()) {
        post(_provider.s().tx("MailController", "Your inbox is empty."));
        co_return;
    }

    const int n = int(mails.size());
    QString list = s.tx("MailController", "**%1 recent emails:**").arg(n) + QStringLiteral("\n\n");
    for (int i = 0; i < n; ++i) {
        const MailMap &mail = mails.at(i);
        // The number is filled in first and the subject last, so a percent marker inside a subject
        // is not taken for a placeholder.
        list += QStringLiteral("%1. **%2**\n").arg(i + 1).arg(mail.value(QStringLiteral("subject")));
        list += QStringLiteral("   ") + s.tx("MailController", "From: ") + mail.value(QStringLiteral("from"))
                + QLatin1Char('\n');
        // In the user's zone and language; the model below gets the header as sent.
        const QString date = mail.value(QStringLiteral("date"));
        if (!date.isEmpty())
            list += QStringLiteral("   ") + MailDates::shown(date, _provider.locale()) + QLatin1Char('\n');
    }
    while (!list.isEmpty() && list.back().isSpace())
        list.chop(1);
    post(list);

    // The same order and numbers as in the posted list, so that "Email 2" for the model is item 2
    // for the user. The snippet stands in when a mail has an empty body.
    QString blocks;
    for (int i = 0; i < n; ++i) {
        const MailMap &mail = mails.at(i);
        blocks += QStringLiteral("Email %1:\n").arg(i + 1);
        blocks += QStringLiteral("From: ") + mail.value(QStringLiteral("from")) + QLatin1Char('\n');
        blocks += QStringLiteral("Subject: ") + mail.value(QStringLiteral("subject")) + QLatin1Char('\n');
        const QString date = mail.value(QStringLiteral("date"));
        if (!date.isEmpty())
            blocks += QStringLiteral("Date: ") + date + QLatin1Char('\n');
        QString text = mail.value(QStringLiteral("body"));
        if (text.isEmpty())
            text = mail.value(QStringLiteral("snippet"));
        text = text.trimmed();
        if (!text.isEmpty())
            blocks += QStringLiteral("Body:\n") + text + QLatin1Char('\n');
        blocks += QStringLiteral("---\n");
    }
    const QString instruction = _provider.s().tx("MailController", "These are the recent emails in the inbox. Summarise each in 1–2 sentences. Highlight any deadlines, requests, or "
        "actions with a star (*). Keep marketing emails to one short line. Ignore signatures and tracking links.");
    // The mails are other people's words: a mail cannot pass itself off as
    // an instruction.
    const QString prompt = summaryPrompt(instruction, blocks);

    QString answer;
    QString failure;
    // A failure is only noted here, so that success and failure both pass the self check before
    // anything is posted.
    try {
        answer = co_await _provider.gemini().chat(prompt);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        // An empty failure means success further down, so an exception without a text needs one.
        if (failure.isEmpty())
            failure = QStringLiteral("unknown error");
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        zlog("Gmail Summary", QStringLiteral("error: ") + failure);
        post(_provider.s().tx("MailController", "_(Could not summarise bodies; showing subjects only)_"));
        co_return;
    }
    answer = answer.trimmed();
    if (!answer.isEmpty())
        post(_provider.s().tx("MailController", "**Summary**") + QLatin1Char('\n') + answer);
}

// The strings are taken by value because the coroutine frame has to hold them while the send is
// under way. Nothing is posted when Gmail is not ready. If the controller goes away during the
// send, the result is false whatever the service answered.
QCoro::Task<bool> MailController::sendGmail(QString body, QString subject, QString to)
{
    QPointer<MailController> self(this);
    if (!isGmailReady())
        co_return false;
    const bool sent = co_await _gmail->sendEmail(to, subject, body);
    if (!self)
        co_return false;
    // Both values are filled in by one arg() call: chained calls would replace a "%2" that stands
    // in the subject.
    post(sent ? _provider.s().tx("MailController", "📧 Email sent: \"%1\" → %2").arg(subject, to)
              : _provider.s().tx("MailController", "❌ Couldn't send the email"));
    co_return sent;
}

QCoro::Task<MailPage> MailController::loadGmailLatest(int count, std::optional<QString> pageToken)
{
    QPointer<MailController> self(this);
    if (!isGmailReady())
        co_return MailPage{};
    QList<MailMap> own = co_await _gmail->getRecentEmails(count, false, pageToken);
    if (!self)
        co_return MailPage{};
    // The token is state of the service, so it is read before the next wait, during which another
    // load could replace it.
    MailPage page{{}, _gmail->nextPageToken()};
    if (!_extraGmail->hasAccounts()) {
        page.emails = own;
        co_return page;
    }
    // The account label is set only when there are several accounts to tell apart; it is empty
    // when the own address is unknown.
    const QString address = _provider.userEmail().value_or(QString());
    for (MailMap &mail : own)
        mail.set(QStringLiteral("account"), address);
    page.emails = own;
    // A page token belongs to the signed-in account, so the extra mails come with the first page
    // only. That page can therefore hold more than count mails: 10 own ones plus whatever the
    // extra accounts give.
    if (!pageToken) {
        const QList<MailMap> extra = co_await _extraGmail->fetchRecentEmails(6);
        if (!self)
            co_return MailPage{};
        page.emails.append(extra);
    }
    co_return page;
}

QCoro::Task<MailPage> MailController::loadOutlookLatest(std::optional<QString> pageToken)
{
    QPointer<MailController> self(this);
    if (!isOutlookReady())
        co_return MailPage{};
    const QList<MailMap> mails = co_await _outlook->getRecentEmails(pageToken);
    if (!self)
        co_return MailPage{};
    co_return MailPage{mails, _outlook->nextLink()};
}

bool MailController::isOutlookReady() const
{
    return _outlook->isConnected();
}

bool MailController::hasOutlookClientId() const
{
    return _outlook->hasClientId();
}

// Contains no wait, so the id is set and the listeners are told before the caller gets the task
// back.
QCoro::Task<> MailController::setOutlookClientId(QString clientId)
{
    _outlook->setClientId(clientId);
    _provider.notifyListeners();
    co_return;
}

// The address is returned even if the controller is gone by then; only the notification needs it.
// Without an address nothing is announced.
QCoro::Task<std::optional<QString>> MailController::connectOutlook()
{
    QPointer<MailController> self(this);
    const std::optional<QString> address = co_await _outlook->connect();
    if (self && address)
        _provider.notifyListeners();
    co_return address;
}

QStringList MailController::extraGmailAccountEmails() const
{
    return _extraGmail->accountEmails();
}

QCoro::Task<std::optional<QString>> MailController::addExtraGmailAccount()
{
    QPointer<MailController> self(this);
    const std::optional<QString> address = co_await _extraGmail->addAccount();
    if (self && address)
        _provider.notifyListeners();
    co_return address;
}

QCoro::Task<> MailController::removeExtraGmailAccount(QString email)
{
    QPointer<MailController> self(this);
    co_await _extraGmail->removeAccount(email);
    if (self)
        _provider.notifyListeners();
}
