/*
 * Shows the state of the Slack connection as a settings tile and collects the tokens for it in a
 * dialog. SlackTile::read() takes a snapshot of the provider and apply() derives texts, colours
 * and button from it, doing nothing when the snapshot equals the last one. A click on the button
 * acts on that stored snapshot: it disconnects or opens SlackConnectDialog. The dialog hands the
 * trimmed tokens to the Slack controller and closes at once, so the outcome of connecting is shown
 * by a later snapshot, not by the dialog.
 */
#include "widgets/settings/slack_tile.h"

#include "providers/slack/slack_controller.h"
#include "services/slack/slack_service.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/style_sheet.h"
#include "widgets/settings/settings_dialog_style.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kSlackPink(0xE0, 0x1E, 0x5A);
const QColor kAubergine(0x4A, 0x15, 0x4B);
const QColor kLiveGreen(0x2E, 0xB6, 0x7D);

// Slack's published prefixes of app-level and bot tokens.
constexpr const char *kAppPrefix = "xapp-";
constexpr const char *kBotPrefix = "xoxb-";

} // namespace

// The fields are created on card(), which the base class must provide, so BarrierDialog comes
// first in the list. Language and theme are taken once here; an open dialog does not follow a
// later change of either.
SlackConnectDialog::SlackConnectDialog(ZarvoProvider &provider, bool korean, bool dark, QWidget *parent)
    : BarrierDialog(parent)
    , _provider(provider)
    , _help(new QLabel(card()))
    , _app(new QLineEdit(card()))
    , _bot(new QLineEdit(card()))
    , _cancel(new QPushButton(S::of(korean).tx("SlackTile", "Cancel"), card()))
    , _connect(new QPushButton(S::of(korean).tx("SlackTile", "Connect"), card()))
{
    setObjectName(QStringLiteral("slackConnectDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(S::of(korean).tx("SlackTile", "Connect Slack (Socket Mode)"));
    card()->setStyleSheet(SettingsStyle::cardCss(dark) + SettingsStyle::dialogCss(dark));

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(10);
    auto *title = new QLabel(windowTitle(), card());
    title->setFont(AppTheme::font(16, QFont::Bold));
    column->addWidget(title);

    const QString app = QString::fromLatin1(kAppPrefix);
    const QString bot = QString::fromLatin1(kBotPrefix);
    // The prefixes in the help text and in the field hints come from the same two constants, so
    // they cannot drift apart. The two-argument arg() fills both places in one pass.
    _help->setText(S::of(korean)
                       .tx("SlackTile", "Enable Socket Mode in your Slack app and paste the App-Level Token (%1…, "
                                        "connections:write). Bot token (%2…) is optional.")
                       .arg(app, bot));
    _help->setProperty("role", QStringLiteral("help"));
    _help->setWordWrap(true);
    _help->setFont(AppTheme::font(11));
    column->addWidget(_help);

    // Adds a label and its field to the column, so the order of the calls is the order on screen.
    // The lambda captures by reference and is used only within this constructor. The hint for the
    // first field comes out as "xapp-1-...".
    auto field = [&](QLineEdit *edit, const QString &label, const QString &hint, const char *name) {
        auto *l = new QLabel(label, card());
        l->setFont(AppTheme::font(12, QFont::DemiBold));
        column->addWidget(l);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(hint);
        column->addWidget(edit);
    };
    field(_app, QStringLiteral("App-Level Token"), app + QStringLiteral("1-..."), "slackAppToken");
    field(_bot, S::of(korean).tx("SlackTile", "Bot Token (optional)"), bot + QStringLiteral("..."), "slackBotToken");

    SettingsStyle::setKind(_cancel, "text");
    SettingsStyle::setKind(_connect, "filled");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_cancel);
    buttons->addWidget(_connect);
    column->addSpacing(4);
    column->addLayout(buttons);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_connect, &QPushButton::clicked, this, &SlackConnectDialog::submit);
}

QRect SlackConnectDialog::cardRect() const
{
    return SettingsStyle::centredCard(size(), card(), kCardWidth);
}

void SlackConnectDialog::showEvent(QShowEvent *event)
{
    BarrierDialog::showEvent(event);
    // The app-level token is the one that submit() requires, so typing starts there.
    _app->setFocus();
}

SlackConnectDialog::~SlackConnectDialog()
{
    // Pasted secrets do not outlive the dialog in the fields' memory.
    _app->clear();
    _bot->clear();
}

QString SlackConnectDialog::helpText() const
{
    return _help->text();
}

// Trimming drops the spaces and line breaks that often come along with a pasted token. If nothing
// is left of the app-level token, the dialog stays open and nothing is stored; an empty bot token
// is passed on as it is, being optional.
void SlackConnectDialog::submit()
{
    const QString app = _app->text().trimmed();
    if (app.isEmpty())
        return;
    // Not awaited: the tile follows the connection through notifications.
    _provider.slack().setSlackTokens(app, _bot->text().trimmed());
    accept();
}

SlackTile::SlackTile(ZarvoProvider &provider, QWidget *parent)
    : QFrame(parent)
    , _provider(provider)
    , _badge(new QLabel(QStringLiteral("S"), this))
    , _name(new QLabel(QStringLiteral("Slack"), this))
    , _dot(new QWidget(this))
    , _status(new QLabel(this))
    , _button(new QPushButton(this))
{
    setObjectName(QStringLiteral("slackTile"));
    setAttribute(Qt::WA_StyledBackground);
    _badge->setFixedSize(32, 32);
    _badge->setAlignment(Qt::AlignCenter);
    _badge->setFont(AppTheme::font(15, QFont::Bold));
    _badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; }")
                              .arg(kSlackPink.name(), SettingsStyle::rgba(kAubergine, 0.12)));
    _name->setProperty("role", QStringLiteral("label"));
    _name->setFont(AppTheme::font(13, QFont::DemiBold));
    _dot->setObjectName(QStringLiteral("slackLiveDot"));
    _dot->setFixedSize(7, 7);
    _dot->setAttribute(Qt::WA_StyledBackground);
    _dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(kLiveGreen.name()));
    _status->setFont(AppTheme::font(11));
    _status->setWordWrap(true);
    _button->setObjectName(QStringLiteral("slackButton"));

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addWidget(_name);
    // The dot stands right after the name because the stretch behind it takes the rest of the row.
    nameRow->addWidget(_dot, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addLayout(nameRow);
    texts->addWidget(_status);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(_badge);
    row->addLayout(texts, 1);
    row->addWidget(_button);

    connect(_button, &QPushButton::clicked, this, [this] {
        // The button acts on the state the tile shows. A refused token is
        // replaced through the dialog; the new one is judged afresh.
        if (_state.ready && _state.link == LinkState::refused)
            _showSlackConnect();
        else if (_state.ready)
            _provider.slack().disconnectSlack();
        else
            _showSlackConnect();
    });
    _state.ready = true; // differs from the first state applied, so that one lays everything out
    apply(SlackTileState{});
}

SlackTileState SlackTile::read(ZarvoProvider &p)
{
    // The values are matched to the fields by position, so their order must follow the declaration
    // of SlackTileState. Whatever apply() draws has to be part of this snapshot: a change in
    // anything else would compare as equal and never reach the screen.
    return {p.slack().isSlackReady(), p.slack().isSlackConnected(), p.locale() == AppLocale::ko, p.isDarkMode(),
            p.slack().slack().linkState()};
}

void SlackTile::apply(const SlackTileState &s)
{
    if (_state == s)
        return;
    _state = s;
    // Both flags are needed: connected without ready counts as not set up, so the dot stays hidden
    // and the button offers Connect.
    const bool live = s.ready && s.connected;
    const ThemeData t = AppTheme::current(s.dark);
    _dot->setVisible(live);
    // Both cases exclude live, so for the text and colours a working connection outweighs the link
    // state, and at most one of live, refused and offline is true.
    const bool refused = s.ready && !live && s.link == LinkState::refused;
    const bool offline = s.ready && !live && s.link == LinkState::offline;
    // The first match wins. With ready true, connected false and the link refused, the text is the
    // label for refused followed by the request for a new token. Ready with none of the three
    // cases falls through to the last text, saved and connecting.
    _status->setText(!s.ready ? S::of(s.korean).tx("SlackTile", "Real-time mentions/messages → auto tasks")
                     : live    ? S::of(s.korean).tx("SlackTile", "Live · Socket Mode")
                     : refused ? linkStateLabel(LinkState::refused, s.korean) + QStringLiteral(" · ")
                                     + S::of(s.korean).tx("SlackTile", "paste a new token")
                     : offline ? linkStateLabel(LinkState::offline, s.korean) + QStringLiteral(" · ")
                                     + S::of(s.korean).tx("SlackTile", "retrying…")
                               : S::of(s.korean).tx("SlackTile", "Saved · connecting…"));
    // Green covers two cases, live and still connecting; only the dot and the text tell them
    // apart.
    const QColor statusColor = refused   ? QColor(0xDC, 0x26, 0x26)
                               : offline ? QColor(0xB4, 0x53, 0x09)
                               : s.ready ? kLiveGreen
                                         : t.secondaryText;
    _status->setStyleSheet(QStringLiteral("color: %1;").arg(statusColor.name()));
    _button->setText(refused   ? S::of(s.korean).tx("SlackTile", "Reconnect")
                     : s.ready ? S::of(s.korean).tx("SlackTile", "Disconnect")
                               : S::of(s.korean).tx("SlackTile", "Connect"));
    // The filled look marks the button that leads to the token dialog, Connect or Reconnect, while
    // Disconnect stays plain text.
    SettingsStyle::setKind(_button, s.ready && !refused ? "text" : "filled");
    // In the dark theme the aubergine is lifted so that the tint still shows.
    const QColor tint = s.dark ? kAubergine.lighter(260) : kAubergine;
    // A new sheet replaces the whole old one, so the frame, text and button rules are joined and
    // set together. The frame is selected by name to keep its border off the children. In the dark
    // theme lighter(260) multiplies the brightness by 2.6, which takes the strongest channel of
    // the aubergine from 75 to 195.
    setStyleSheetIfChanged(
        this, (s.ready ? QStringLiteral("#slackTile { background: %1; border: 1px solid %2; border-radius: 10px; }")
                             .arg(SettingsStyle::rgba(tint, 0.08), SettingsStyle::rgba(tint, 0.45))
                       : QStringLiteral("#slackTile { background: %1; border: 1px solid %2; border-radius: 10px; }")
                             .arg(t.card.name(), t.cardBorder.name()))
                  + SettingsStyle::tileTextCss(s.dark) + SettingsStyle::buttonCss(s.dark, AppTheme::accentBlue));
}

QString SlackTile::status() const
{
    return _status->text();
}

bool SlackTile::dotShown() const
{
    // Tells whether apply() hid the dot, whether or not the window is on screen.
    return !_dot->isHidden();
}

void SlackTile::_showSlackConnect()
{
    // Keeps a second click from opening another dialog while one is still there.
    if (_dialog)
        return;
    // The parent is the whole window rather than the tile, and language and theme are read at the
    // moment of opening.
    _dialog = new SlackConnectDialog(_provider, _provider.locale() == AppLocale::ko, _provider.isDarkMode(), window());
    _dialog->open();
}
