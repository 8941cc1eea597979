/*
 * Shows the latest items of one platform in a card at the bottom edge: Notion pages, Gmail or
 * Outlook mail, or a message when there is no list. The constructor renders once and queues
 * load(), which fills an item list or sets _error; bodyState() turns those fields into one state
 * name and render() rebuilds the body from it. List rows are created step by step in
 * buildRowsInView() as scrolling and resizing bring them within reach, and loadMore() appends
 * further mail pages by token. A coroutine can outlast the sheet, so after a wait it checks its
 * QPointer, and mostly _closed too, before touching members.
 */
#include "widgets/connectors/platform_latest_sheet.h"

#include "l10n/korean_particles.h"
#include "providers/integrations/integration_status.h"

#include "providers/mail/mail_controller.h"
#include "providers/notion/notion_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "utils/clock.h"
#include "utils/text_cut.h"
#include "utils/url_utils.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/plain_tooltip.h"
#include "widgets/common/spinner.h"
#include "widgets/common/tap_box.h"
#include "widgets/connectors/gmail_row.h"
#include "widgets/connectors/outlook_client_id_dialog.h"
#include "widgets/connectors/platform_logo.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qcoro/qcorosignal.h>

namespace {
// Upper limit for the card; cardRect() uses the window's width when that is smaller.
constexpr int kSheetMaxWidth = 820;
// Rows are built while they come within this reach below the visible part.
constexpr int kBuildAheadPx = 200;

// Takes the colour by value, so the caller's theme or platform colour stays as it is.
QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

// Looks the theme up on each call. Painters that call it while painting pick up a theme change at
// their next repaint, while colours copied into a palette or style sheet stay until the widget is
// built again.
ThemeData theme() { return AppTheme::current(AppTheme::isDark); }

QLabel *textLabel(const QString &s, int px, QFont::Weight w, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(s, parent);
    // Names and addresses come from data; plain text keeps a "<" in them from being taken for rich
    // text by QLabel's automatic detection.
    l->setTextFormat(Qt::PlainText);
    l->setFont(AppTheme::font(px, w));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// Used for the header buttons and for the small remove button on an account chip. The glyph is
// laid out from the box's current size with 6 px left free on each side, so a 28 px box gives a 16
// px glyph and a box resized to 18 px gives a 6 px one.
TapBox *iconButton(GlyphIcon::Kind kind, const QString &tip, const QString &name, QWidget *parent)
{
    auto *b = new TapBox(parent);
    b->setObjectName(name);
    b->setFixedSize(28, 28);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    // Only the glyph kind is captured; hover and enabled state are read from the box at paint
    // time, so switching the button on or off needs no new painter.
    b->setPainter([kind](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        const bool enabled = box.isEnabled();
        if (box.isHovered() && enabled) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(theme().secondaryText, 0.12));
            p.drawEllipse(QRectF(box.rect()));
        }
        GlyphIcon::paint(p, QRectF(box.rect()).adjusted(6, 6, -6, -6), kind,
                         withAlpha(theme().secondaryText, enabled ? 1.0 : 0.4));
    });
    return b;
}

// The platform's logo in a small circle.
QWidget *logoCircle(const PlatformMeta &platform, int size, QWidget *parent)
{
    auto *b = new TapBox(parent);
    b->setInteractive(false);
    b->setFixedSize(size, size);
    // The platform is captured by value because painting goes on long after the caller's reference
    // may have ended.
    b->setPainter([platform](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel of inset keeps the 1 px outline, which is drawn centred on the edge, inside
        // the widget. At size 28 the circle is 27 px wide, and the 18% margin of 4.86 px per side
        // leaves 17.28 px for the logo.
        const QRectF r = QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withAlpha(platform.color, 0.35), 1));
        p.setBrush(AppTheme::isDark ? QColor(0x1A, 0x1A, 0x1A) : QColor(Qt::white));
        p.drawEllipse(r);
        const QRectF logo = r.adjusted(r.width() * 0.18, r.height() * 0.18, -r.width() * 0.18, -r.height() * 0.18);
        // Clips to an ellipse 1 px larger than the logo's box, which rounds off the corners of a
        // square logo.
        QPainterPath clip;
        clip.addEllipse(logo.adjusted(-1, -1, 1, 1));
        p.setClipPath(clip);
        PlatformLogo::paint(p, logo, platform);
    });
    return b;
}
} // namespace

// The provider is held by reference and has to outlive the sheet. The header widgets and _bodyHost
// must exist before render() runs at the end, since it uses _headerSpinner and _bodyHost without a
// null check.
PlatformLatestSheet::PlatformLatestSheet(ZarvoProvider &provider, const PlatformMeta &platform, QWidget *parent)
    : BarrierDialog(parent)
    , _provider(provider)
    , _platform(platform)
{
    setObjectName(QStringLiteral("platformLatestSheet"));
    const ThemeData t = theme();
    // Only the top corners are rounded, because cardRect() sets the card flush with the bottom
    // edge.
    card()->setStyleSheet(QStringLiteral("#dialogCard { background: %1; border: 1px solid %2; "
                                         "border-top-left-radius: 18px; border-top-right-radius: 18px; }")
                              .arg(t.card.name(), t.cardBorder.name()));
    auto *v = new QVBoxLayout(card());
    v->setContentsMargins(16, 12, 16, 10);
    v->setSpacing(8);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(logoCircle(platform, 28, card()));
    header->addWidget(textLabel(platform.name, 15, QFont::Bold, t.mainText, card()));
    _headerSpinner = new Spinner(14, platform.color, card());
    header->addWidget(_headerSpinner);
    header->addStretch(1);
    // The spinner and the plus button share one place in the header; renderHeaderState() shows one
    // or the other. Both are created here together, so a check on _addAccount covers _addSpinner
    // as well.
    if (isGmail()) {
        _addSpinner = new Spinner(14, platform.color, card());
        header->addWidget(_addSpinner);
        _addAccount = iconButton(GlyphIcon::Kind::plus, provider.s().tx("PlatformLatestSheet", "Add Google account"),
                                 QStringLiteral("addGmailAccount"), card());
        _addAccount->setOnTap([this] { addGmailAccount(); });
        header->addWidget(_addAccount);
    }
    if (hasLiveFetch()) {
        _refresh = iconButton(GlyphIcon::Kind::refresh, provider.s().tx("PlatformLatestSheet", "Refresh"), QStringLiteral("sheetRefresh"),
                              card());
        _refresh->setOnTap([this] { load(); });
        header->addWidget(_refresh);
    }
    auto *close = iconButton(GlyphIcon::Kind::close, provider.s().tx("PlatformLatestSheet", "Close"), QStringLiteral("sheetClose"), card());
    close->setOnTap([this] { reject(); });
    header->addWidget(close);
    v->addLayout(header);

    // An empty slot that takes all spare height between header and footer. render() places the
    // current body widget in it.
    _bodyHost = new QVBoxLayout;
    v->addLayout(_bodyHost, 1);

    // Footer.
    auto *footer = new QHBoxLayout;
    auto *bolt = new TapBox(card());
    bolt->setInteractive(false);
    bolt->setFixedSize(14, 14);
    bolt->setPainter([](QPainter &p, const TapBox &b) {
        GlyphIcon::paint(p, QRectF(b.rect()), GlyphIcon::Kind::bolt, AppTheme::accentBlue);
    });
    footer->addWidget(bolt);
    footer->addWidget(textLabel(QStringLiteral("Zarvo Quick Sync"), 11, QFont::DemiBold, t.secondaryText, card()));
    footer->addStretch(1);
    if (!platform.url.isEmpty()) {
        auto *open = new QPushButton(provider.s().tx("PlatformLatestSheet", "Open %1").arg(platform.name), card());
        open->setObjectName(QStringLiteral("sheetOpenButton"));
        open->setFlat(true);
        open->setCursor(Qt::PointingHandCursor);
        // On a dark background the platform colour is made brighter by a factor of 1.6 so that the
        // text stands out.
        open->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; border: none; padding: 4px 8px; }")
                                .arg((AppTheme::isDark ? platform.color.lighter(160) : platform.color).name()));
        // Copied for the click handler, since the constructor's platform reference may be gone by
        // the time of the click.
        const QString url = platform.url;
        connect(open, &QPushButton::clicked, this, [url] { openExternalUrl(url); });
        _openButton = open;
        footer->addWidget(open);
    }
    v->addLayout(footer);

    // A closed dialog can live on as an object, so a QPointer alone would not stop a waiting
    // coroutine from updating it. This flag does.
    connect(this, &QDialog::finished, this, [this] { _closed = true; });
    // The Gmail list and its account chips follow the extra accounts.
    connect(&_provider, &ZarvoProvider::changed, this, [this] {
        // render() starts the list again from the top, so it runs only when the account list
        // differs from the one last drawn. During a load it is left out, because load() renders at
        // its end anyway.
        if (isGmail() && !_loading && _provider.mail().extraGmailAccountEmails() != _shownAccounts)
            render();
    });
    render();
    // Loading starts from the event loop, after the constructor has returned, so the creator can
    // connect to stateChanged first. With the sheet as context object, the call is dropped if the
    // sheet is destroyed before then.
    QTimer::singleShot(0, this, [this] { load(); });
}

// QPointers to the sheet are cleared only later, in the base classes' destructors; until then the
// flag is what marks the sheet as gone.
PlatformLatestSheet::~PlatformLatestSheet()
{
    _closed = true;
}

// Has to name the same platforms that load() has a request branch for. It decides whether there is
// a refresh button; for the other platforms load() ends in a fixed message.
bool PlatformLatestSheet::hasLiveFetch() const
{
    return _platform.id == QLatin1String("notion") || isGmail() || isOutlook();
}

bool PlatformLatestSheet::hasRefreshButton() const { return _refresh != nullptr; }

// Each unit is a whole-number division of the one before, so parts are dropped: 90 minutes give
// "1h ago" and 13 days "1w ago". Weeks run up to 34 days; from day 35 (35 / 7 = 5) the plain date
// is shown. A time in the future gives zero or negative minutes and reads "just now".
QString PlatformLatestSheet::relativeTime(const QDateTime &time, const QDateTime &now, const S &s)
{
    const qint64 minutes = time.msecsTo(now) / 60000;
    if (minutes < 1)
        return s.tx("PlatformLatestSheet", "just now");
    if (minutes < 60)
        return s.tx("PlatformLatestSheet", "%1m ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return s.tx("PlatformLatestSheet", "%1h ago").arg(hours);
    const qint64 days = hours / 24;
    if (days < 7)
        return s.tx("PlatformLatestSheet", "%1d ago").arg(days);
    if (days / 7 < 5)
        return s.tx("PlatformLatestSheet", "%1w ago").arg(days / 7);
    const QDate d = time.date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// The limit for shortening and the length kept are separate constants: an address of exactly
// kChipMax characters stays whole, a longer one is cut to kChipCut and gets an ellipsis. The
// chip's tooltip carries the full address.
QString PlatformLatestSheet::chipText(const QString &address)
{
    return address.size() > kChipMax ? leftWhole(address, kChipCut) + QStringLiteral("…") : address;
}

// The order is the rule here: a running load hides an old error, and an error hides items left
// from an earlier load. Error codes are used directly as state names, so a new code also needs its
// texts in emptyTitle() and emptySubtitle().
QString PlatformLatestSheet::bodyState() const
{
    if (_loading)
        return QStringLiteral("loading");
    if (_error) {
        // Outlook can be connected from the sheet itself, so it gets a state of its own with a
        // button, while other platforms point to the settings.
        if (*_error == QLatin1String("not_connected") && isOutlook())
            return QStringLiteral("outlook_connect");
        return *_error;
    }
    if (_platform.id == QLatin1String("notion"))
        return _notionItems.isEmpty() ? QStringLiteral("notion_empty") : QStringLiteral("notion_list");
    const QList<MailMap> &list = isGmail() ? _gmailMails : _outlookMails;
    return list.isEmpty() ? QStringLiteral("mail_empty") : QStringLiteral("mail_list");
}

// Gives the headline for the states that show a message. The loading and list states fall through
// to an empty string.
QString PlatformLatestSheet::emptyTitle() const
{
    const QString s = bodyState();
    const S tr = _provider.s();
    // The name is filled in before fit() runs, since the form of a Korean particle depends on the
    // word in front of it.
    if (s == QLatin1String("not_connected"))
        return KoreanParticles::fit(tr.tx("PlatformLatestSheet", "%1 is not connected yet").arg(_platform.name));
    if (s == QLatin1String("refused"))
        return _platform.name + QStringLiteral(" — ") + linkStateLabel(LinkState::refused, tr.isKo());
    if (s == QLatin1String("external"))
        return tr.tx("PlatformLatestSheet", "%1 quick open").arg(_platform.name);
    if (s == QLatin1String("coming_soon"))
        return tr.tx("PlatformLatestSheet", "%1 integration is coming soon").arg(_platform.name);
    if (s == QLatin1String("failed"))
        return tr.tx("PlatformLatestSheet", "Failed to load latest items");
    if (s == QLatin1String("notion_empty"))
        return tr.tx("PlatformLatestSheet", "No recent Notion pages");
    if (s == QLatin1String("mail_empty"))
        return tr.tx("PlatformLatestSheet", "Inbox is empty");
    if (s == QLatin1String("outlook_connect"))
        return tr.tx("PlatformLatestSheet", "Connect your Outlook account");
    return {};
}

// Follows the same states as emptyTitle(). Where it returns an empty string, emptyState() leaves
// the second label out.
QString PlatformLatestSheet::emptySubtitle() const
{
    const QString s = bodyState();
    const S tr = _provider.s();
    if (s == QLatin1String("not_connected")) {
        if (_platform.id == QLatin1String("notion"))
            return tr.tx("PlatformLatestSheet",
                         "Connect with an Integration Token or OAuth in Settings → Notion to see the latest pages here.");
        if (isGmail())
            return tr.tx("PlatformLatestSheet", "Sign in under Settings → Google to see the latest mail here.");
        return {};
    }
    if (s == QLatin1String("refused"))
        return linkStateHint(LinkState::refused, tr.isKo());
    if (s == QLatin1String("external"))
        return tr.tx("PlatformLatestSheet",
                     "Not synced inside Zarvo yet, but the button below opens %1 right away. Automatic monitoring is coming soon.")
            .arg(_platform.name);
    if (s == QLatin1String("coming_soon"))
        return tr.tx("PlatformLatestSheet", "It will be monitored automatically in Zarvo's 24-hour agent mode. See you soon!");
    if (s == QLatin1String("failed"))
        return tr.tx("PlatformLatestSheet", "Please try again in a moment.");
    if (s == QLatin1String("notion_empty"))
        return tr.tx("PlatformLatestSheet", "Share pages with the Integration and they show up here, newest first.");
    if (s == QLatin1String("mail_empty"))
        return tr.tx("PlatformLatestSheet", "Your inbox is empty.");
    if (s == QLatin1String("outlook_connect"))
        return tr.tx("PlatformLatestSheet",
                     "Sign in with a Microsoft account to see your inbox right inside Zarvo. The first time, enter your "
                     "Azure app's client ID once.");
    return {};
}

// Without a platform URL no button was created; the cast of a null pointer then gives null and the
// result is empty.
QString PlatformLatestSheet::openButtonText() const
{
    auto *b = qobject_cast<QPushButton *>(_openButton);
    return b ? b->text() : QString();
}

// Returns just the rows built so far, which can be fewer than the mails loaded.
QList<GmailRow *> PlatformLatestSheet::mailRows() const
{
    return _list ? _list->widget()->findChildren<GmailRow *>() : QList<GmailRow *>{};
}

// Returns the texts as displayed, so long addresses appear shortened. Empty when no chips are
// drawn.
QStringList PlatformLatestSheet::chipTexts() const
{
    QStringList out;
    if (!_chips)
        return out;
    for (QLabel *l : _chips->findChildren<QLabel *>(QStringLiteral("chipText")))
        out << l->text();
    return out;
}

// Runs the first load and every refresh. It renders once with _loading set to show the spinner and
// once at the end for the outcome. Old items are not cleared first; they are replaced on success
// and hidden behind _error otherwise.
QCoro::Task<> PlatformLatestSheet::load()
{
    // The coroutine's frame survives the sheet if that is destroyed during a wait, and "this"
    // would then dangle. The pointer turns null instead.
    QPointer<PlatformLatestSheet> self(this);
    _loading = true;
    _error.reset();
    // A refresh gives paging a new chance after a page that failed or brought nothing.
    _pagingHeld = false;
    render();
    try {
        const QString id = _platform.id;
        if (IntegrationStatus::of(_provider, id) == LinkState::refused) {
            // The stored credentials are refused: no request, the way back
            // instead — for Outlook that is its own sign-in, shown here.
            _error = isOutlook() ? QStringLiteral("not_connected") : QStringLiteral("refused");
        } else if (id == QLatin1String("notion")) {
            if (!_provider.notion().isNotionReady()) {
                _error = QStringLiteral("not_connected");
            } else {
                // The result goes into a local first and reaches the member only after the check,
                // since the sheet may have been destroyed during the wait.
                QList<NotionItem> items = co_await _provider.notion().loadNotionLatest();
                if (!self || _closed)
                    co_return;
                _notionItems = items;
            }
        } else if (isGmail()) {
            if (!_provider.mail().isGmailReady()) {
                _error = QStringLiteral("not_connected");
            } else {
                MailPage page = co_await _provider.mail().loadGmailLatest(kPageSize);
                if (!self || _closed)
                    co_return;
                // The first page replaces the list and its token together; loadMore() then appends
                // to the one and moves on the other.
                _gmailMails = page.emails;
                _gmailNextPageToken = page.nextPageToken;
            }
        } else if (isOutlook()) {
            if (!_provider.mail().isOutlookReady()) {
                _error = QStringLiteral("not_connected");
            } else {
                MailPage page = co_await _provider.mail().loadOutlookLatest();
                if (!self || _closed)
                    co_return;
                _outlookMails = page.emails;
                _outlookNextLink = page.nextPageToken;
            }
        } else {
            _error = _platform.status == PlatformStatus::external ? QStringLiteral("external")
                                                                   : QStringLiteral("coming_soon");
        }
    } catch (...) {
        // An exception can also arrive after the sheet has closed, so the same check comes before
        // _error is written.
        if (!self || _closed)
            co_return;
        _error = QStringLiteral("failed");
    }
    // Must come before render(), because bodyState() reports "loading" as long as the flag is set.
    _loading = false;
    render();
}

// Fetches one further page of mail. The guard allows one request at a time, needs a token from the
// previous page and leaves Notion out, so callers may call it freely without checking first.
QCoro::Task<> PlatformLatestSheet::loadMore()
{
    QPointer<PlatformLatestSheet> self(this);
    if (_loadingMore || _loading || !nextToken() || _closed || !(isGmail() || isOutlook()))
        co_return;
    // Copied because nextToken() refers to the stored member, while this value must stay unchanged
    // through the wait: it goes with the request and is compared with the answer.
    const QString token = *nextToken();
    _loadingMore = true;
    Q_EMIT stateChanged();
    try {
        // One co_await per statement: GCC 12 frees the result of a co_await
        // inside a conditional expression before it is copied out.
        MailPage page;
        if (isGmail())
            page = co_await _provider.mail().loadGmailLatest(kPageSize, token);
        else
            page = co_await _provider.mail().loadOutlookLatest(token);
        if (!self || _closed)
            co_return;
        // Nothing new under the same token: the service failed or has
        // nothing yet; ask again only after a further scroll or a refresh.
        if (page.emails.isEmpty() && page.nextPageToken == std::optional<QString>(token))
            _pagingHeld = true;
        // An empty page with a different token does not hold paging. The new token is stored, and
        // if the end row is still within reach, buildRowsInView() below queues the next request.
        mails().append(page.emails);
        nextToken() = page.nextPageToken;
    } catch (...) {
        if (!self || _closed)
            co_return;
        // The token is kept, so a further scroll asks for the same page again.
        _pagingHeld = true;
    }
    // Cleared before the rows are built, since schedulePage() refuses to queue anything while a
    // page is still marked as loading.
    _loadingMore = false;
    buildRowsInView();
    Q_EMIT stateChanged();
}

// Gives the entered ID, or no value when the dialog is cancelled or destroyed. If the
// promptClientId hook is set, it answers in place of the dialog.
QCoro::Task<std::optional<QString>> PlatformLatestSheet::promptOutlookClientId(QString initial)
{
    if (promptClientId)
        co_return co_await promptClientId(initial);
    // Not deleted on close: the wait below resumes through a call queued on
    // the dialog, which a deletion taken first would drop with the answer.
    QPointer<OutlookClientIdDialog> dialog =
        new OutlookClientIdDialog(initial, _provider.s(), _provider.isDarkMode(), this);
    dialog->open();
    dialog->raise();
    dialog->field()->setFocus(Qt::OtherFocusReason);
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog is a child of the sheet and is destroyed along with it, which leaves this pointer
    // null.
    if (!dialog)
        co_return std::nullopt;
    const QString text = dialog->clientId();
    // Closing does not delete the dialog, so it is released here for the accepted and the
    // cancelled outcome alike. deleteLater() avoids deleting it while one of its own calls may
    // still be running.
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return text;
}

// Goes from client ID to sign-in to loading the inbox. If no ID is set yet it is asked for first,
// and a cancelled or blank answer ends the attempt with the sheet unchanged.
QCoro::Task<> PlatformLatestSheet::connectOutlook()
{
    QPointer<PlatformLatestSheet> self(this);
    MailController &mail = _provider.mail();
    if (!mail.hasOutlookClientId()) {
        const std::optional<QString> entered = co_await promptOutlookClientId(QString());
        if (!self || !entered || entered->trimmed().isEmpty())
            co_return;
        co_await mail.setOutlookClientId(entered->trimmed());
        if (!self)
            co_return;
    }
    // Set only after the prompt, so cancelling there leaves the button usable. The render() that
    // follows rebuilds it disabled, with the "Connecting…" label, for the duration of the sign-in.
    _connectingOutlook = true;
    render();
    std::optional<QString> account;
    try {
        account = co_await mail.connectOutlook();
    } catch (...) {
        // Without this reset the rebuilt button would stay disabled after an error. The exception
        // itself is passed on through the task.
        if (self && !_closed) {
            _connectingOutlook = false;
            render();
        }
        throw;
    }
    if (!self || _closed)
        co_return;
    if (account) {
        co_await load();
        if (!self || _closed)
            co_return;
    } else {
        // No account means the general failure message rather than the connect button. Refresh
        // leads back to the button, because load() finds Outlook not ready.
        _error = QStringLiteral("failed");
    }
    // The flag stays set while load() runs, so a connect screen drawn by it would still say
    // "Connecting…". This last render shows the button in its normal form again.
    _connectingOutlook = false;
    render();
}

// Signing in changes only the header, so the list stays in place and usable meanwhile. A reload
// follows only when an address comes back.
QCoro::Task<> PlatformLatestSheet::addGmailAccount()
{
    QPointer<PlatformLatestSheet> self(this);
    _addingAccount = true;
    renderHeaderState();
    std::optional<QString> address;
    try {
        address = co_await _provider.mail().addExtraGmailAccount();
    } catch (...) {
        if (self && !_closed) {
            _addingAccount = false;
            renderHeaderState();
        }
        throw;
    }
    if (!self || _closed)
        co_return;
    if (address) {
        co_await load();
        if (!self || _closed)
            co_return;
    }
    _addingAccount = false;
    renderHeaderState();
}

// Brings the header in line with _loading and _addingAccount without touching the body. Disabling
// refresh during a load keeps the button from starting a second one alongside it.
void PlatformLatestSheet::renderHeaderState()
{
    _headerSpinner->setVisible(_loading);
    if (_refresh)
        _refresh->setEnabled(!_loading);
    if (_addAccount) {
        _addAccount->setVisible(!_addingAccount);
        _addAccount->setEnabled(!_loading);
        _addSpinner->setVisible(_addingAccount);
    }
}

// Returns a widget without a parent; it gets one when render() adds it to the body layout.
// outlookConnectState() relies on the layout being a QVBoxLayout.
QWidget *PlatformLatestSheet::emptyState(const QString &title, const QString &subtitle)
{
    const ThemeData t = theme();
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("emptyState"));
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(24, 28, 24, 28);
    v->setSpacing(8);
    auto *icon = new TapBox(w);
    icon->setInteractive(false);
    icon->setFixedSize(40, 40);
    const QString state = bodyState();
    // The note glyph remains for the states not named below, such as "notion_empty" and
    // "outlook_connect".
    GlyphIcon::Kind kind = GlyphIcon::Kind::note;
    if (state == QLatin1String("external"))
        kind = GlyphIcon::Kind::globe;
    else if (state == QLatin1String("coming_soon"))
        kind = GlyphIcon::Kind::moon;
    else if (state == QLatin1String("failed") || state == QLatin1String("not_connected") || state == QLatin1String("refused"))
        kind = GlyphIcon::Kind::close;
    else if (state == QLatin1String("mail_empty"))
        kind = GlyphIcon::Kind::check;
    icon->setPainter([kind](QPainter &p, const TapBox &b) {
        p.setRenderHint(QPainter::Antialiasing);
        GlyphIcon::paint(p, QRectF(b.rect()), kind, withAlpha(theme().secondaryText, 0.6));
    });
    v->addWidget(icon, 0, Qt::AlignHCenter);
    auto *ti = textLabel(title, 15, QFont::Bold, t.mainText, w);
    ti->setObjectName(QStringLiteral("emptyTitle"));
    ti->setAlignment(Qt::AlignCenter);
    ti->setWordWrap(true);
    v->addWidget(ti);
    if (!subtitle.isEmpty()) {
        auto *su = textLabel(subtitle, 12, QFont::Normal, t.secondaryText, w);
        su->setObjectName(QStringLiteral("emptySubtitle"));
        su->setAlignment(Qt::AlignCenter);
        su->setWordWrap(true);
        v->addWidget(su);
    }
    return w;
}

// Extends the plain message with a sign-in button, whose label and enabled state are fixed at
// build time from _connectingOutlook. A change of that flag therefore needs a render().
QWidget *PlatformLatestSheet::outlookConnectState()
{
    QWidget *w = emptyState(emptyTitle(), emptySubtitle());
    auto *button = new QPushButton(_connectingOutlook ? _provider.s().tx("PlatformLatestSheet", "Connecting…")
                                                      : _provider.s().tx("PlatformLatestSheet", "Connect Outlook"),
                                   w);
    button->setObjectName(QStringLiteral("outlookConnect"));
    button->setEnabled(!_connectingOutlook);
    button->setCursor(Qt::PointingHandCursor);
    // The disabled colour is written as HexArgb because name() without a format drops the alpha
    // part, which would leave the half-transparent shade fully opaque.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; "
                                         "padding: 7px 16px; font-weight: 600; } QPushButton:disabled { background: %2; }")
                              .arg(_platform.color.name(), withAlpha(_platform.color, 0.5).name(QColor::HexArgb)));
    // A QCoro task starts running at once, so the click handler carries on up to the first real
    // wait without anyone awaiting the task.
    connect(button, &QPushButton::clicked, this, [this] { connectOutlook(); });
    static_cast<QVBoxLayout *>(w->layout())->addWidget(button, 0, Qt::AlignHCenter);
    return w;
}

// Throws the old body away and builds a new one for the current state. Loaded items and tokens are
// kept; scroll position, built rows and measurements start over.
void PlatformLatestSheet::render()
{
    renderHeaderState();
    if (_body) {
        // render() can be running inside a signal of the old body, such as the click on the
        // connect button, so deleting at once would destroy the sender in mid-call. Hiding keeps
        // the old body from showing beside the new one until it is gone.
        _body->hide();
        _body->deleteLater();
    }
    _body = nullptr;
    // These point into the old body. Clearing them makes onScroll() and eventFilter() ignore late
    // events from a list that is waiting to be deleted.
    _list = nullptr;
    _listLayout = nullptr;
    _endRow = nullptr;
    _chips = nullptr;
    _builtRows = 0;
    _builtHeight = 0;
    // No real width matches -1, as buildRowsInView() uses at least 1, so its first pass always
    // measures.
    _measuredWidth = -1;
    _rows.clear();
    _lastScroll = 0;
    const QString state = bodyState();
    const ThemeData t = theme();
    if (state == QLatin1String("loading")) {
        auto *w = new QWidget;
        auto *v = new QVBoxLayout(w);
        v->setContentsMargins(0, 40, 0, 40);
        v->addWidget(new Spinner(24, _platform.color, w), 0, Qt::AlignCenter);
        _body = w;
    } else if (state == QLatin1String("outlook_connect")) {
        _body = outlookConnectState();
    } else if (state == QLatin1String("notion_list") || state == QLatin1String("mail_list")) {
        auto *holder = new QWidget;
        auto *hv = new QVBoxLayout(holder);
        hv->setContentsMargins(0, 0, 0, 0);
        hv->setSpacing(6);
        _list = new QScrollArea(holder);
        _list->setObjectName(QStringLiteral("latestList"));
        _list->setWidgetResizable(true);
        _list->setFrameShape(QFrame::NoFrame);
        _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *content = new QWidget;
        _listLayout = new QVBoxLayout(content);
        _listLayout->setContentsMargins(0, 0, 0, 0);
        _listLayout->setSpacing(0);
        auto *end = new QWidget(content);
        end->setObjectName(QStringLiteral("endRow"));
        auto *ev = new QVBoxLayout(end);
        ev->setContentsMargins(0, 10, 0, 10);
        ev->addWidget(new Spinner(16, _platform.color, end), 0, Qt::AlignCenter);
        end->hide();
        _endRow = end;
        // The end row and the stretch go in first and stay the last two items of the layout;
        // buildRowsInView() depends on that when it inserts at count() - 2. The stretch keeps a
        // short list at the top.
        _listLayout->addWidget(end);
        _listLayout->addStretch(1);
        _list->setWidget(content);
        // Resize and wheel events arrive at the viewport, not at the scroll area, so the filter
        // has to sit there.
        _list->viewport()->installEventFilter(this);
        _list->viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &PlatformLatestSheet::onScroll);
        hv->addWidget(_list, 1);
        if (isGmail()) {
            const QStringList extra = _provider.mail().extraGmailAccountEmails();
            // Remembered so that the handler for the provider's change signal can tell whether the
            // accounts really differ.
            _shownAccounts = extra;
            if (!extra.isEmpty()) {
                auto *divider = new QFrame(holder);
                divider->setFrameShape(QFrame::HLine);
                hv->addWidget(divider);
                hv->addWidget(textLabel(_provider.s().tx("PlatformLatestSheet", "Other connected accounts"), 11, QFont::DemiBold, t.secondaryText, holder));
                _chips = new QWidget(holder);
                auto *flow = new FlowLayout(_chips, Qt::AlignLeft, 6, 6);
                for (const QString &address : extra) {
                    auto *chip = new QFrame(_chips);
                    chip->setObjectName(QStringLiteral("accountChip"));
                    chip->setStyleSheet(QStringLiteral("#accountChip { background: %1; border-radius: 12px; }")
                                            .arg(withAlpha(_platform.color, 0.08).name(QColor::HexArgb)));
                    auto *ch = new QHBoxLayout(chip);
                    ch->setContentsMargins(8, 3, 4, 3);
                    ch->setSpacing(4);
                    auto *label = textLabel(chipText(address), 11, QFont::Normal, t.mainText, chip);
                    label->setObjectName(QStringLiteral("chipText"));
                    label->setToolTip(plainToolTip(address));
                    ch->addWidget(label);
                    auto *remove = iconButton(GlyphIcon::Kind::close, QString(), QStringLiteral("chipRemove"), chip);
                    remove->setFixedSize(18, 18);
                    remove->setOnTap([this, address] {
                        // The inner lambda is a coroutine without captures and takes all it needs
                        // as parameters. Parameters are copied into the coroutine's frame, whereas
                        // captures would vanish with the temporary lambda, or with the chip, while
                        // the removal is still waiting.
                        [](QPointer<PlatformLatestSheet> self, ZarvoProvider &p, QString a) -> QCoro::Task<> {
                            co_await p.mail().removeExtraGmailAccount(a);
                            if (self && !self->_closed)
                                co_await self->load();
                        }(this, _provider, address);
                    });
                    ch->addWidget(remove);
                    flow->addWidget(chip);
                }
                hv->addWidget(_chips);
            }
        }
        _body = holder;
    } else {
        _body = emptyState(emptyTitle(), emptySubtitle());
    }
    // Adding the body to this layout makes it a child of the card, which owns it from here on.
    _bodyHost->addWidget(_body, 1);
    // The viewport may not have its final size yet. The resize event that follows the layout
    // builds whatever rows are still missing.
    if (_list)
        buildRowsInView();
    Q_EMIT stateChanged();
}

// Builds the rows that come into view (and a little beyond). Nothing built
// is taken down again, so a resize or a scroll that follows from building
// rows only builds what is still missing and the passes come to rest. Once
// every loaded row stands within reach, the end row is in view and asks for
// the next page.
void PlatformLatestSheet::buildRowsInView()
{
    if (!_list)
        return;
    const bool notion = _platform.id == QLatin1String("notion");
    const int total = notion ? int(_notionItems.size()) : int(mails().size());
    // The lower edge of the visible part plus the margin, measured in the content's coordinates.
    // Scrolled by 300 in a viewport 500 px high, it is 300 + 500 + 200 = 1000.
    const int reach = _list->verticalScrollBar()->value() + _list->viewport()->height() + kBuildAheadPx;
    // Rows name their account only if at least one loaded mail carries that key.
    const bool showAccount = isGmail() && std::any_of(_gmailMails.cbegin(), _gmailMails.cend(), [](const MailMap &m) {
                                 return m.contains(QStringLiteral("account"));
                             });
    const ThemeData t = theme();
    QWidget *content = _list->widget();
    const int width = std::max(_list->viewport()->width(), 1);
    if (width != _measuredWidth) {
        // Wrapped rows change height with the width: measure them again.
        _measuredWidth = width;
        _builtHeight = 0;
        for (QWidget *row : std::as_const(_rows))
            _builtHeight += rowHeight(row, width);
        // Adds 1 px for each divider between rows: three rows of 60 px make 180 + 2 = 182. The
        // lower bound avoids -1 when nothing is built yet.
        _builtHeight += std::max(int(_rows.size()) - 1, 0);
    }
    // Stops at the first row that brings the height to the reach. With a reach of 700 and rows of
    // 60 px plus a divider, 11 rows make 670, so a twelfth is built and the height becomes 731.
    while (_builtRows < total && _builtHeight < reach) {
        QWidget *row = nullptr;
        if (notion) {
            const NotionItem item = _notionItems.at(_builtRows);
            auto *r = new TapBox(content);
            r->setObjectName(QStringLiteral("notionRow"));
            r->setFixedHeight(48);
            r->setInteractive(!item.url.isEmpty());
            if (!item.url.isEmpty()) {
                r->setCursor(Qt::PointingHandCursor);
                r->setOnTap([url = item.url] { openExternalUrl(url); });
            }
            // Worked out when the row is built, not when it is painted, so the text keeps its age
            // until the list is rendered again.
            const QString when = item.lastEditedTime ? relativeTime(*item.lastEditedTime, Clock::now(), _provider.s()) : QString();
            const QColor accent = _platform.color;
            // Everything is captured by value, since the locals end with this pass of the loop and
            // a refresh may replace _notionItems.
            r->setPainter([item, when, accent](QPainter &p, const TapBox &b) {
                const ThemeData th = theme();
                p.setRenderHint(QPainter::Antialiasing);
                if (b.isHovered())
                    p.fillRect(b.rect(), withAlpha(th.secondaryText, 0.06));
                // A very dark platform colour would disappear on the dark background, so the icon
                // takes the text colour there.
                const QColor ic = AppTheme::isDark && accent.lightness() < 60 ? th.mainText : accent;
                GlyphIcon::paint(p, QRectF(10, 14, 20, 20),
                                 item.object == QLatin1String("database") ? GlyphIcon::Kind::grid
                                                                          : GlyphIcon::Kind::pageNote,
                                 ic);
                const QFont tf = AppTheme::font(13, QFont::Bold);
                p.setFont(tf);
                p.setPen(th.mainText);
                // Without a time the title is centred in the 48 px row (14 + 20 + 14); with one it
                // moves up to make room for the second line. The width leaves 40 px for the icon
                // and 36 px on the right: in a 400 px row the title ends at 364 and the arrow
                // starts at 372.
                const QRect titleRect(40, when.isEmpty() ? 14 : 6, b.width() - 76, 20);
                p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetrics(tf).elidedText(item.title, Qt::ElideRight, titleRect.width()));
                if (!when.isEmpty()) {
                    p.setFont(AppTheme::font(11));
                    p.setPen(th.secondaryText);
                    p.drawText(QRect(40, 26, b.width() - 76, 16), Qt::AlignLeft | Qt::AlignVCenter, when);
                }
                GlyphIcon::paint(p, QRectF(b.width() - 28, 16, 16, 16), GlyphIcon::Kind::arrowRight, th.secondaryText);
            });
            row = r;
        } else {
            auto *r = new GmailRow(_provider, mails().at(_builtRows), _platform.color, showAccount, content);
            // Once a mail has been sent to the chat the sheet closes itself.
            r->onSentToChat = [this] { reject(); };
            row = r;
        }
        // Rows go in before the end row and the closing stretch.
        const int at = _listLayout->count() - 2;
        if (_builtRows > 0) {
            auto *divider = new QFrame(content);
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(t.divider.name()));
            _listLayout->insertWidget(at, divider);
            _builtHeight += 1;
        }
        // The index is computed afresh because a divider may just have gone in. For the second row
        // the divider is inserted at 1 and the row at 2.
        _listLayout->insertWidget(_listLayout->count() - 2, row);
        _rows.append(row);
        _builtHeight += rowHeight(row, width);
        ++_builtRows;
    }
    const bool endRowInView = _builtRows >= total && _builtHeight < reach;
    // The end row's spinner shows only for mail, once all loaded rows are built and there is
    // another page to fetch or one on its way.
    if (_endRow)
        _endRow->setVisible(!notion && _builtRows >= total && (nextToken() || _loadingMore));
    if (!notion && endRowInView)
        schedulePage();
}

// Rows with wrapped text are asked for their height at the given width, others for their size
// hint. The minimum of 1 makes each row count towards the reach.
int PlatformLatestSheet::rowHeight(QWidget *row, int width)
{
    const int h = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
    return std::max(h, 1);
}

// The end row came into view: the next page after this pass, once. A page
// that failed or came back empty waits for a further scroll or a refresh.
void PlatformLatestSheet::schedulePage()
{
    if (_pageQueued || _pagingHeld || _loadingMore || _loading || !nextToken())
        return;
    // Several passes can run before the timer fires, for example from a resize and a scroll; the
    // flag makes them share one request. loadMore() checks its own conditions again, as the state
    // may have changed by then.
    _pageQueued = true;
    QTimer::singleShot(0, this, [this] {
        _pageQueued = false;
        loadMore();
    });
}

// Only observes: each event still goes on to the base class, so scrolling and layout work as
// usual.
bool PlatformLatestSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (_list && watched == _list->viewport()) {
        if (event->type() == QEvent::Resize) {
            // A taller viewport uncovers more rows, and a new width makes the built ones be
            // measured again.
            buildRowsInView();
        } else if (event->type() == QEvent::Wheel) {
            // At the very end the bar cannot move further; a wheel turned
            // towards the end still counts as a further scroll.
            const auto *wheel = static_cast<QWheelEvent *>(event);
            QScrollBar *bar = _list->verticalScrollBar();
            // A negative delta means turning towards the end. When the list is too short to
            // scroll, the bar never reports a change, so the wheel is the way to lift the hold
            // there.
            if (wheel->angleDelta().y() < 0 && bar->value() >= bar->maximum() - kPagingReachPx) {
                _pagingHeld = false;
                loadMore();
            }
        }
    }
    return BarrierDialog::eventFilter(watched, event);
}

void PlatformLatestSheet::onScroll(int value)
{
    // Compared with the previous position, because only a move towards the end may lift the hold;
    // scrolling back up must not retry a failed page.
    const bool further = value > _lastScroll;
    _lastScroll = value;
    // Comes before the check below, since it can add rows and so change both _builtRows and the
    // bar's maximum.
    buildRowsInView();
    QScrollBar *bar = _list ? _list->verticalScrollBar() : nullptr;
    // Rows loaded but not built yet stand between the view and the end.
    const int total = _platform.id == QLatin1String("notion") ? int(_notionItems.size()) : int(mails().size());
    if (!bar || _builtRows < total || value < bar->maximum() - kPagingReachPx)
        return;
    if (further)
        _pagingHeld = false;
    if (!_pagingHeld)
        loadMore();
}

// Centres the card and sets it on the bottom edge: in a window 1000 px wide it is 820 px wide and
// starts at x = 90. With a list it takes the full permitted height, so it does not grow as rows
// are added; other bodies take the height they need, up to the same limit.
QRect PlatformLatestSheet::cardRect() const
{
    const int w = std::min(kSheetMaxWidth, width());
    const int wanted = card()->sizeHint().height();
    const int maxH = int(height() * kMaxHeightShare);
    const int h = _list ? maxH : std::min(wanted, maxH);
    return QRect((width() - w) / 2, height() - h, w, h);
}
