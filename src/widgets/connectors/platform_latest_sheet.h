#pragma once

#include "l10n/strings.h"
#include "models/mail_map.h"
#include "models/platform_catalog.h"
#include "services/notion/notion_item.h"
#include "widgets/common/barrier_dialog.h"

#include <QDateTime>
#include <QPointer>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class QScrollArea;
class QVBoxLayout;
class QLineEdit;
class QLabel;
class TapBox;
class Spinner;
class GmailRow;

// The latest items of one pinned platform: Notion pages, the Gmail inbox
// (with the extra accounts) or the Outlook inbox; for the other platforms a
// note and their web page. Opened over the window by a quick-button dot.
class PlatformLatestSheet : public BarrierDialog
{
    Q_OBJECT
public:
    static constexpr qreal kMaxHeightShare = 0.72;
    static constexpr int kPageSize = 20;
    static constexpr int kPagingReachPx = 300;
    static constexpr int kChipMax = 28;
    static constexpr int kChipCut = 26;

    PlatformLatestSheet(ZarvoProvider &provider, const PlatformMeta &platform, QWidget *parent);
    ~PlatformLatestSheet() override;

    static QString relativeTime(const QDateTime &time, const QDateTime &now, const S &s = {});
    static QString chipText(const QString &address);

    const PlatformMeta &platform() const { return _platform; }
    bool loading() const { return _loading; }
    std::optional<QString> error() const { return _error; }
    QList<MailMap> gmailMails() const { return _gmailMails; }
    QList<MailMap> outlookMails() const { return _outlookMails; }
    QList<NotionItem> notionItems() const { return _notionItems; }
    std::optional<QString> gmailNextPageToken() const { return _gmailNextPageToken; }
    bool loadingMore() const { return _loadingMore; }
    bool connectingOutlook() const { return _connectingOutlook; }

    // What the body shows now, by the state table ("loading", "outlook_connect",
    // "not_connected", "external", "coming_soon", "failed", "notion_empty",
    // "notion_list", "mail_list", "mail_empty").
    QString bodyState() const;
    QString emptyTitle() const;
    QString emptySubtitle() const;
    QString openButtonText() const;
    bool hasRefreshButton() const;
    QScrollArea *listScroll() const { return _list; }
    QList<GmailRow *> mailRows() const;
    QStringList chipTexts() const;

    QCoro::Task<> load();
    QCoro::Task<> loadMore();
    QCoro::Task<> connectOutlook();
    QCoro::Task<> addGmailAccount();
    // The client-id prompt; tests answer it through this hook instead of the dialog.
    std::function<QCoro::Task<std::optional<QString>>(QString)> promptClientId;

Q_SIGNALS:
    void stateChanged();

protected:
    QRect cardRect() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isGmail() const { return _platform.id == QLatin1String("gmail"); }
    bool isOutlook() const { return _platform.id == QLatin1String("outlook"); }
    bool hasLiveFetch() const;
    QCoro::Task<std::optional<QString>> promptOutlookClientId(QString initial);
    void render();
    void renderHeaderState();
    QWidget *emptyState(const QString &title, const QString &subtitle);
    QWidget *outlookConnectState();
    void buildRowsInView();
    void schedulePage();
    static int rowHeight(QWidget *row, int width);
    void onScroll(int value);
    QList<MailMap> &mails() { return isGmail() ? _gmailMails : _outlookMails; }
    std::optional<QString> &nextToken() { return isGmail() ? _gmailNextPageToken : _outlookNextLink; }

    ZarvoProvider &_provider;
    PlatformMeta _platform;
    bool _loading = true;
    std::optional<QString> _error;
    QList<NotionItem> _notionItems;
    QList<MailMap> _gmailMails;
    std::optional<QString> _gmailNextPageToken;
    QList<MailMap> _outlookMails;
    std::optional<QString> _outlookNextLink;
    bool _loadingMore = false;
    bool _addingAccount = false;
    bool _connectingOutlook = false;
    // A next page that failed or came back empty with the same token waits
    // for a further scroll towards the end (or a refresh) before it is asked
    // again, so a failing service is not asked on every rebuild.
    bool _pagingHeld = false;
    int _lastScroll = 0;
    int _builtRows = 0;
    int _builtHeight = 0; // of the rows built so far, dividers included
    int _measuredWidth = -1; // the list width _builtHeight was measured at
    QList<QWidget *> _rows;    // the rows built, in order
    bool _pageQueued = false;
    bool _closed = false;
    QStringList _shownAccounts;

    QVBoxLayout *_bodyHost = nullptr;
    QWidget *_body = nullptr;
    QScrollArea *_list = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    QWidget *_endRow = nullptr;
    QWidget *_chips = nullptr;
    Spinner *_headerSpinner = nullptr;
    TapBox *_addAccount = nullptr;
    Spinner *_addSpinner = nullptr;
    TapBox *_refresh = nullptr;
    QWidget *_openButton = nullptr;
};
