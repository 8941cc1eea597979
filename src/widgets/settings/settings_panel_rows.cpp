// The settings panel's agent rows (Chrome logins, Open Chrome, Scan now, the
// always-on agent), data rows (screenshot switch, saved files, vault), the
// About tile and developer mode.

#include "widgets/settings/settings_panel.h"

#include "providers/calendar/auto_schedule_controller.h"
#include "providers/local_server/local_server_controller.h"
#include "providers/remote/movra_controller.h"
#include "providers/remote/remote_controller.h"
#include "providers/settings/settings_routing.h"
#include "providers/zarvo_provider.h"
#include "services/core/developer_password.h"
#include "services/core/storage_service.h"
#include "services/local_server/local_server_service.h"
#include "utils/clock.h"
#include "widgets/settings/saved_files_dialog.h"
#include "widgets/common/transient_notice.h"
#include "widgets/settings/data_about_tiles.h"
#include "widgets/settings/settings_prompt_dialog.h"
#include "widgets/vault/credentials_vault_panel.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace {

using Kind = GlyphIcon::Kind;

// Taps on the About tile needed before _onAboutTileTap opens the password dialog.
constexpr int kAboutTapsToOpen = 10;
// Longest pause between two taps that still belong to one run. It is measured from tap to tap, so
// ten taps 1.9 s apart open the dialog although they take about 17 s.
constexpr qint64 kAboutTapGapMs = 2000;
// The window's standard notice time.
constexpr int kStandardNoticeMs = 4000;
const QColor kNoticeBackground(0x33, 0x33, 0x33);

} // namespace

// Creates the agent rows without their texts, which applyRows fills in from a snapshot. It has to
// run before the first applyRows, because that method looks these rows up by the names given here
// and uses the result unchecked.
void SettingsPanel::buildMovraRows(QWidget *section)
{
    // The tap drops the returned Task. A QCoro coroutine starts at once and runs on after its Task
    // is gone, so the flow can outlive the panel, which is why _toggleMovra tests a QPointer after
    // each wait.
    addPref(section, QStringLiteral("movra"), int(Kind::refresh), [this] { _toggleMovra(); });
    PrefTile *usage = addPref(section, QStringLiteral("movraUsage"), int(Kind::sortBars), {});
    usage->setTappable(false);
    // Stays hidden until a snapshot has the agent enabled and a status to show.
    usage->hide();
    addAction(section, QStringLiteral("movraEndpoint"), int(Kind::globe), [this] { _editMovraEndpoint(); });
    // Also the anchor for the folder rows: applyRemoteFolders inserts them right below it.
    PrefTile *folders = addPref(section, QStringLiteral("remoteFolders"), int(Kind::terminal), {});
    folders->setTappable(false);
    // Kept as the parent of the folder rows. Its layout must be a QVBoxLayout, because
    // applyRemoteFolders casts it and uses the result unchecked.
    _remoteFolderSection = section;
    // The running program's own version; none when the platform gives none.
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        _appVersion = version;
}

QString SettingsPanel::movraUsage(const MovraStatus &status, const S &s)
{
    return QStringLiteral("$") + QString::number(status.usedUsd, 'f', 2) + QStringLiteral(" / $")
           + QString::number(qRound64(status.capUsd))
           + (status.awake ? QString() : QStringLiteral(" · ") + s.tx("SettingsPanelRows", "idle"));
}

// A result other than the two words tested here falls through to the failure text, so a new result
// needs its own branch to read differently.
QString SettingsPanel::openChromeNotice(const QString &result, bool korean)
{
    if (result == QLatin1String("ok"))
        return S::of(korean).tx("SettingsPanelRows", "Opened Chrome for Zarvo. Computer Use will now use this window.");
    if (result == QLatin1String("no-chrome"))
        return S::of(korean).tx("SettingsPanelRows", "Couldn't find Chrome. Make sure Chrome is installed.");
    return S::of(korean).tx("SettingsPanelRows", "Failed to open Chrome.");
}

// Takes its values from the snapshot, apart from the version, which is set when the rows are
// built. A lookup by name gives null for a row that was never added, and the pointer is used at
// once, so a row must be in _prefs or _actions before it is named here.
void SettingsPanel::applyRows(const SettingsSnapshot &s)
{
    const bool ko = s.account.korean;
    PrefTile *movra = _prefs.value(QStringLiteral("movra"));
    // Missing setup wins over the switch: without a configuration the row reads "Setup" even if
    // movraEnabled is true.
    movra->set(S::of(ko).tx("SettingsPanelRows", "Always-on agent"),
               s.movraConfigured ? (s.movraEnabled ? S::of(ko).tx("SettingsPanel", "On") : S::of(ko).tx("SettingsPanel", "Off"))
                                 : S::of(ko).tx("SettingsPanelRows", "Setup"));
    PrefTile *usage = _prefs.value(QStringLiteral("movraUsage"));
    // Both parts are needed: a status held while the agent is off stays hidden, and an enabled
    // agent without a status has no figures. The dereference of movraStatus below relies on this
    // test.
    const bool usageShown = s.movraEnabled && s.movraStatus.has_value();
    usage->setVisible(usageShown);
    if (usageShown)
        usage->set(S::of(ko).tx("SettingsPanelRows", "Today usage"), movraUsage(*s.movraStatus, S::of(ko)));
    // No endpoint and an empty one are treated alike, and both show the invitation to enter a URL.
    const QString url = s.movraEndpoint.value_or(QString());
    _actions.value(QStringLiteral("movraEndpoint"))
        ->set(S::of(ko).tx("SettingsPanelRows", "Coordinator URL"),
              url.isEmpty() ? S::of(ko).tx("SettingsPanelRows", "Enter the 24h agent server URL") : url);
    applyRemoteFolders(s.remoteFolders, ko);
    _actions.value(QStringLiteral("localApiOrigins"))
        ->set(S::of(ko).tx("SettingsPanelRows", "Local API: allowed web origins"),
              s.localApiOrigins.isEmpty() ? S::of(ko).tx("SettingsPanelRows", "None — only programs on this computer")
                                          : s.localApiOrigins.join(QStringLiteral(", ")));
    _clipboardWatch->set(s.clipboardWatchEnabled, ko);
    _about->setVersion(_appVersion.value_or(QString()));
    _devBar->set(s.developerMode, ko);
}

// Matches rows to folders by position instead of rebuilding them. Going from three folders to one,
// the last two rows go and row 0 is set again; going from one to three, rows 1 and 2 are created
// and inserted.
void SettingsPanel::applyRemoteFolders(const QStringList &folders, bool korean)
{
    _prefs.value(QStringLiteral("remoteFolders"))
        ->set(S::of(korean).tx("SettingsPanelRows", "Remote coding folders"),
              folders.isEmpty() ? S::of(korean).tx("SettingsPanelRows", "None · the first job asks")
                                : QString::number(folders.size()));
    while (_remoteFolderRows.size() > folders.size())
        delete _remoteFolderRows.takeLast();
    auto *column = qobject_cast<QVBoxLayout *>(_remoteFolderSection->layout());
    // The slot just below the heading row. Folder i belongs at after + i, which holds only while
    // the folder rows stay directly under the heading with no other widget among them.
    const int after = column->indexOf(_prefs.value(QStringLiteral("remoteFolders"))) + 1;
    for (int i = 0; i < folders.size(); ++i) {
        // True only when the row for this folder does not exist yet; appending it makes the at(i)
        // below valid.
        if (i == _remoteFolderRows.size()) {
            auto *row = new PrefTile(Kind::arrowRight, _remoteFolderSection);
            row->setObjectName(QStringLiteral("remoteFolder"));
            column->insertWidget(after + i, row);
            _remoteFolderRows << row;
        }
        // An existing row may have stood for another folder, so its text and its tap are both set
        // again. With folders A and B, once A is removed row 0 must show B and remove B.
        PrefTile *row = _remoteFolderRows.at(i);
        // Copied into the tap's lambda, so a tap removes the folder the row shows and does not
        // depend on the list or an index at that later time.
        const QString folder = folders.at(i);
        row->set(folder, S::of(korean).tx("SettingsPanelRows", "Remove"));
        // Taking a folder off only narrows what remote jobs may do: no question.
        row->setOnTap([this, folder] { _provider.remote().removeRemoteAllowedFolder(folder); });
        row->show();
    }
}

// Does not check that the panel is visible. Flows that come back from a wait test that themselves
// before calling it.
void SettingsPanel::notice(const QString &text, int ms)
{
    _lastNotice = text;
    TransientNotice::show(window(), text, false, kNoticeBackground, ms);
}

// Takes over the dialog: it is scheduled for deletion here once the answer is read, so callers
// must not touch it after the wait. An accepted prompt without a field gives a present but empty
// string, so the consent flows test the optional and not the text.
QCoro::Task<std::optional<QString>> SettingsPanel::ask(SettingsPromptDialog *dialog)
{
    // Taken before the wait, since the panel can be destroyed while the dialog is open; the
    // pointer then reads null.
    QPointer<SettingsPanel> self(this);
    // The wait resumes through a call queued on the dialog. A dialog deleted
    // on close is gone before that call comes (the event loop takes the
    // deletion first) and the answer would never arrive: it goes only once
    // its answer is read.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    std::optional<QString> answer;
    if (result == QDialog::Accepted)
        answer = dialog->value();
    // Comes before the panel check, so the dialog is released whether or not the panel still
    // exists.
    dialog->deleteLater();
    if (!self)
        co_return std::nullopt;
    co_return answer;
}

// Turning the setting off takes effect without a question; turning it on needs the consent dialog
// first.
QCoro::Task<> SettingsPanel::_toggleChromeLogin()
{
    // The address is copied into the coroutine before the first wait, so later steps reach the
    // provider without reading a member of a panel that may be gone. The other flows do the same.
    ZarvoProvider *p = &_provider;
    if (SettingsRouting::useChromeLogin(*p)) {
        co_await SettingsRouting::setUseChromeLogin(*p, false, false);
        co_return;
    }
    const bool ko = p->locale() == AppLocale::ko;
    auto *dialog = new SettingsPromptDialog(S::of(ko).tx("SettingsPanelRows", "Use Chrome logins"), Kind::bookmark, window());
    dialog->setObjectName(QStringLiteral("chromeLoginConsent"));
    dialog->addText(S::of(ko).tx("SettingsPanelRows", "Allow Computer Use to reuse the logins/sessions saved in this computer's Chrome so it can "
                         "sign in automatically and act more personalized."));
    dialog->addBullet(S::of(ko).tx("SettingsPanelRows", "Stays on this PC only. Credentials are never sent to a server."));
    dialog->addBullet(S::of(ko).tx("SettingsPanelRows", "Chrome auto-fills passwords. Zarvo never reads plaintext passwords."));
    dialog->addBullet(S::of(ko).tx("SettingsPanelRows", "You can turn this off anytime in Settings."));
    dialog->addText(S::of(ko).tx("SettingsPanelRows", "※ If Chrome is closed, Zarvo drives your real profile (all logins kept). If Chrome is open, "
                         "it uses a separate window seeded with your logins/sessions."),
                    true);
    dialog->setButtons(S::of(ko).tx("SettingsPanelRows", "Cancel"), S::of(ko).tx("SettingsPanelRows", "Allow"), true);
    // Cancelling leaves the setting as it was. After this wait only p is used, so no QPointer is
    // needed here.
    const std::optional<QString> yes = co_await ask(dialog);
    if (!yes)
        co_return;
    co_await SettingsRouting::setUseChromeLogin(*p, true, true);
}

QCoro::Task<> SettingsPanel::_openChromeForZarvo()
{
    QPointer<SettingsPanel> self(this);
    ZarvoProvider *p = &_provider;
    const bool ko = p->locale() == AppLocale::ko;
    auto *dialog = new SettingsPromptDialog(S::of(ko).tx("SettingsPanelRows", "Open Chrome for Zarvo"), Kind::arrowRight,
                                            window());
    dialog->setObjectName(QStringLiteral("openChromeConsent"));
    dialog->addText(S::of(ko).tx("SettingsPanelRows", "Reopens Chrome with your real profile. Computer Use will then work inside this window — "
                         "already signed in — instead of a fresh isolated window."));
    dialog->addBullet(S::of(ko).tx("SettingsPanelRows", "Any open Chrome is briefly closed and reopened (your tabs are restored)."));
    dialog->addBullet(S::of(ko).tx("SettingsPanelRows", "Stays on this PC only. Logins are never sent to a server."));
    dialog->addBullet(S::of(ko).tx("SettingsPanelRows", "Save any unsaved web forms first."));
    dialog->setButtons(S::of(ko).tx("SettingsPanelRows", "Cancel"), S::of(ko).tx("SettingsPanelRows", "Open Chrome"), true);
    const std::optional<QString> yes = co_await ask(dialog);
    if (!yes || !self)
        co_return;
    const QString result = co_await SettingsRouting::openChromeForZarvo(*p);
    // Only the notice depends on the panel still being shown; Chrome has been dealt with by now.
    // The language is read again because it may have changed during the waits.
    if (self && self->isVisible())
        self->notice(openChromeNotice(result, p->locale() == AppLocale::ko), 2600);
}

QCoro::Task<> SettingsPanel::_runAutoScanNow()
{
    QPointer<SettingsPanel> self(this);
    ZarvoProvider *p = &_provider;
    // Shown before the scan starts, as the result notice comes only when the wait below ends.
    notice(S::of(p->locale() == AppLocale::ko).tx("SettingsPanelRows", "Scanning Mail/Notion…"), 1400);
    const int count = co_await p->autoSchedule().runAutoScheduleNow();
    if (!self || !self->isVisible())
        co_return;
    const bool ko = p->locale() == AppLocale::ko;
    // Zero and negative counts share the "no new tasks" text.
    self->notice(count <= 0 ? S::of(ko).tx("SettingsPanelRows", "No new tasks found.")
                            : S::of(ko).tx("SettingsPanelRows", "Added %1 task(s).").arg(count),
                 1800);
}

// Does not report whether an address was saved, so _toggleMovra asks the controller again
// afterwards.
QCoro::Task<> SettingsPanel::_editMovraEndpoint()
{
    QPointer<SettingsPanel> self(this);
    ZarvoProvider *p = &_provider;
    const bool ko = p->locale() == AppLocale::ko;
    auto *dialog = new SettingsPromptDialog(S::of(ko).tx("SettingsPanelRows", "24h agent server"), std::nullopt, window());
    dialog->setObjectName(QStringLiteral("movraEndpointDialog"));
    dialog->addText(S::of(ko).tx("SettingsPanelRows", "Enter your deployed Zarvo Movra coordinator URL (Cloud Run / Fly).")
                        + QLatin1Char('\n') + S::of(ko).tx("SettingsPanelRows", "e.g. ")
                        + QStringLiteral("https://movra-coordinator-abc123.a.run.app"),
                    true);
    // Starts from the stored address, so a small correction needs no retyping. The last argument
    // leaves Enter without effect here; only the Save button accepts.
    dialog->addField(p->movra().movraEndpoint().value_or(QString()), QStringLiteral("https://your-coordinator.fly.dev"),
                     false, false);
    dialog->setButtons(S::of(ko).tx("SettingsPanelRows", "Cancel"), S::of(ko).tx("SettingsPanelRows", "Save"), false);
    const std::optional<QString> answer = co_await ask(dialog);
    // A blank entry counts as a cancel, so the stored address cannot be cleared from this dialog.
    if (!answer || answer->trimmed().isEmpty())
        co_return;
    const bool saved = co_await p->movra().setMovraEndpoint(answer->trimmed());
    if (!saved && self && self->isVisible())
        self->notice(S::of(ko).tx("SettingsPanelRows", "The coordinator URL must use https://. It was not saved."),
                     kStandardNoticeMs);
}

// Replaces the whole list or leaves it untouched; one refused entry is enough to keep the old
// list.
QCoro::Task<> SettingsPanel::_editLocalApiOrigins()
{
    QPointer<SettingsPanel> self(this);
    ZarvoProvider *p = &_provider;
    const bool ko = p->locale() == AppLocale::ko;
    auto *dialog = new SettingsPromptDialog(S::of(ko).tx("SettingsPanelRows", "Local API: allowed web origins"),
                                            std::nullopt, window());
    dialog->setObjectName(QStringLiteral("localApiOriginsDialog"));
    dialog->addText(S::of(ko).tx("SettingsPanelRows", "Only web pages from the origins listed here may read and change your tasks and memo "
                         "through Zarvo's local API in a browser. Programs on this computer need no entry. "
                         "Separate origins with commas."),
                    true);
    // Joined with the same comma that the answer is split on, so confirming an unchanged field
    // gives the same entries back.
    dialog->addField(p->localServer().allowedOrigins().join(QStringLiteral(", ")),
                     QStringLiteral("http://localhost:3000"), false, false);
    dialog->setButtons(S::of(ko).tx("SettingsPanelRows", "Cancel"), S::of(ko).tx("SettingsPanelRows", "Save"), false);
    const std::optional<QString> answer = co_await ask(dialog);
    if (!answer || !self)
        co_return;
    QStringList wanted;
    QStringList refused;
    for (const QString &piece : answer->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString origin = piece.trimmed();
        if (origin.isEmpty())
            continue;
        if (LocalServerService::normalizeOrigin(origin))
            wanted.append(origin);
        else
            refused.append(origin);
    }
    if (!refused.isEmpty()) {
        // Nothing changes: a half-taken list would leave the user guessing.
        self->notice(S::of(ko).tx("SettingsPanelRows", "Not an origin (http(s)://host[:port]): %1")
                         .arg(refused.join(QStringLiteral(", "))),
                     kStandardNoticeMs);
        co_return;
    }
    // An emptied field arrives here as an empty list and is passed on as such, unlike the endpoint
    // dialog, where blank means cancel.
    p->localServer().setAllowedOrigins(wanted);
}

QCoro::Task<> SettingsPanel::_toggleMovra()
{
    QPointer<SettingsPanel> self(this);
    ZarvoProvider *p = &_provider;
    MovraController &movra = p->movra();
    // Without a configuration the tap first asks for the address. If one is saved, the same tap
    // goes on to switch the agent; if not, it ends without a notice of its own.
    if (!movra.isMovraConfigured()) {
        co_await _editMovraEndpoint();
        if (!self || !movra.isMovraConfigured())
            co_return;
    }
    // Read after the endpoint dialog, so the switch goes by the state at this moment and not at
    // the tap.
    const bool target = !movra.isMovraEnabled();
    const bool ok = co_await movra.setMovraEnabled(target);
    if (!self || !self->isVisible())
        co_return;
    const bool ko = p->locale() == AppLocale::ko;
    // A failed call gives the same text whether the agent was being turned on or off, so the
    // result is tested before the direction.
    self->notice(!ok     ? S::of(ko).tx("SettingsPanelRows", "Could not reach the server. Check the URL.")
                 : target ? S::of(ko).tx("SettingsPanelRows", "Always-on enabled — the 24h agent is now active.")
                          : S::of(ko).tx("SettingsPanelRows", "Always-on disabled."),
                 1800);
}

void SettingsPanel::_showSavedFiles()
{
    SavedFilesDialog::showFor(window(), _provider);
}

void SettingsPanel::_showCredentialsVault()
{
    CredentialsVaultDialog::showVault(window(), _provider.credentials(), _provider.locale() == AppLocale::ko);
}

// Counts quick taps in a row. A pause of more than kAboutTapGapMs starts over, and the late tap
// itself becomes number one; a pause of exactly 2000 ms still continues the run.
void SettingsPanel::_onAboutTileTap()
{
    const QDateTime now = Clock::now();
    if (!_lastAboutTapAt || _lastAboutTapAt->msecsTo(now) > kAboutTapGapMs)
        _aboutTapCount = 0;
    _lastAboutTapAt = now;
    ++_aboutTapCount;
    if (_aboutTapCount >= kAboutTapsToOpen) {
        // Reset before the dialog opens, so the next opening takes a full run of taps again.
        _aboutTapCount = 0;
        _showDeveloperPasswordDialog();
    }
}

QCoro::Task<> SettingsPanel::_showDeveloperPasswordDialog()
{
    QPointer<SettingsPanel> self(this);
    ZarvoProvider *p = &_provider;
    const bool ko = p->locale() == AppLocale::ko;
    auto *dialog = new SettingsPromptDialog(S::of(ko).tx("SettingsPanelRows", "Developer mode"), std::nullopt, window());
    dialog->setObjectName(QStringLiteral("developerPasswordDialog"));
    dialog->addField(QString(), S::of(ko).tx("SettingsPanelRows", "Password"), true, true);
    dialog->setButtons(S::of(ko).tx("SettingsPanelRows", "Cancel"), S::of(ko).tx("SettingsPanelRows", "OK"), false);
    const std::optional<QString> entry = co_await ask(dialog);
    // An empty entry ends here like a cancel, before verify is called.
    if (!self || !self->isVisible() || !entry || entry->isEmpty())
        co_return;
    // Null while the storage is not attached; verify and waitMs both receive it as it is.
    PreferenceStore *prefs = p->storage().isAttached() ? &p->storage().prefs() : nullptr;
    const bool korean = p->locale() == AppLocale::ko;
    const QDateTime now = Clock::now();
    const DeveloperPassword::Check check = DeveloperPassword::verify(prefs, *entry, now);
    if (check == DeveloperPassword::Check::tooSoon) {
        // Rounds up to whole seconds, so a remaining 1500 ms reads 2 s and 1 ms reads 1 s instead
        // of 0. The same now as in the check is used, so both go by one moment.
        const qint64 seconds = (DeveloperPassword::waitMs(prefs, now) + 999) / 1000;
        self->notice(S::of(korean).tx("SettingsPanelRows", "Too many wrong entries. Try again in %1 s.").arg(seconds),
                     kStandardNoticeMs);
        co_return;
    }
    if (check == DeveloperPassword::Check::rejected) {
        self->notice(S::of(korean).tx("SettingsPanelRows", "Incorrect password."), kStandardNoticeMs);
        co_return;
    }
    // Reached only when the check was neither tooSoon nor rejected; a further Check value would
    // need its own branch above.
    p->setDeveloperMode(true);
    if (self && self->isVisible())
        self->notice(S::of(korean).tx("SettingsPanelRows", "Developer mode on. Raw errors will show in chat."),
                     kStandardNoticeMs);
}
