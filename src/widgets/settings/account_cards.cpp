/*
 * Builds two settings cards whose widgets are created once in the constructors and refilled by
 * apply() from an AccountCardState. The constructors leave most labels empty, so apply() has to
 * run before a card has anything useful to show. No copy of the state is kept: texts, style
 * properties and visibility are worked out again on each call, and moving between signed in and
 * signed out hides or shows widgets instead of rebuilding them. Clicks leave through the callbacks
 * given at construction, and the change they cause shows up here only with the next apply().
 */
#include "widgets/settings/account_cards.h"

#include "l10n/strings.h"
#include "theme/app_theme.h"
#include "widgets/common/spinner.h"
#include "widgets/settings/settings_tiles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
} // namespace

// Both callbacks are moved into the click handlers and called there without a check, so each must
// hold something callable.
AccountCard::AccountCard(std::function<void()> openSignInGuide, std::function<void()> signOut, QWidget *parent)
    : QFrame(parent)
    , _avatar(new QLabel(this))
    , _name(new QLabel(this))
    , _sub(new QLabel(this))
    , _pill(new QPushButton(this))
    , _spinner(new Spinner(14, Qt::white, this))
    , _signOut(new QPushButton(this))
{
    setObjectName(QStringLiteral("accountCard"));
    setAttribute(Qt::WA_StyledBackground);
    _avatar->setObjectName(QStringLiteral("accountAvatar"));
    _avatar->setFixedSize(40, 40);
    _avatar->setAlignment(Qt::AlignCenter);
    _avatar->setFont(AppTheme::font(17, QFont::Bold));
    _name->setProperty("role", QStringLiteral("label"));
    _name->setFont(AppTheme::font(14, QFont::DemiBold));
    _sub->setProperty("role", QStringLiteral("value"));
    _sub->setFont(AppTheme::font(11));
    _pill->setObjectName(QStringLiteral("signInPill"));
    _pill->setCursor(Qt::PointingHandCursor);
    _pill->setFixedHeight(30);
    // While a sign-in runs the pill has no text, so this minimum keeps it from shrinking around
    // the spinner.
    _pill->setMinimumWidth(72);
    auto *pillLayout = new QHBoxLayout(_pill);
    pillLayout->setContentsMargins(0, 0, 0, 0);
    // Adding the spinner to the pill's layout makes it a child of the pill, so it disappears with
    // the pill whatever its own flag says.
    pillLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    // The explicit hide keeps Qt from showing the spinner together with the pill before the first
    // apply().
    _spinner->hide();
    _signOut->setObjectName(QStringLiteral("signOutButton"));
    _signOut->setCursor(Qt::PointingHandCursor);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(_name);
    texts->addWidget(_sub);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(_avatar);
    // The stretch gives the spare width to the texts, which keeps the buttons at the right end.
    // Only one of the two buttons is shown after apply(), and a hidden one takes no room in the
    // row.
    row->addLayout(texts, 1);
    row->addWidget(_pill);
    row->addWidget(_signOut);
    // A tap while a sign-in runs opens the guide again; the card itself
    // never starts one.
    QObject::connect(_pill, &QPushButton::clicked, this, [open = std::move(openSignInGuide)] { open(); });
    QObject::connect(_signOut, &QPushButton::clicked, this, [out = std::move(signOut)] { out(); });
}

// Both branches set the same four things (avatar, name, second line, tint), so nothing of a former
// account stays after a sign-out. A field added to one branch needs its counterpart in the other.
void AccountCard::apply(const AccountCardState &s)
{
    const S tr = S::of(s.korean);
    setStyleProperty(this, "tile", s.signedIn ? QStringLiteral("accountOn") : QStringLiteral("account"));
    if (s.signedIn) {
        // A missing name and an empty one are treated alike, and the optional is dereferenced only
        // once it is known to hold text. "mina" gives the name "mina" and the initial "m", with
        // its case kept; no name gives the translated "User" and a fixed "U".
        const QString name = s.userName.value_or(QString()).isEmpty() ? tr.tx("AccountCards", "User") : *s.userName;
        const QString initial = s.userName.value_or(QString()).isEmpty() ? QStringLiteral("U") : s.userName->left(1);
        setTextIfChanged(_avatar, initial);
        setTextIfChanged(_name, name);
        setTextIfChanged(_sub, s.userEmail.value_or(QString()));
        setStyleProperty(_avatar, "tint", QStringLiteral("green"));
    } else {
        setTextIfChanged(_avatar, QStringLiteral("Z"));
        setTextIfChanged(_name, tr.tx("AccountCards", "Zarvo User"));
        setTextIfChanged(_sub, tr.tx("AccountCards", "Sign in with Google"));
        setStyleProperty(_avatar, "tint", QStringLiteral("blue"));
    }
    _pill->setVisible(!s.signedIn);
    _signOut->setVisible(s.signedIn);
    // The text is compared first, so a repeated apply() with the same language does not set it
    // again.
    if (const QString signOut = tr.tx("AccountCards", "Sign out"); _signOut->text() != signOut)
        _signOut->setText(signOut);
    // The empty text leaves the middle of the pill to the spinner.
    const QString pillText = s.signingIn ? QString() : tr.tx("AccountCards", "Sign in");
    if (_pill->text() != pillText)
        _pill->setText(pillText);
    // signingIn counts only while signed out. With both flags true the pill is hidden anyway, but
    // spinnerShown() reads the spinner's own flag and would otherwise report true.
    _spinner->setVisible(!s.signedIn && s.signingIn);
}

QString AccountCard::avatarText() const { return _avatar->text(); }
QString AccountCard::nameText() const { return _name->text(); }
QString AccountCard::subText() const { return _sub->text(); }
// isHidden() tells what apply() decided even when the card is not on screen, where isVisible()
// would be false.
bool AccountCard::spinnerShown() const { return !_spinner->isHidden(); }

// Members are initialised in their declared order, so _set exists by the time _setLabel is created
// as its child. Moving _setLabel ahead of _set in the class would pass an uninitialised parent.
TaskSharingCard::TaskSharingCard(std::function<void()> openDialog, QWidget *parent)
    : QFrame(parent)
    , _title(new QLabel(this))
    , _nickname(new QLabel(this))
    , _set(new SettingsTile(this))
    , _setLabel(new QLabel(_set))
    , _info(new QLabel(this))
    , _amber(new QLabel(this))
{
    setObjectName(QStringLiteral("taskSharingCard"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("tile", QStringLiteral("pref"));
    // The badge never changes, so no member keeps it; the card owns it as its parent.
    auto *at = new QLabel(QStringLiteral("@"), this);
    at->setObjectName(QStringLiteral("atBadge"));
    at->setFixedSize(32, 32);
    at->setAlignment(Qt::AlignCenter);
    at->setFont(AppTheme::font(15, QFont::Bold));
    _title->setProperty("role", QStringLiteral("label"));
    _title->setFont(AppTheme::font(13, QFont::DemiBold));
    _nickname->setObjectName(QStringLiteral("sharingNickname"));
    _nickname->setFont(AppTheme::font(12, QFont::DemiBold));
    _set->setObjectName(QStringLiteral("sharingSet"));
    auto *setLayout = new QHBoxLayout(_set);
    setLayout->setContentsMargins(12, 5, 12, 5);
    setLayout->addWidget(_setLabel);
    _setLabel->setFont(AppTheme::font(12, QFont::DemiBold));
    // The callback is set once here; apply() decides through setTappable() whether the tile takes
    // taps.
    _set->setOnTap(std::move(openDialog));
    _info->setObjectName(QStringLiteral("sharingInfo"));
    _info->setProperty("role", QStringLiteral("value"));
    _info->setWordWrap(true);
    _info->setFont(AppTheme::font(11));
    _amber->setObjectName(QStringLiteral("sharingAmber"));
    _amber->setFont(AppTheme::font(11, QFont::DemiBold));
    _amber->setStyleSheet(QStringLiteral("color: #D97706;"));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(_title);
    texts->addWidget(_nickname);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(at);
    header->addLayout(texts, 1);
    header->addWidget(_set);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    column->addLayout(header);
    column->addWidget(_info);
    column->addWidget(_amber);
}

void TaskSharingCard::apply(const AccountCardState &s)
{
    setTextIfChanged(_title, S::of(s.korean).tx("AccountCards", "Nickname & Task Sharing"));
    // Only a missing nickname brings up the "Set nickname" text; one that is present is shown as
    // it is.
    setTextIfChanged(_nickname, s.nickname.value_or(S::of(s.korean).tx("AccountCards", "Set nickname")));
    setTextIfChanged(_setLabel, S::of(s.korean).tx("AccountCards", "Set"));
    _set->setTappable(s.signedIn);
    setStyleProperty(_set, "tint", s.signedIn ? QStringLiteral("accent") : QStringLiteral("grey"));
    // The count goes in after translation, so each translation has to keep the %1. An
    // incomingCount of 3 starts the English line with "3 received tasks".
    const QString info = S::of(s.korean)
                             .tx("AccountCards", "%1 received tasks · Send from task details with @nickname, or type "
                                                 "commands like \"send to @coworker\" in task chat.")
                             .arg(s.incomingCount);
    setTextIfChanged(_info, info);
    // The hint's text is set even while it is hidden, so it is in the right language when a
    // sign-out shows it.
    setTextIfChanged(_amber, S::of(s.korean).tx("AccountCards", "Sign in with Google to use sharing."));
    _amber->setVisible(!s.signedIn);
}

QString TaskSharingCard::titleText() const { return _title->text(); }
QString TaskSharingCard::nicknameText() const { return _nickname->text(); }
QString TaskSharingCard::infoText() const { return _info->text(); }
bool TaskSharingCard::amberShown() const { return !_amber->isHidden(); }
