/*
 * Puts Notion into the settings as a row of texts and buttons that opens three dialogs. The row is
 * drawn from a state value: read() builds one from the provider, apply() compares it with the last
 * and updates texts, visibility and colours when it differs. The connect dialog awaits the
 * connector in a detached coroutine and checks a QPointer on its return, since the dialog may be
 * gone by then. Search and append close themselves, toggle the settings and hand their text to the
 * controller. Closed dialogs delete themselves, which empties the tile's pointer and lets another
 * open.
 */
#include "widgets/settings/notion_tile.h"

#include "services/notion/notion_service.h"

#include "providers/home/home_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/spinner.h"
#include "widgets/common/style_sheet.h"
#include "widgets/settings/notion_manual_token_form.h"
#include "widgets/settings/settings_dialog_style.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The letter is set at half the side: 14 for the dialog's 28 badge, 16 for the tile's 32. Colours
// are left to the caller, who applies badgeCss().
QLabel *notionBadge(int size, QWidget *parent)
{
    auto *badge = new QLabel(QStringLiteral("N"), parent);
    badge->setFixedSize(size, size);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(AppTheme::font(size / 2, QFont::Bold));
    return badge;
}

QString badgeCss(bool dark)
{
    return dark ? QStringLiteral("QLabel { color: #111827; background: #F3F4F6; border-radius: 7px; }")
                : QStringLiteral("QLabel { color: white; background: #111827; border-radius: 7px; }");
}

QLabel *dialogTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setFont(AppTheme::font(16, QFont::Bold));
    return title;
}

// Cancel at the left of the filled action, at the right end.
QHBoxLayout *actionRow(QPushButton *cancel, QPushButton *action)
{
    SettingsStyle::setKind(cancel, "text");
    SettingsStyle::setKind(action, "filled");
    // Created without a parent: the layout belongs to nobody until the caller adds it to a column
    // with addLayout().
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(action);
    return row;
}

// Has to run before dialogTitle(windowTitle(), ...), which reads the title set here.
// WA_DeleteOnClose matters beyond memory: the tile's QPointer turns null when the dialog is
// deleted, and until then the tile opens no other.
void setUpDialog(BarrierDialog *dialog, const char *objectName, const QString &title, bool dark)
{
    dialog->setObjectName(QLatin1String(objectName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->card()->setStyleSheet(SettingsStyle::cardCss(dark) + SettingsStyle::dialogCss(dark));
}

QVBoxLayout *dialogColumn(QWidget *card)
{
    auto *column = new QVBoxLayout(card);
    // Left and right add up to 44, the figure the connect and append dialogs add to their content
    // width in cardRect(). Change them together.
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(10);
    return column;
}

} // namespace

// ---- Connect -------------------------------------------------------------

NotionConnectDialog::NotionConnectDialog(ZarvoProvider &provider, Connector connector, QWidget *parent)
    : BarrierDialog(parent)
    , _provider(provider)
    , _connector(std::move(connector))
    , _korean(provider.locale() == AppLocale::ko)
    , _consent(new QPushButton(card()))
    , _spinner(new Spinner(14, Qt::white, _consent))
    , _consentIcon(new QLabel(_consent))
    , _consentLabel(new QLabel(_consent))
    , _statusLabel(new QLabel(card()))
    , _errorBox(new QFrame(card()))
    , _errorLabel(new QLabel(_errorBox))
    , _form(nullptr)
    , _close(new QPushButton(S::of(_korean).tx("NotionTile", "Close"), card()))
{
    // Members are initialised in the header's order, not the list's: _korean comes before _close,
    // whose text needs it, and _consent and _errorBox before the widgets created inside them.
    const bool dark = provider.isDarkMode();
    const ThemeData t = AppTheme::current(dark);
    // 380 of content between the margins.
    setUpDialog(this, "notionConnectDialog", S::of(_korean).tx("NotionTile", "Connect Notion"), dark);
    QVBoxLayout *column = dialogColumn(card());

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    QLabel *badge = notionBadge(28, card());
    badge->setStyleSheet(badgeCss(dark));
    titleRow->addWidget(badge);
    titleRow->addWidget(dialogTitle(windowTitle(), card()), 1);
    column->addLayout(titleRow);

    auto *body = new QLabel(S::of(_korean).tx("NotionTile", "Click once on Notion's official consent screen and Zarvo\n"
                                                            "will automatically capture and save the access token."),
                            card());
    body->setProperty("role", QStringLiteral("help"));
    body->setFont(AppTheme::font(12));
    column->addWidget(body);

    // The gradient button: its content is a row of its own so that the
    // busy form can carry a progress ring.
    _consent->setObjectName(QStringLiteral("notionConsentButton"));
    _consent->setCursor(Qt::PointingHandCursor);
    _consent->setAutoDefault(false);
    _consent->setMinimumHeight(42);
    _consent->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; border-radius: 10px;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2563EB, stop:1 #7C3AED); }"
        "QPushButton:disabled { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #6B8FE8, stop:1 #A78BEA); }"
        "QLabel { color: white; background: transparent; }"));
    auto *inner = new QHBoxLayout(_consent);
    inner->setContentsMargins(12, 0, 12, 0);
    inner->setSpacing(8);
    inner->addStretch(1);
    _consentIcon->setPixmap(GlyphIcon::pixmap(GlyphIcon::Kind::arrowRight, 16, Qt::white, devicePixelRatioF()));
    _consentLabel->setFont(AppTheme::font(13, QFont::DemiBold));
    // Mouse events pass through the spinner, icon and label, so a press anywhere on the row lands
    // on _consent itself.
    for (QWidget *w : {static_cast<QWidget *>(_spinner), static_cast<QWidget *>(_consentIcon),
                       static_cast<QWidget *>(_consentLabel)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(w);
    }
    inner->addStretch(1);
    column->addWidget(_consent);

    _statusLabel->setFont(AppTheme::font(11, QFont::DemiBold));
    _statusLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::accentBlue.name()));
    _statusLabel->setWordWrap(true);
    column->addWidget(_statusLabel);

    _errorBox->setObjectName(QStringLiteral("notionErrorBox"));
    _errorBox->setStyleSheet(QStringLiteral("#notionErrorBox { background: rgba(239,68,68,20);"
                                            " border: 1px solid rgba(239,68,68,80); border-radius: 8px; }"
                                            "QLabel { color: %1; }")
                                 .arg(t.error.name()));
    auto *errorRow = new QHBoxLayout(_errorBox);
    errorRow->setContentsMargins(10, 8, 10, 8);
    _errorLabel->setWordWrap(true);
    _errorLabel->setFont(AppTheme::font(12));
    errorRow->addWidget(_errorLabel);
    column->addWidget(_errorBox);

    auto *ruleRow = new QHBoxLayout;
    ruleRow->setSpacing(8);
    auto rule = [&] {
        auto *line = new QFrame(card());
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(t.cardBorder.name()));
        return line;
    };
    auto *caption = new QLabel(S::of(_korean).tx("NotionTile", "Or paste an Integration Token"), card());
    caption->setProperty("role", QStringLiteral("help"));
    caption->setFont(AppTheme::font(11));
    ruleRow->addWidget(rule(), 1);
    ruleRow->addWidget(caption);
    ruleRow->addWidget(rule(), 1);
    column->addSpacing(4);
    column->addLayout(ruleRow);

    // Verification of a pasted secret can end after the dialog was dismissed. The QPointer turns
    // null on deletion, and isVisible() covers the time between closing and deletion, so a late
    // success does not accept a dismissed dialog.
    QPointer<NotionConnectDialog> self(this);
    _form = new NotionManualTokenForm(provider, [self] {
        if (self && self->isVisible())
            self->accept();
    }, card());
    // The form opens downwards: the card grows with it on the barrier.
    column->addWidget(_form);

    SettingsStyle::setKind(_close, "text");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_close);
    column->addLayout(buttons);

    connect(_consent, &QPushButton::clicked, this, &NotionConnectDialog::startConsent);
    connect(_close, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
}

// Turns _busy, _status and _error into widgets, so callers change those first and then call this.
// The two optionals decide visibility as well as text: nullopt hides the label or box, and the
// column closes up around it.
void NotionConnectDialog::refresh()
{
    _consent->setEnabled(!_busy);
    _spinner->setVisible(_busy);
    _consentIcon->setVisible(!_busy);
    _consentLabel->setText(_busy ? S::of(_korean).tx("NotionTile", "Waiting for browser…")
                                 : S::of(_korean).tx("NotionTile", "Open Notion consent screen"));
    _statusLabel->setText(_status.value_or(QString()));
    _statusLabel->setVisible(_status.has_value());
    _errorLabel->setText(_error.value_or(QString()));
    _errorBox->setVisible(_error.has_value());
    _close->setEnabled(!_busy);
}

void NotionConnectDialog::startConsent()
{
    if (_busy)
        return;
    // The busy state is set before connector() is called. QCoro tasks start running at once, so an
    // attempt that ended without suspending would otherwise have its result overwritten by the
    // "opening" status.
    _busy = true;
    _error.reset();
    _status = S::of(_korean).tx("NotionTile", "Opening Notion consent screen in your browser…");
    refresh();
    // The attempt outlives the dialog: a token that arrives after the
    // dialog closed is still stored and verified by the Notion operation.
    [](QPointer<NotionConnectDialog> self, Connector connector, bool korean) -> QCoro::Task<> {
        // The lambda has no captures: a coroutine's parameters are copied into its frame, while
        // captures would live in a temporary closure that is gone after the first suspension.
        // Dropping the returned task does not stop the coroutine.
        QCoro::Task<NotionOAuthOutcome> attempt = connector();
        const NotionOAuthOutcome outcome = co_await std::move(attempt);
        // Execution may resume long after the dialog closed. A deleted dialog is caught by the
        // QPointer, one closed but not yet deleted by isVisible(); no member may be touched before
        // this test.
        if (!self || !self->isVisible())
            co_return;
        self->_busy = false;
        if (outcome.ok) {
            // A missing and an empty workspace name are treated alike: "Team" gives "Connected:
            // Team", nullopt gives "Connected: Notion".
            const QString name = outcome.workspace && !outcome.workspace->isEmpty() ? *outcome.workspace
                                                                                    : QStringLiteral("Notion");
            self->_status = S::of(korean).tx("NotionTile", "Connected: ") + name;
            self->refresh();
            // The success line stays up for 600 ms. The dialog can be closed in that time, so the
            // timer tests again before accept(); as context object, a deleted dialog also cancels
            // the call.
            QTimer::singleShot(kConnectedCloseMs, self.data(), [self] {
                if (self && self->isVisible())
                    self->accept();
            });
            co_return;
        }
        self->_status.reset();
        self->_error = outcome.error && !outcome.error->isEmpty() ? *outcome.error
                                                                  : S::of(korean).tx("NotionTile", "Connection failed.");
        self->refresh();
    }(QPointer<NotionConnectDialog>(this), _connector, _korean);
}

// ---- Search --------------------------------------------------------------

NotionSearchDialog::NotionSearchDialog(ZarvoProvider &provider, QWidget *parent)
    : BarrierDialog(parent)
    , _provider(provider)
    , _query(new QLineEdit(card()))
{
    const bool ko = provider.locale() == AppLocale::ko;
    _cancel = new QPushButton(S::of(ko).tx("NotionTile", "Cancel"), card());
    _search = new QPushButton(S::of(ko).tx("NotionTile", "Search"), card());
    setUpDialog(this, "notionSearchDialog", S::of(ko).tx("NotionTile", "Search Notion"), provider.isDarkMode());
    QVBoxLayout *column = dialogColumn(card());
    column->addWidget(dialogTitle(windowTitle(), card()));
    _query->setPlaceholderText(S::of(ko).tx("NotionTile", "Query (e.g. weekly review)"));
    column->addWidget(_query);
    column->addSpacing(4);
    column->addLayout(actionRow(_cancel, _search));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_search, &QPushButton::clicked, this, &NotionSearchDialog::submit);
}

// A blank query leaves the dialog open and sends nothing; " weekly review " goes out as "weekly
// review".
void NotionSearchDialog::submit()
{
    const QString query = _query->text().trimmed();
    if (query.isEmpty())
        return;
    // The reference is copied out first because accept() closes a dialog that has
    // WA_DeleteOnClose; from there on the function relies on locals alone.
    ZarvoProvider &p = _provider;
    accept();
    p.home().toggleSettings();
    p.notion().searchNotionToChat(query);
}

// ---- Append --------------------------------------------------------------

NotionAppendDialog::NotionAppendDialog(ZarvoProvider &provider, QWidget *parent)
    : BarrierDialog(parent)
    , _provider(provider)
    , _page(new QLineEdit(card()))
    , _content(new QPlainTextEdit(card()))
{
    const bool ko = provider.locale() == AppLocale::ko;
    _cancel = new QPushButton(S::of(ko).tx("NotionTile", "Cancel"), card());
    _append = new QPushButton(S::of(ko).tx("NotionTile", "Append"), card());
    // 420 of content between the margins.
    setUpDialog(this, "notionAppendDialog", S::of(ko).tx("NotionTile", "Append to Notion"), provider.isDarkMode());
    QVBoxLayout *column = dialogColumn(card());
    column->addWidget(dialogTitle(windowTitle(), card()));
    _page->setPlaceholderText(S::of(ko).tx("NotionTile", "Page query (e.g. meeting notes)"));
    column->addWidget(_page);
    _content->setPlaceholderText(S::of(ko).tx("NotionTile", "Content to append"));
    _content->setTabChangesFocus(true);
    // Five to ten visible lines.
    const int line = QFontMetrics(_content->font()).lineSpacing();
    // Everything around the text lines. With a line spacing of 16, a frame width of 1 and a
    // document margin of 4 this is 2 * 9 + 8 = 26, so the field ranges from 5 * 16 + 26 = 106 to
    // 10 * 16 + 26 = 186 in height.
    const int frame = 2 * (_content->frameWidth() + 8) + int(_content->document()->documentMargin() * 2);
    _content->setMinimumHeight(5 * line + frame);
    _content->setMaximumHeight(10 * line + frame);
    column->addWidget(_content);
    auto *note = new QLabel(S::of(ko).tx("NotionTile", "Zarvo appends paragraph blocks to the first matching page."),
                            card());
    note->setProperty("role", QStringLiteral("help"));
    note->setFont(AppTheme::font(11));
    note->setWordWrap(true);
    column->addWidget(note);
    column->addSpacing(4);
    column->addLayout(actionRow(_cancel, _append));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_append, &QPushButton::clicked, this, &NotionAppendDialog::submit);
}

// Both fields are required; with either one blank the dialog stays open and keeps what was typed.
void NotionAppendDialog::submit()
{
    // Trimmed at both ends only: the lines inside the content stay.
    const QString page = _page->text().trimmed();
    const QString content = _content->toPlainText().trimmed();
    if (page.isEmpty() || content.isEmpty())
        return;
    ZarvoProvider &p = _provider;
    accept();
    p.home().toggleSettings();
    // Content goes first, the page query second. Both are QStrings, so swapping them would compile
    // without complaint.
    p.notion().appendTextToNotionPageToChat(content, page);
}

// ---- Tile ----------------------------------------------------------------

QRect NotionConnectDialog::cardRect() const
{
    // 380 of content between the margins.
    return SettingsStyle::centredCard(size(), card(), 380 + 44);
}

void NotionConnectDialog::showEvent(QShowEvent *event)
{
    BarrierDialog::showEvent(event);
    _consent->setFocus();
}

QRect NotionSearchDialog::cardRect() const
{
    // The 380 is the whole card here, margins included, which leaves 380 - 44 = 336 for the field.
    return SettingsStyle::centredCard(size(), card(), 380);
}

void NotionSearchDialog::showEvent(QShowEvent *event)
{
    BarrierDialog::showEvent(event);
    _query->setFocus();
}

QRect NotionAppendDialog::cardRect() const
{
    return SettingsStyle::centredCard(size(), card(), 420 + 44);
}

void NotionAppendDialog::showEvent(QShowEvent *event)
{
    BarrierDialog::showEvent(event);
    _page->setFocus();
}

// State-dependent texts, colours and visibility are left to apply() at the end. The default
// connector captures a pointer to the provider, so the provider must outlive the tile and the
// dialogs that copy the connector.
NotionTile::NotionTile(ZarvoProvider &provider, QWidget *parent)
    : QFrame(parent)
    , _provider(provider)
    , _connector([p = &provider] { return p->notion().connectNotionViaOAuth(); })
    , _badge(notionBadge(32, this))
    , _subtitle(new QLabel(this))
    , _buttons(new QWidget(this))
{
    setObjectName(QStringLiteral("notionTile"));
    setAttribute(Qt::WA_StyledBackground);
    auto *name = new QLabel(QStringLiteral("Notion"), this);
    name->setProperty("role", QStringLiteral("label"));
    name->setFont(AppTheme::font(13, QFont::DemiBold));
    _subtitle->setProperty("role", QStringLiteral("value"));
    _subtitle->setFont(AppTheme::font(11));
    _subtitle->setWordWrap(true);
    // Ignored lets the row's width decide instead of the text's length: a long line wraps rather
    // than pushing the buttons aside.
    _subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _subtitle->setMinimumWidth(60);

    ZarvoProvider *p = &provider;
    // The 6 here is the gap that apply() adds between two buttons when it works out the minimum
    // width.
    auto *flow = new FlowLayout(_buttons, Qt::AlignRight, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    _recent = _notionBtn(QStringLiteral("notionRecent"), true, [p] {
        p->home().toggleSettings();
        p->notion().checkNotionRecentChangesToChat(false);
    });
    _search = _notionBtn(QStringLiteral("notionSearch"), true, [this] { _showNotionSearch(); });
    _append = _notionBtn(QStringLiteral("notionAppend"), false, [this] { _showNotionAppend(); });
    _disconnect = _notionBtn(QStringLiteral("notionDisconnect"), false, [p] { p->notion().setNotionToken(std::nullopt); });
    _connect = _notionBtn(QStringLiteral("notionConnect"), true, [this] { _showNotionConnect(); });
    for (QPushButton *b : {_recent, _search, _append, _disconnect, _connect})
        flow->addWidget(b);
    // The texts and the buttons share the row's width; the buttons wrap.
    _buttons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name);
    texts->addWidget(_subtitle);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(_badge, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(_buttons, 1);

    _state.ready = true; // differs from the first state applied, so that one lays everything out
    apply(NotionTileState{});
}

// "emphasized" is set before setKind(), which repolishes the button, so that the style sheet sees
// both properties. The text is missing until apply() sets it. With the tile as context object, the
// connection ends when the tile is destroyed.
QPushButton *NotionTile::_notionBtn(const QString &objectName, bool emphasized, std::function<void()> onTap)
{
    auto *button = new QPushButton(_buttons);
    button->setObjectName(objectName);
    button->setProperty("emphasized", emphasized);
    SettingsStyle::setKind(button, "chip");
    connect(button, &QPushButton::clicked, this, std::move(onTap));
    return button;
}

// Collects a snapshot for apply() without touching a tile. The masked token is asked for only when
// the controller is ready; otherwise it is nullopt.
NotionTileState NotionTile::read(ZarvoProvider &p)
{
    NotionController &n = p.notion();
    const bool ready = n.isNotionReady();
    // The values follow the field order of NotionTileState. korean and dark are neighbours of the
    // same type, so the compiler would not notice a swap.
    return {ready, ready ? n.notionTokenMasked() : std::nullopt, p.locale() == AppLocale::ko, p.isDarkMode(),
            n.notion().linkState()};
}

void NotionTile::apply(const NotionTileState &s)
{
    // The comparison covers all fields of the state, so anything new the tile shows has to become
    // a field too, or a change in it alone ends here unseen.
    if (_state == s)
        return;
    _state = s;
    const ThemeData t = AppTheme::current(s.dark);
    // The token's state as Notion last answered, not just "a token is stored".
    const bool refused = s.ready && s.link == LinkState::refused;
    // A stored token whose link still reads notConnected is shown as connecting. The mapping
    // affects the label alone; refused is taken from the real link above.
    const LinkState shown = s.link == LinkState::notConnected ? LinkState::connecting : s.link;
    _subtitle->setText(s.ready ? linkStateLabel(shown, s.korean) + QStringLiteral(" · ") + s.masked.value_or(QString())
                                     + (refused ? QStringLiteral("\n") + linkStateHint(LinkState::refused, s.korean) : QString())
                               : S::of(s.korean).tx("NotionTile", "Search pages & databases via Integration Token"));
    _recent->setText(S::of(s.korean).tx("NotionTile", "Recent"));
    _search->setText(S::of(s.korean).tx("NotionTile", "Search"));
    _append->setText(S::of(s.korean).tx("NotionTile", "Append"));
    _disconnect->setText(S::of(s.korean).tx("NotionTile", "Disconnect"));
    _connect->setText(refused ? S::of(s.korean).tx("NotionTile", "Reconnect") : S::of(s.korean).tx("NotionTile", "Connect"));
    // A refused token offers only what still works: reconnect or disconnect.
    for (QPushButton *b : {_recent, _search, _append})
        b->setVisible(s.ready && !refused);
    // The two conditions overlap after a refusal: a working token shows Disconnect, no token shows
    // Connect, a refused one shows both.
    _disconnect->setVisible(s.ready);
    _connect->setVisible(!s.ready || refused);
    _badge->setStyleSheet(badgeCss(s.dark));
    const QColor accent = AppTheme::accentBlue;
    setStyleSheetIfChanged(
        this, (s.ready ? QStringLiteral("#notionTile { background: %1; border: 1px solid %2; border-radius: 10px; }")
                             .arg(SettingsStyle::rgba(accent, 0.06), SettingsStyle::rgba(accent, 0.35))
                       // Transparent: the panel's own surface shows through.
                       : QStringLiteral("#notionTile { background: %1; border: 1px solid %2; border-radius: 10px; }")
                             .arg(t.surface.name(), t.cardBorder.name()))
                  + SettingsStyle::tileTextCss(s.dark) + SettingsStyle::buttonCss(s.dark, accent));
    // Room for the buttons two by two at least; the subtitle wraps in what is
    // left. The lone "Connect" takes only its own width.
    static_cast<QBoxLayout *>(layout())->setStretchFactor(_buttons, s.ready ? 1 : 0);
    // Measured after texts and style sheet are set, as both change the size hints; hidden buttons
    // still report theirs. With widths of 60, 64, 62 and 84 the pairs need 60 + 6 + 64 = 130 and
    // 62 + 6 + 84 = 152, so the minimum is 152.
    auto w = [](QPushButton *b) { return b->sizeHint().width(); };
    _buttons->setMinimumWidth(s.ready ? std::max(w(_recent) + 6 + w(_search), w(_append) + 6 + w(_disconnect))
                                      : w(_connect));
}

QString NotionTile::subtitle() const
{
    return _subtitle->text();
}

QStringList NotionTile::buttonTexts() const
{
    QStringList out;
    // isHidden() reads the button's own flag, while isVisible() would also depend on its parents;
    // the list is therefore right even before the tile is on screen.
    for (QPushButton *b : {_recent, _search, _append, _disconnect, _connect})
        if (!b->isHidden())
            out << b->text();
    return out;
}

// open() returns at once, so the tile has to remember the dialog. The QPointer owns nothing and
// turns null when the dialog deletes itself after closing.
void NotionTile::openDialog(QDialog *dialog)
{
    _dialog = dialog;
    dialog->open();
}

// Like the other two openers, does nothing while a dialog exists, so the tile's dialogs don't
// stack. The dialog gets a copy of _connector: setConnector() affects dialogs opened afterwards,
// not one already open.
void NotionTile::_showNotionConnect()
{
    if (!_dialog)
        openDialog(new NotionConnectDialog(_provider, _connector, window()));
}

void NotionTile::_showNotionSearch()
{
    if (!_dialog)
        openDialog(new NotionSearchDialog(_provider, window()));
}

void NotionTile::_showNotionAppend()
{
    if (!_dialog)
        openDialog(new NotionAppendDialog(_provider, window()));
}
