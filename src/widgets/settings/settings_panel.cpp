/*
 * Builds a scrolling column of sixteen numbered settings sections and keeps their texts, buttons
 * and visibility in step with the application's state. The constructor creates the tiles once;
 * from then on refresh() has read() copy the state into a snapshot, and apply() writes it to the
 * tiles if it differs from the last one, kept in _shown. Change signals reach refresh() only while
 * the panel is visible, and showEvent() catches up on the rest. Taps go the other way, into the
 * controllers or to a dialog, and the tile follows with a later snapshot. The tiles must exist
 * before the first refresh(), since apply() looks them up by number or name without a check.
 */
#include "widgets/settings/settings_panel.h"

#include "providers/calendar/auto_schedule_controller.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/local_server/local_server_controller.h"
#include "providers/home/home_controller.h"
#include "providers/capture/capture_controller.h"
#include "providers/mail/mail_controller.h"
#include "providers/remote/movra_controller.h"
#include "providers/onboarding/onboarding_controller.h"
#include "providers/google/session_controller.h"
#include "providers/settings/settings_routing.h"
#include "providers/remote/remote_controller.h"
#include "providers/voice/voice_mode_controller.h"
#include "providers/zarvo_provider.h"
#include "models/saved_file.h"
#include "services/files/file_storage_service.h"
#include "services/vault/secure_credentials_service.h"
#include "theme/app_theme.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/tap_box.h"
#include "widgets/common/transient_notice.h"
#include "services/calendar/notification_service.h"
#include "widgets/settings/calendar_tz_picker.h"
#include "widgets/settings/data_about_tiles.h"
#include "widgets/settings/settings_tiles.h"
#include "widgets/settings/sign_in_guide_dialog.h"
#include "widgets/settings/task_sharing_dialog.h"
#include "widgets/settings/usage_guide_dialog.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
using Kind = GlyphIcon::Kind;

QString onOff(const S &s, bool on)
{
    return on ? s.tx("SettingsPanel", "On") : s.tx("SettingsPanel", "Off");
}

// What is so, not what was asked: where a notice would reach the user now.
QString notificationRouteLabel(const S &s, NotificationService::Route route)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // here when a route is added. The off case leaves the switch and shares the final return,
    // which also covers a value outside the enum.
    switch (route) {
    case NotificationService::Route::desktopService:
        return s.tx("SettingsPanel", "Desktop service");
    case NotificationService::Route::tray:
        return s.tx("SettingsPanel", "Tray");
    case NotificationService::Route::inWindow:
        return s.tx("SettingsPanel", "Inside the window only");
    case NotificationService::Route::off:
        break;
    }
    return s.tx("SettingsPanel", "Off");
}

// Style sheets take the alpha here as a whole number from 0 to 255, so the fraction is scaled and
// rounded: 0.18 gives 45.9 and is written as 46, 0.08 gives 20.4 and is written as 20. The alpha
// already held by the colour is ignored.
QString rgba(const QColor &c, qreal alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(qRound(alpha * 255));
}

// Section headings, in the order of their numbers (1-based).
const char *const kHeadings[] = {
    QT_TRANSLATE_NOOP("SettingsPanel", "ACCOUNT"),
    QT_TRANSLATE_NOOP("SettingsPanel", "NETWORK SHARING"),
    QT_TRANSLATE_NOOP("SettingsPanel", "INTEGRATIONS"),
    QT_TRANSLATE_NOOP("SettingsPanel", "GOOGLE CALENDAR EVENTS"),
    QT_TRANSLATE_NOOP("SettingsPanel", "CLOUD SYNC"),
    QT_TRANSLATE_NOOP("SettingsPanel", "PREFERENCES"),
    QT_TRANSLATE_NOOP("SettingsPanel", "MORNING BRIEFING"),
    QT_TRANSLATE_NOOP("SettingsPanel", "AUTO-SCHEDULING"),
    QT_TRANSLATE_NOOP("SettingsPanel", "PROACTIVE ASSISTANT"),
    QT_TRANSLATE_NOOP("SettingsPanel", "ZARVO MOVRA (24H AGENT)"),
    QT_TRANSLATE_NOOP("SettingsPanel", "VOICE WAKE"),
    QT_TRANSLATE_NOOP("SettingsPanel", "SCREENSHOT AUTO-DETECT"),
    QT_TRANSLATE_NOOP("SettingsPanel", "SAVED FILES"),
    QT_TRANSLATE_NOOP("SettingsPanel", "CREDENTIALS VAULT"),
};

// The placeholder services of the integrations section.
struct Placeholder
{
    const char *name;
    const char *initial;
    // Holds the untranslated source text. QT_TRANSLATE_NOOP only marks it for extraction; the
    // lookup happens in apply(), so the tile can change language while it is on screen.
    const char *subtitle;
    // Written as plain 0xRRGGBB without an alpha byte. That works because QColor's constructor
    // from QRgb ignores alpha and makes the colour opaque.
    QRgb color;
};
// Kept apart from kLater because its tile stands before the Notion and Slack tiles, while the
// others follow them.
const Placeholder kSamsung{"Samsung Calendar", "S", QT_TRANSLATE_NOOP("SettingsPanel", "Sync Samsung events"), 0x1428A0};
const Placeholder kLater[] = {
    {"Trello", "T", QT_TRANSLATE_NOOP("SettingsPanel", "Import boards & cards"), 0x0079BF},
    {"GitHub", "G", QT_TRANSLATE_NOOP("SettingsPanel", "Track issues & PRs"), 0x6E7681},
    {"Discord", "D", QT_TRANSLATE_NOOP("SettingsPanel", "Schedule reminders"), 0x5865F2},
};

const QColor kGoogleBlue(0x42, 0x85, 0xF4);
const QColor kGmailRed(0xEA, 0x43, 0x35);
} // namespace

// The provider is held by reference and used by the tap handlers and signal connections, so it has
// to outlive the panel. Both build steps come before the closing refresh(), which already writes
// to the tiles they create.
SettingsPanel::SettingsPanel(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("settingsPanel"));
    // A plain QWidget subclass does not paint the background from its style sheet by itself;
    // without this attribute the #settingsPanel rule in applyTheme() would have no effect.
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column);
    buildBody();
    // buildBody() creates _scroll but leaves placing it to this line, so the call has to come
    // first. The stretch of 1 gives the scroll area the height the header and its rule leave over.
    column->addWidget(_scroll, 1);

    // A hidden panel skips the work of reading the whole state. Nothing is lost by that, because
    // showEvent() refreshes before the panel is seen again.
    connect(&_provider, &ZarvoProvider::changed, this, [this] {
        if (isVisible())
            refresh();
    });
    // The vault row follows the vault store too, which notifies on its own.
    connect(&_provider.credentials(), &SecureCredentialsService::changed, this, [this] {
        if (isVisible())
            refresh();
    });

    // Fades in once, the first time it shows.
    _animCtrl = new QVariantAnimation(this);
    _animCtrl->setDuration(kFadeMs);
    _animCtrl->setEasingCurve(QEasingCurve::OutCubic);
    _animCtrl->setStartValue(0.0);
    _animCtrl->setEndValue(1.0);
    // The pointer is tested because the effect exists only between the first show and the end of
    // the fade; a value arriving outside that span has nothing to act on.
    connect(_animCtrl, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { if (_fadeEffect) _fadeEffect->setOpacity(v.toReal()); });
    // Once opaque, the effect goes: it would cost a redraw through an
    // offscreen buffer on every change.
    connect(_animCtrl, &QVariantAnimation::finished, this, [this] {
        // Removing the effect also deletes it, since the widget owns its graphics effect. The
        // member has to be cleared with it, or the valueChanged handler would hold a dangling
        // pointer.
        setGraphicsEffect(nullptr);
        _fadeEffect = nullptr;
    });
    // Called directly, without the visibility test of the signal handlers, so that the tiles have
    // their texts and the panel its style sheet before the first layout and show.
    refresh();
}

void SettingsPanel::buildHeader(QVBoxLayout *column)
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("settingsHeader"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 14, 12, 14);
    // The English text only stands until the first apply(), which replaces it with the text in the
    // current language.
    _title = new QLabel(QStringLiteral("Settings"), bar);
    _title->setProperty("role", QStringLiteral("label"));
    _title->setFont(AppTheme::font(18, QFont::Bold));
    row->addWidget(_title, 1);
    auto *close = new TapBox(bar);
    close->setObjectName(QStringLiteral("settingsClose"));
    close->setFixedSize(32, 32);
    close->setCursor(Qt::PointingHandCursor);
    // The theme is looked up on each paint instead of being captured, so the cross and its hover
    // ground take the new colours after a theme change without a new painter being set.
    close->setPainter([](QPainter &p, const TapBox &box) {
        const ThemeData t = AppTheme::current(AppTheme::isDark);
        if (box.isHovered()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            QColor hover = t.secondaryText;
            hover.setAlpha(30);
            p.setBrush(hover);
            p.drawRoundedRect(QRectF(box.rect()), 8, 8);
        }
        GlyphIcon::paint(p, QRectF(8, 8, 16, 16), Kind::close, t.secondaryText);
    });
    // Closing goes through the home controller's toggle instead of hiding the panel here, so the
    // controller's own idea of whether settings are open stays right.
    close->setOnTap([this] { _provider.home().toggleSettings(); });
    row->addWidget(close);
    column->addWidget(bar);
    auto *rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("settingsRule"));
    rule->setFixedHeight(1);
    column->addWidget(rule);
}

// Makes one numbered block, appends it to the body and returns it for the caller to fill. The
// order of calls is the order on screen. The number is stored twice: as the key in _sections for
// apply(), and as a property that visibleSections() reads back from the layout. It has to be
// unique, as a second insert would replace the first entry.
QWidget *SettingsPanel::addSection(int number, const QString &heading)
{
    auto *section = new QWidget(_body);
    section->setObjectName(QStringLiteral("settingsSection%1").arg(number));
    section->setProperty("section", number);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // A null heading, not merely an empty one, means no label at all. Sections 15 and 16 are made
    // that way and so have no entry in _sectionHeadings, which is why apply() goes through the
    // numbers of kHeadings only.
    if (!heading.isNull()) {
        QLabel *label = _sectionLabel(heading, section);
        column->addWidget(label);
        _sectionHeadings.insert(number, label);
        _headings.append(label);
    }
    _bodyLayout->addWidget(section);
    _sections.insert(number, section);
    return section;
}

// The name serves both as object name and as key in _prefs. apply() fetches the tile by the same
// string and uses it at once, so a name has to be spelled alike in both places. The text is left
// out here; it arrives with the first snapshot.
PrefTile *SettingsPanel::addPref(QWidget *section, const QString &name, int icon, std::function<void()> tap)
{
    auto *tile = new PrefTile(Kind(icon), section);
    tile->setObjectName(name);
    tile->setOnTap(std::move(tap));
    section->layout()->addWidget(tile);
    _prefs.insert(name, tile);
    return tile;
}

// The counterpart of addPref() for tiles with a title and a subtitle. These live in a map of their
// own, _actions, so a name has to be looked up through the matching helper in apply().
ActionTile *SettingsPanel::addAction(QWidget *section, const QString &name, int icon, std::function<void()> tap)
{
    auto *tile = new ActionTile(Kind(icon), section);
    tile->setObjectName(name);
    tile->setOnTap(std::move(tap));
    section->layout()->addWidget(tile);
    _actions.insert(name, tile);
    return tile;
}

// A later part's tile or row: its name in a plain, inert row, until that
// part takes the place.
QWidget *SettingsPanel::addPlaceholder(QWidget *section, const QString &objectName, const QString &text)
{
    auto *tile = new PrefTile(Kind::gear, section);
    tile->setObjectName(objectName);
    tile->setTappable(false);
    tile->set(text, QString());
    section->layout()->addWidget(tile);
    return tile;
}

// Creates the sections from top to bottom. The handlers capture the provider's address or this,
// and read the current state when tapped, so they stay right however long ago the tiles were
// built.
void SettingsPanel::buildBody()
{
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("settingsScroll"));
    // Lets the body take the width of the viewport. With the horizontal bar switched off, content
    // wider than the viewport could not be scrolled to.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _body = new QWidget(_scroll);
    _body->setObjectName(QStringLiteral("settingsBody"));
    _bodyLayout = new QVBoxLayout(_body);
    _bodyLayout->setContentsMargins(16, 16, 16, 24);
    _bodyLayout->setSpacing(22);
    ZarvoProvider *p = &_provider;
    // Turns the 1-based section number into an array index: section 4 reads kHeadings[3], the
    // calendar events heading. It is valid for 1 to 14 only; the last two sections must not ask
    // for a text.
    auto headingText = [](int n) { return QString::fromUtf8(kHeadings[n - 1]); };

    // 1, 2: the account and the sharing card.
    QWidget *s = addSection(1, headingText(1));
    _account = new AccountCard([this] { _showSignInGuide(); },
                               [p] { p->session().googleSignOut(); }, s);
    s->layout()->addWidget(_account);
    s = addSection(2, headingText(2));
    _sharing = new TaskSharingCard([this] { _showTaskSharingDialog(); }, s);
    s->layout()->addWidget(_sharing);

    // 3: integrations.
    s = addSection(3, headingText(3));
    _googleCalendar = new IntegrationTile(kGoogleBlue, QStringLiteral("G"), QStringLiteral("Google Calendar"), s);
    // Decides by the snapshot on screen, so the tap matches the button: Refresh fetches, while
    // Connect and Reconnect open the guide. A refused link goes to the guide although the user
    // still counts as signed in, because a fetch cannot get past a refused token.
    _googleCalendar->setOnTap([this, p] {
        if (_shown && _shown->account.signedIn && _shown->googleLink != LinkState::refused)
            p->calendar().fetchGoogleEvents(); // its notification updates the count
        else
            _showSignInGuide();
    });
    s->layout()->addWidget(_googleCalendar);
    _errorBanner = new ErrorBanner(s);
    // Always part of the layout; apply() shows it only while a sign-in error is present, so it
    // takes no room otherwise.
    s->layout()->addWidget(_errorBanner);
    _gmail = new IntegrationTile(kGmailRed, QStringLiteral("G"), QStringLiteral("Gmail"), s);
    _gmail->setOnTap([this, p] {
        // The tap acts on the form the tile was built with.
        if (_shown && _shown->gmailReady && _shown->googleLink != LinkState::refused) {
            p->chat().sendChatMessage(QStringLiteral("Check emails"));
            // Settings close after the message is sent, so the user is not left on this panel
            // while the chat handles the request.
            p->home().toggleSettings();
        } else {
            _showSignInGuide();
        }
    });
    s->layout()->addWidget(_gmail);
    // Captures s by reference, so the tile goes into whichever section s names at the moment of
    // the call. The calls therefore have to come before s moves on to section 4.
    auto placeholder = [&](const Placeholder &ph) {
        auto *tile = new IntegrationTile(QColor(ph.color), QString::fromUtf8(ph.initial), QString::fromUtf8(ph.name), s);
        tile->setTappable(false);
        // Its texts follow the language in apply().
        tile->setProperty("subtitle", QByteArray(ph.subtitle));
        s->layout()->addWidget(tile);
        _placeholders.append(tile);
    };
    placeholder(kSamsung);
    _notionTile = new NotionTile(_provider, s);
    s->layout()->addWidget(_notionTile);
    _slackTile = new SlackTile(_provider, s);
    s->layout()->addWidget(_slackTile);
    for (const Placeholder &ph : kLater)
        placeholder(ph);

    // 4: the first events.
    s = addSection(4, headingText(4));
    // The rows are made once, up to the maximum, and reused. apply() fills as many as there are
    // events and hides the rest, so a refresh never creates or deletes rows.
    for (int i = 0; i < SettingsSnapshot::kMaxEventRows; ++i) {
        auto *row = new EventRow(s);
        s->layout()->addWidget(row);
        _eventRows.append(row);
    }

    // 5: cloud sync.
    s = addSection(5, headingText(5));
    _cloudSyncTile = new CloudSyncTile(_provider, s);
    s->layout()->addWidget(_cloudSyncTile);

    // 6: preferences.
    s = addSection(6, headingText(6));
    addPref(s, QStringLiteral("language"), int(Kind::globe), [this, p] {
        p->setLocale(p->locale() == AppLocale::ko ? AppLocale::en : AppLocale::ko);
    });
    // The empty handler goes with a row that only informs: apply() marks it as not tappable. The
    // same holds for notifications and backup below.
    addPref(s, QStringLiteral("aiAnalysis"), int(Kind::repeat), {});
    addPref(s, QStringLiteral("notifications"), int(Kind::bell), {});
    addPref(s, QStringLiteral("theme"), int(Kind::moon), [p] { p->toggleDarkMode(); });
    addPref(s, QStringLiteral("backup"), int(Kind::refresh), {});
    // Like the other dialog rows, this one only opens the picker; the label changes when the
    // stored zone does, not when the row is tapped.
    addPref(s, QStringLiteral("calendarTz"), int(Kind::globe), [this] { _showCalendarTzPicker(); });
    addAction(s, QStringLiteral("userGuide"), int(Kind::book),
              [this, p] { _showUsageGuide(p->locale() == AppLocale::ko); });
    addAction(s, QStringLiteral("localApiOrigins"), int(Kind::globe), [this] { _editLocalApiOrigins(); });

    // 7: morning briefing.
    s = addSection(7, headingText(7));
    addPref(s, QStringLiteral("briefing"), int(Kind::stars), [p] { SettingsRouting::toggleBriefingEnabled(*p); });
    addPref(s, QStringLiteral("voiceBriefing"), int(Kind::chat), [p] { SettingsRouting::toggleVoiceBriefing(*p); });
    addAction(s, QStringLiteral("briefingAgain"), int(Kind::refresh), [p] {
        // The briefing is started again before settings close, so the request is already made when
        // the panel goes away.
        SettingsRouting::retriggerMorningBriefing(*p);
        p->home().toggleSettings();
    });

    // 8: auto-scheduling.
    s = addSection(8, headingText(8));
    // The new value is worked out from the controller's state at the moment of the tap, not from
    // _shown, so two quick taps flip it twice even if no refresh came in between.
    addPref(s, QStringLiteral("autoDetect"), int(Kind::reanalyze), [p] {
        p->autoSchedule().setAutoScheduleEnabled(!p->autoSchedule().autoScheduleEnabled());
    });
    addAction(s, QStringLiteral("scanNow"), int(Kind::bolt), [this] { _runAutoScanNow(); });

    // 9: proactive assistant.
    s = addSection(9, headingText(9));
    addPref(s, QStringLiteral("proactive"), int(Kind::stars), [p] {
        SettingsRouting::setProactiveEnabled(*p, !SettingsRouting::proactiveEnabled(*p));
    });
    addPref(s, QStringLiteral("bubblePosition"), int(Kind::grid), [p] {
        // Each tap moves one step along nextDock()'s cycle, starting from the stored position.
        SettingsRouting::setProactiveDock(*p, nextDock(SettingsRouting::proactiveDock(*p)));
    });
    addPref(s, QStringLiteral("desktopAlarm"), int(Kind::bell), [p] {
        p->chat().setDesktopAlarmEnabled(!p->chat().desktopAlarmEnabled());
    });
    addAction(s, QStringLiteral("replayGuide"), int(Kind::checkCircle), [p] { OnboardingController::of(*p).startOnboarding(); });
    addPref(s, QStringLiteral("chromeLogins"), int(Kind::bookmark), [this] { _toggleChromeLogin(); });
    addAction(s, QStringLiteral("openChrome"), int(Kind::arrowRight), [this] { _openChromeForZarvo(); });

    // 10: the always-on agent.
    s = addSection(10, headingText(10));
    buildMovraRows(s);

    // 11: voice wake.
    s = addSection(11, headingText(11));
    addPref(s, QStringLiteral("wake"), int(Kind::pageChat), [p] { SettingsRouting::toggleHeyZarvoWakeEnabled(*p); });
    addAction(s, QStringLiteral("wakeRetry"), int(Kind::refresh), [p] { p->voiceMode().wake().retryMicrophone(); });

    // 12: screenshot detection.
    s = addSection(12, headingText(12));
    // The switch is not awaited: the tile follows the state's notification.
    _clipboardWatch = new ClipboardWatchTile([p](bool on) { p->capture().setClipboardWatchEnabled(on); }, s);
    s->layout()->addWidget(_clipboardWatch);

    // 13, 14: saved files and the vault.
    s = addSection(13, headingText(13));
    addPref(s, QStringLiteral("savedFiles"), int(Kind::pageNote), [this] { _showSavedFiles(); });
    s = addSection(14, headingText(14));
    addPref(s, QStringLiteral("vault"), int(Kind::check), [this] { _showCredentialsVault(); });

    // 15, 16: About, and the developer bar while developer mode is on.
    s = addSection(15);
    _about = new AboutTile(s);
    _about->setOnTap([this] { _onAboutTileTap(); });
    s->layout()->addWidget(_about);
    s = addSection(16);
    _devBar = new DeveloperModeBar([p](bool on) { p->setDeveloperMode(on); }, s);
    s->layout()->addWidget(_devBar);
    // A second pointer to the same widget, not a second bar; the section's layout holds it once.
    _developerBar = _devBar;

    // Takes up the spare height when the content is shorter than the viewport, so the sections
    // stay packed at the top instead of spreading out. It is a layout item without a widget, which
    // visibleSections() has to step over.
    _bodyLayout->addStretch(1);
    _scroll->setWidget(_body);
}

// Gathers what the panel shows into one value, using only the provider it is given, the
// notification service and static readers, and changing no tile. Something new on the panel has to
// be copied here first: apply() works from the snapshot alone, and a change that is not in it
// cannot trigger an update.
SettingsSnapshot SettingsPanel::read(ZarvoProvider &p)
{
    SettingsSnapshot s;
    SessionController &session = p.session();
    s.account.korean = p.locale() == AppLocale::ko;
    s.account.signedIn = session.isGoogleSignedIn();
    s.account.userName = session.googleUserName();
    s.account.userEmail = session.googleUserEmail();
    s.account.signingIn = session.isSigningIn();
    const auto profile = SettingsRouting::taskExchangeProfile(p);
    // No profile and a profile without a nickname come out the same here: an unset nickname.
    s.account.nickname = profile ? profile->nickname : std::nullopt;
    s.account.incomingCount = SettingsRouting::incomingExchangeTaskCount(p);
    s.dark = p.isDarkMode();
    s.notificationRoute = NotificationService::instance().route();
    s.signInError = session.signInError();
    const QList<GoogleEvent> &events = p.calendar().googleEvents();
    // The count is that of the full list, while s.events keeps only the first kMaxEventRows. The
    // tile can therefore report more events than the section below it lists. mid() copes with a
    // shorter list and returns what there is.
    s.eventCount = int(events.size());
    s.events = events.mid(0, SettingsSnapshot::kMaxEventRows);
    s.gmailReady = p.mail().isGmailReady();
    s.calendarTzLabel = _calendarTzLabel(p);
    s.briefingEnabled = SettingsRouting::briefingEnabled(p);
    s.voiceBriefing = SettingsRouting::voiceBriefing(p);
    s.autoScheduleEnabled = p.autoSchedule().autoScheduleEnabled();
    s.proactiveEnabled = SettingsRouting::proactiveEnabled(p);
    s.proactiveDock = SettingsRouting::proactiveDock(p);
    s.desktopAlarmEnabled = p.chat().desktopAlarmEnabled();
    s.useChromeLogin = SettingsRouting::useChromeLogin(p);
    s.wakeEnabled = SettingsRouting::wakeEnabled(p);
    s.wakeMic = p.voiceMode().wake().micState();
    s.googleLink = p.calendar().googleLinkState();
    s.developerMode = p.developerMode();
    s.savedFiles = int(p.fileStorage().savedFiles().size());
    SecureCredentialsService &vault = p.credentials();
    // Stays unset until the vault has loaded, which keeps "not known yet" apart from a loaded
    // vault with no entries, whose count is 0.
    if (vault.isLoaded())
        s.vaultCount = int(vault.entries().size());
    s.slack = SlackTile::read(p);
    s.notion = NotionTile::read(p);
    s.cloudSync = CloudSyncTile::read(p);
    const MovraController &movra = p.movra();
    s.movraEndpoint = movra.movraEndpoint();
    s.localApiOrigins = p.localServer().allowedOrigins();
    s.movraConfigured = movra.isMovraConfigured();
    s.movraEnabled = movra.isMovraEnabled();
    s.movraStatus = movra.movraStatus();
    s.clipboardWatchEnabled = p.capture().clipboardWatchEnabled();
    s.remoteFolders = p.remote().remoteAllowedFolders();
    return s;
}

void SettingsPanel::refresh()
{
    apply(read(_provider));
}

// Steps through left, right, free and back to left. A value that is none of these is treated like
// free, so the next tap brings it to left and into the cycle.
QString SettingsPanel::nextDock(const QString &dock)
{
    if (dock == QLatin1String("left"))
        return QStringLiteral("right");
    if (dock == QLatin1String("right"))
        return QStringLiteral("free");
    return QStringLiteral("left");
}

// Falls back in the same way as nextDock(): an unknown value reads "Free", so the label and the
// next step agree.
QString SettingsPanel::dockLabel(const QString &dock, bool korean)
{
    if (dock == QLatin1String("left"))
        return S::of(korean).tx("SettingsPanel", "Left edge");
    if (dock == QLatin1String("right"))
        return S::of(korean).tx("SettingsPanel", "Right edge");
    return S::of(korean).tx("SettingsPanel", "Free");
}

// Month and day without leading zeros and without a year: 5 March gives "3/5". The date is taken
// as stored in the QDateTime, with no conversion to another time zone. A missing or invalid date
// gives a null string, leaving the row with its title only.
QString SettingsPanel::eventDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return {};
    return QStringLiteral("%1/%2").arg(date->date().month()).arg(date->date().day());
}

// Brings the tiles in line with one snapshot, writing texts, buttons and visibility from it. Tiles
// are not given state from elsewhere here, so the same snapshot leads to the same panel.
void SettingsPanel::apply(const SettingsSnapshot &s)
{
    // _shown is empty before the first call, and an empty optional does not equal a value, so the
    // first snapshot always goes through. Later ones stop here when equal, which makes frequent
    // change signals cheap. A field left out of the snapshot's comparison would not update the
    // panel when it alone changes.
    if (_shown == s)
        return;
    // Has to be worked out before _shown is overwritten on the next line; afterwards both sides
    // would hold the same value. Setting the style sheet makes Qt restyle the whole panel, so it
    // is done only on the first snapshot or when the theme flips.
    const bool themeChanged = !_shown || _shown->dark != s.dark;
    _shown = s;
    // Counts the snapshots that got past the comparison, not the calls.
    ++_appliedCount;
    if (themeChanged)
        applyTheme(s.dark);
    const bool ko = s.account.korean;
    const bool signedIn = s.account.signedIn;

    const S tr = S::of(ko);
    setTextIfChanged(_title, tr.tx("SettingsPanel", "Settings"));
    _about->setLanguage(tr);
    // Runs from 1 to 14, the numbers that have a heading. Text and label are both found through n,
    // so the array order and the numbers given to addSection() have to stay in step.
    for (int n = 1; n <= int(std::size(kHeadings)); ++n)
        setTextIfChanged(_sectionHeadings.value(n), tr.tx("SettingsPanel", kHeadings[n - 1]));
    for (IntegrationTile *tile : std::as_const(_placeholders)) {
        tile->setStatus(tr.tx("SettingsPanel", tile->property("subtitle").toByteArray().constData()));
        // Nothing can be connected here yet: a plain note, not a button.
        tile->setNote(tr.tx("SettingsPanel", "Coming soon"));
    }

    _account->apply(s.account);
    _sharing->apply(s.account);

    // A refused Google token says so, with the way back (signing in again);
    // offline keeps the last count and says it is not current.
    const bool googleRefused = signedIn && s.googleLink == LinkState::refused;
    // Both flags ask for a sign-in as well, so a signed-out user sees the plain invitation to
    // connect, whatever the last link state was.
    const bool googleOffline = signedIn && s.googleLink == LinkState::offline;
    // The refused case is tested first because it occurs while still signed in and would otherwise
    // show an old count as synced. With 12 events and the link offline, the text is "Synced · 12
    // events · " followed by the offline label; with a working link it ends after "events".
    _googleCalendar->setStatus(googleRefused ? linkStateLabel(LinkState::refused, ko)
                               : signedIn    ? tr.tx("SettingsPanel", "Synced · %1 events").arg(s.eventCount)
                                                + (googleOffline ? QStringLiteral(" · ") + linkStateLabel(LinkState::offline, ko)
                                                                 : QString())
                                             : tr.tx("SettingsPanel", "Sync events & deadlines"));
    _googleCalendar->setButton(googleRefused ? tr.tx("SettingsPanel", "Reconnect")
                               : signedIn    ? tr.tx("SettingsPanel", "Refresh")
                                             : tr.tx("SettingsPanel", "Connect"),
                               s.account.signingIn);
    _googleCalendar->setConnected(signedIn && !googleRefused);
    _errorBanner->setVisible(s.signInError.has_value());
    if (s.signInError)
        _errorBanner->setText(*s.signInError);
    const bool gmailLive = s.gmailReady && !googleRefused;
    // The first match wins, from the most pressing case to the least. Offline counts only when
    // Gmail is ready; a signed-in user whose Gmail is not ready reads "Tap to activate" even while
    // offline. An offline but ready Gmail keeps its "Check Mail" button and still counts as
    // connected through gmailLive.
    _gmail->setStatus(googleRefused  ? linkStateLabel(LinkState::refused, ko)
                      : googleOffline && s.gmailReady ? linkStateLabel(LinkState::offline, ko)
                      : s.gmailReady ? linkStateLabel(LinkState::connected, ko)
                      : signedIn     ? tr.tx("SettingsPanel", "Tap to activate")
                                     : tr.tx("SettingsPanel", "Sign in with Google first"));
    _gmail->setButton(googleRefused ? tr.tx("SettingsPanel", "Reconnect")
                      : s.gmailReady ? tr.tx("SettingsPanel", "Check Mail")
                                     : tr.tx("SettingsPanel", "Connect"),
                      false);
    _gmail->setConnected(gmailLive);
    _notionTile->apply(s.notion);
    _slackTile->apply(s.slack);
    _cloudSyncTile->apply(s.cloudSync);

    // Hides the section as a whole, heading included, so no empty list is left behind after
    // signing out or when there are no events.
    _sections[4]->setVisible(signedIn && s.eventCount > 0);
    for (int i = 0; i < _eventRows.size(); ++i) {
        // With two events, rows 0 and 1 are shown and filled and the others hidden. The test also
        // guards the access below, as s.events may be shorter than the number of rows.
        const bool shown = i < s.events.size();
        _eventRows[i]->setVisible(shown);
        if (shown)
            _eventRows[i]->set(s.events[i].title, eventDate(s.events[i].date));
    }

    // Whether the row can be tapped is written on each call and defaults to yes, so a row that
    // must stay inert has to pass false here; switching it off once at creation would not last.
    auto pref = [this](const char *name, const QString &label, const QString &value, bool tappable = true) {
        PrefTile *tile = _prefs.value(QLatin1String(name));
        tile->set(label, value);
        tile->setTappable(tappable);
    };
    auto action = [this](const char *name, const QString &title, const QString &subtitle, bool shown = true) {
        ActionTile *tile = _actions.value(QLatin1String(name));
        tile->set(title, subtitle);
        tile->setVisible(shown);
    };
    // The value is a translatable text with a hint for translators: each translation gives the
    // name of its own language, so the row names the language in use without a branch.
    pref("language", tr.tx("SettingsPanel", "Language"), tr.tx("SettingsPanel", "English", "the language in use"));
    pref("aiAnalysis", tr.tx("SettingsPanel", "AI Analysis"), tr.tx("SettingsPanel", "2 sec"), false);
    // What is so, as plain information: no switch stands behind these rows.
    pref("notifications", tr.tx("SettingsPanel", "Notifications"), notificationRouteLabel(tr, s.notificationRoute), false);
    pref("theme", tr.tx("SettingsPanel", "Theme"), s.dark ? tr.tx("SettingsPanel", "Dark") : tr.tx("SettingsPanel", "Light"));
    // The icon changes with the value, so it is set on its own, outside the pref helper, which
    // handles only texts and tapping.
    _prefs.value(QStringLiteral("theme"))->setIcon(s.dark ? Kind::stars : Kind::moon);
    pref("backup", tr.tx("SettingsPanel", "Backup"),
         s.cloudSync.active ? tr.tx("SettingsPanel", "Cloud") : tr.tx("SettingsPanel", "This device only"), false);
    pref("calendarTz", S::of(ko).tx("SettingsPanel", "Calendar time zone"), s.calendarTzLabel);
    action("userGuide", S::of(ko).tx("SettingsPanel", "View User Guide"),
           S::of(ko).tx("SettingsPanel", "Reopen the 3-step getting started guide"));

    pref("briefing", tr.tx("SettingsPanel", "Morning Briefing"), onOff(tr, s.briefingEnabled));
    // Stays visible but cannot be tapped while the briefing is off, so the stored choice can still
    // be read. The action below is hidden instead, having no value to show.
    pref("voiceBriefing", tr.tx("SettingsPanel", "Voice Briefing"), onOff(tr, s.voiceBriefing), s.briefingEnabled);
    action("briefingAgain", S::of(ko).tx("SettingsPanel", "View Briefing Again"),
           S::of(ko).tx("SettingsPanel", "Regenerate AI briefing"), s.briefingEnabled);

    pref("autoDetect", S::of(ko).tx("SettingsPanel", "Auto-detect tasks (Mail/Notion)"),
         onOff(tr, s.autoScheduleEnabled));
    action("scanNow", S::of(ko).tx("SettingsPanel", "Scan now"),
           S::of(ko).tx("SettingsPanel", "Scan connected Gmail/Notion now and add tasks"),
           s.autoScheduleEnabled);

    pref("proactive", S::of(ko).tx("SettingsPanel", "Proactive assistant"), onOff(tr, s.proactiveEnabled));
    pref("bubblePosition", S::of(ko).tx("SettingsPanel", "Bubble position"), dockLabel(s.proactiveDock, ko));
    // The position and the alarm below are hidden, not greyed, while the assistant is off. pref()
    // leaves visibility alone, so it is set here on each apply.
    _prefs.value(QStringLiteral("bubblePosition"))->setVisible(s.proactiveEnabled);
    pref("desktopAlarm", S::of(ko).tx("SettingsPanel", "Desktop alarm"), onOff(tr, s.desktopAlarmEnabled));
    _prefs.value(QStringLiteral("desktopAlarm"))->setVisible(s.proactiveEnabled);
    action("replayGuide", S::of(ko).tx("SettingsPanel", "Replay guide"),
           S::of(ko).tx("SettingsPanel", "Show the interactive guide from the start"));
    pref("chromeLogins", S::of(ko).tx("SettingsPanel", "Use Chrome logins"), onOff(tr, s.useChromeLogin));
    action("openChrome", S::of(ko).tx("SettingsPanel", "Open Chrome for Zarvo"),
           S::of(ko).tx("SettingsPanel", "Reopen your real Chrome so Computer Use drives that window, already signed in"));

    // A missing microphone matters only while voice wake is on. The same flag adds the note to the
    // wake row and shows the retry action, so the two appear and vanish together.
    const bool noMic = s.wakeEnabled && s.wakeMic == WakeMicState::unavailable;
    pref("wake", S::of(ko).tx("SettingsPanel", "\"Hey Zarvo\" voice wake"),
         onOff(tr, s.wakeEnabled) + (noMic ? S::of(ko).tx("SettingsPanel", " · no microphone") : QString()), signedIn);
    action("wakeRetry", S::of(ko).tx("SettingsPanel", "Try the microphone again"),
           S::of(ko).tx("SettingsPanel", "No microphone answers. Plug one in, then tap."), noMic);
    pref("savedFiles", S::of(ko).tx("SettingsPanel", "Saved Files"), QString::number(s.savedFiles));
    // Tests whether a count is present, not whether it is above zero: an empty vault shows "0",
    // one not loaded yet shows "...".
    pref("vault", S::of(ko).tx("SettingsPanel", "Credentials Vault"),
         s.vaultCount ? QString::number(*s.vaultCount) : QStringLiteral("..."));

    applyRows(s);
    _sections[16]->setVisible(s.developerMode);
}

// Writes one style sheet for the whole panel. Children are matched by object name or by their
// tile, role and tint properties, so a tile gets its look by carrying the right property and needs
// no colours of its own. Icon and accent colours are handed to the tiles separately at the end.
void SettingsPanel::applyTheme(bool dark)
{
    const ThemeData t = AppTheme::current(dark);
    const QColor accent = AppTheme::accentBlue;
    const QColor green(0x10, 0xB9, 0x81);
    const QString pillBg = dark ? QStringLiteral("#E5E7EB") : QStringLiteral("#111827");
    const QString pillFg = dark ? QStringLiteral("#111827") : QStringLiteral("#FFFFFF");
    // The first arg() call fills %1 to %9 and the second %10 to %13, as each call replaces the
    // lowest numbers still present. This relies on every number occurring in the text: if the last
    // %4 were removed, the values after it would each move one place on and colour the wrong
    // parts.
    setStyleSheet(QStringLiteral(
        "#settingsPanel, #settingsBody, #settingsScroll { background: %1; }"
        "#settingsRule { background: %2; }"
        "QLabel { background: transparent; }"
        "QLabel[role=\"section\"] { color: #9CA3AF; }"
        "QLabel[role=\"label\"] { color: %3; }"
        "QLabel[role=\"value\"] { color: %4; }"
        "QFrame[tile=\"pref\"], QFrame[tile=\"account\"] { background: %5; border: 1px solid %2; border-radius: 10px; }"
        "QFrame[tile=\"prefStatic\"] { background: transparent; border: none; }"
        "QFrame[tile=\"action\"] { background: %6; border: 1px solid %7; border-radius: 10px; }"
        "QFrame[role=\"iconSquare\"] { background: %7; border: none; border-radius: 7px; }"
        "QFrame[tile=\"error\"] { background: rgba(239,68,68,26); border: 1px solid rgba(239,68,68,90); border-radius: 10px; }"
        "QLabel[role=\"error\"] { color: #DC2626; }"
        "QLabel[role=\"errorIcon\"] { color: white; background: #DC2626; border-radius: 9px; }"
        "QFrame[tile=\"event\"] { background: rgba(66,133,244,20); border: 1px solid rgba(66,133,244,50); border-radius: 8px; }"
        "QFrame[tile=\"accountOn\"] { background: %8; border: 1px solid %9; border-radius: 10px; }"
        "QLabel#accountAvatar { border-radius: 10px; }"
        "QLabel#accountAvatar[tint=\"green\"] { color: %10; background: %9; }"
        "QLabel#accountAvatar[tint=\"blue\"] { color: %11; background: %7; }"
        "QPushButton#signInPill { background: %12; color: %13; border: none; border-radius: 15px; padding: 0 16px;"
        " font-weight: 600; }"
        "QPushButton#signOutButton { background: transparent; color: %3; border: 1px solid %2; border-radius: 8px;"
        " padding: 5px 10px; }"
        "QLabel#atBadge { color: %11; background: %7; border-radius: 8px; }"
        "QLabel#sharingNickname { color: %11; }"
        "QLabel#sharingInfo { background: %6; border-radius: 8px; padding: 8px 10px; }"
        "QFrame#sharingSet { border-radius: 8px; }"
        "QFrame#sharingSet[tint=\"accent\"] { background: %7; }"
        "QFrame#sharingSet[tint=\"accent\"] QLabel { color: %11; }"
        "QFrame#sharingSet[tint=\"grey\"] { background: rgba(156,163,175,40); }"
        "QFrame#sharingSet[tint=\"grey\"] QLabel { color: #9CA3AF; }"
        "QLabel[role=\"pill\"] { color: %3; border: 1px solid %2; border-radius: 8px; padding: 4px 10px; }")
                      .arg(t.surface.name(), t.cardBorder.name(), t.mainText.name(), t.secondaryText.name(),
                           t.card.name(), rgba(accent, 0.07), rgba(accent, 0.18), rgba(green, 0.08),
                           rgba(green, 0.30))
                      .arg(green.name(), accent.name(), pillBg, pillFg));
    const QColor iconGrey = t.secondaryText;
    // Goes through the map, so it reaches the tiles made by addPref() and, in the loop below,
    // those made by addAction(). A tile created another way has to get its colours elsewhere.
    for (PrefTile *tile : std::as_const(_prefs))
        tile->setIconColor(iconGrey);
    for (ActionTile *tile : std::as_const(_actions))
        tile->setAccent(accent);
}

// Reads the section numbers in layout order. isHidden() asks whether the section itself was
// hidden, so once shown, sections are not dropped from the list merely because a parent of the
// panel is hidden. The closing stretch has no widget and is skipped.
QList<int> SettingsPanel::visibleSections() const
{
    QList<int> out;
    for (int i = 0; i < _bodyLayout->count(); ++i)
        if (QWidget *w = _bodyLayout->itemAt(i)->widget(); w && !w->isHidden())
            out.append(w->property("section").toInt());
    return out;
}

void SettingsPanel::_showSignInGuide()
{
    // The callback takes the provider's address and not this, so the sign-in step does not depend
    // on the panel still being there.
    ZarvoProvider *p = &_provider;
    SignInGuideDialog::showFor(this, [p] { p->session().googleSignIn(); }, p->s());
}

void SettingsPanel::_showTaskSharingDialog()
{
    ZarvoProvider *p = &_provider;
    const auto profile = SettingsRouting::taskExchangeProfile(*p);
    // A name in the profile wins; if it is missing or empty, the Google user name fills the field
    // as a suggestion, and without that it starts empty.
    QString name = profile && profile->name && !profile->name->isEmpty() ? *profile->name
                                                                         : p->session().googleUserName().value_or(QString());
    const QString nickname = profile ? profile->nickname.value_or(QString()) : QString();
    auto *dialog = new TaskSharingDialog(
        p->locale() == AppLocale::ko, name, nickname,
        [p](QString n, QString nick) { return SettingsRouting::updateTaskExchangeProfile(*p, n, nick); }, window());
    // open() returns at once and makes the dialog modal to its window only, so the event loop
    // keeps running; the result comes back through the callback given above. The dialog's parent
    // is the window, not the panel.
    dialog->open();
}

QString SettingsPanel::_calendarTzLabel(const ZarvoProvider &provider)
{
    return calendarTzLabel(provider.calendar().calendarTimeZone(), provider.locale() == AppLocale::ko);
}

void SettingsPanel::_showCalendarTzPicker()
{
    ZarvoProvider *p = &_provider;
    auto *dialog = new CalendarTzPickerDialog(p->calendar().calendarTimeZone(), p->locale() == AppLocale::ko,
                                              p->isDarkMode(), window());
    // Runs on every way of closing the dialog. An unset choice means nothing was picked, and
    // picking the current zone again is dropped too, so no save is made and no notice shown
    // without a change. With the panel as context, the handler is disconnected if the panel is
    // destroyed first.
    connect(dialog, &QDialog::finished, this, [this, p, dialog] {
        const std::optional<QString> id = dialog->chosen();
        if (!id || *id == p->calendar().calendarTimeZone())
            return;
        // The lambda captures nothing and takes everything as parameters. A coroutine copies its
        // parameters into its own frame, while captures live in the closure, which is a temporary
        // here and gone once the call first suspends. The QPointer turns null if the panel is
        // deleted during the wait; the provider is a bare pointer and has to outlive it.
        [](QPointer<SettingsPanel> self, ZarvoProvider *p, QString id) -> QCoro::Task<> {
            co_await p->calendar().setCalendarTimeZone(id);
            // Only a panel still on screen reports it. The wide sheet is
            // never hidden when it closes: it slides out of the window.
            if (!self || !self->isVisible() || self->visibleRegion().isEmpty())
                co_return;
            // Placed on the window and not on the panel, and reached only after the awaited call
            // has returned, so the notice does not come before the change.
            TransientNotice::show(self->window(),
                                  p->s().tx("SettingsPanel", "Calendar time zone updated. Applies to events saved from now on."),
                                  false, QColor(0x16, 0xA3, 0x4A), kTzNoticeMs);
        }(QPointer<SettingsPanel>(this), p, *id);
    });
    dialog->open();
}

void SettingsPanel::_showUsageGuide(bool korean)
{
    (new UsageGuideDialog(korean, _provider.isDarkMode(), window()))->open();
}

void SettingsPanel::showEvent(QShowEvent *event)
{
    // The refresh makes up for signals ignored while hidden and comes on every show, ahead of the
    // fade test below, which ends the function from the second show on.
    QWidget::showEvent(event);
    refresh();
    if (_faded)
        return;
    // Set before the ancestors are checked, so a panel first shown inside a fading place has used
    // up its fade and will not start one at a later show.
    _faded = true;
    // A place that fades the panel in itself (the wide sheet) gets no
    // second fade: effects do not nest well.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (w->graphicsEffect())
            return;
    _fadeEffect = new QGraphicsOpacityEffect(this);
    // Opacity goes to 0 before the effect is installed, so the panel cannot flash fully opaque
    // ahead of the animation's first step. setGraphicsEffect() then takes ownership, and the
    // finished handler removes the effect again.
    _fadeEffect->setOpacity(0);
    setGraphicsEffect(_fadeEffect);
    _animCtrl->start();
}
