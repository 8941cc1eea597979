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

QString pick(bool korean, const char *ko, const char *en)
{
    return QString::fromUtf8(korean ? ko : en);
}

constexpr int kAboutTapsToOpen = 10;
constexpr qint64 kAboutTapGapMs = 2000;
// The window's standard notice time.
constexpr int kStandardNoticeMs = 4000;
const QColor kNoticeBackground(0x33, 0x33, 0x33);

} // namespace

void SettingsPanel::buildMovraRows(QWidget *section)
{
    addPref(section, QStringLiteral("movra"), int(Kind::refresh), [this] { _toggleMovra(); });
    PrefTile *usage = addPref(section, QStringLiteral("movraUsage"), int(Kind::sortBars), {});
    usage->setTappable(false);
    usage->hide();
    addAction(section, QStringLiteral("movraEndpoint"), int(Kind::globe), [this] { _editMovraEndpoint(); });
    PrefTile *folders = addPref(section, QStringLiteral("remoteFolders"), int(Kind::terminal), {});
    folders->setTappable(false);
    _remoteFolderSection = section;
    // The running program's own version; none when the platform gives none.
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        _appVersion = version;
}

QString SettingsPanel::movraUsage(const MovraStatus &status)
{
    return QStringLiteral("$") + QString::number(status.usedUsd, 'f', 2) + QStringLiteral(" / $")
           + QString::number(qRound64(status.capUsd)) + (status.awake ? QString() : QString::fromUtf8(" · idle"));
}

QString SettingsPanel::openChromeNotice(const QString &result, bool korean)
{
    if (result == QLatin1String("ok"))
        return pick(korean, "Chrome을 Zarvo 제어용으로 열었어요. 이제 Computer Use가 이 창에서 작동합니다.",
                    "Opened Chrome for Zarvo. Computer Use will now use this window.");
    if (result == QLatin1String("no-chrome"))
        return pick(korean, "Chrome 실행 파일을 찾지 못했어요. Chrome이 설치되어 있는지 확인해 주세요.",
                    "Couldn't find Chrome. Make sure Chrome is installed.");
    return pick(korean, "Chrome 실행에 실패했어요.", "Failed to open Chrome.");
}

void SettingsPanel::applyRows(const SettingsSnapshot &s)
{
    const bool ko = s.account.korean;
    PrefTile *movra = _prefs.value(QStringLiteral("movra"));
    movra->set(pick(ko, "Always-on 자동 에이전트", "Always-on agent"),
               s.movraConfigured ? (s.movraEnabled ? QStringLiteral("On") : QStringLiteral("Off"))
                                 : pick(ko, "서버 설정 필요", "Setup"));
    PrefTile *usage = _prefs.value(QStringLiteral("movraUsage"));
    const bool usageShown = s.movraEnabled && s.movraStatus.has_value();
    usage->setVisible(usageShown);
    if (usageShown)
        usage->set(pick(ko, "오늘 사용량", "Today usage"), movraUsage(*s.movraStatus));
    const QString url = s.movraEndpoint.value_or(QString());
    _actions.value(QStringLiteral("movraEndpoint"))
        ->set(pick(ko, "코디네이터 서버 주소", "Coordinator URL"),
              url.isEmpty() ? pick(ko, "24h 에이전트 서버 URL 입력", "Enter the 24h agent server URL") : url);
    applyRemoteFolders(s.remoteFolders, ko);
    _actions.value(QStringLiteral("localApiOrigins"))
        ->set(pick(ko, "로컬 API 허용 웹 출처", "Local API: allowed web origins"),
              s.localApiOrigins.isEmpty() ? pick(ko, "없음 — 이 컴퓨터의 프로그램만 사용", "None — only programs on this computer")
                                          : s.localApiOrigins.join(QStringLiteral(", ")));
    _clipboardWatch->set(s.clipboardWatchEnabled, ko);
    _about->setVersion(_appVersion.value_or(QString()));
    _devBar->set(s.developerMode, ko);
}

void SettingsPanel::applyRemoteFolders(const QStringList &folders, bool korean)
{
    _prefs.value(QStringLiteral("remoteFolders"))
        ->set(pick(korean, "원격 코딩 허용 폴더", "Remote coding folders"),
              folders.isEmpty() ? pick(korean, "없음 · 첫 작업 때 물어봄", "None · the first job asks")
                                : QString::number(folders.size()));
    while (_remoteFolderRows.size() > folders.size())
        delete _remoteFolderRows.takeLast();
    auto *column = qobject_cast<QVBoxLayout *>(_remoteFolderSection->layout());
    const int after = column->indexOf(_prefs.value(QStringLiteral("remoteFolders"))) + 1;
    for (int i = 0; i < folders.size(); ++i) {
        if (i == _remoteFolderRows.size()) {
            auto *row = new PrefTile(Kind::arrowRight, _remoteFolderSection);
            row->setObjectName(QStringLiteral("remoteFolder"));
            column->insertWidget(after + i, row);
            _remoteFolderRows << row;
        }
        PrefTile *row = _remoteFolderRows.at(i);
        const QString folder = folders.at(i);
        row->set(folder, pick(korean, "삭제", "Remove"));
        // Taking a folder off only narrows what remote jobs may do: no question.
        row->setOnTap([this, folder] { _provider.remote().removeRemoteAllowedFolder(folder); });
        row->show();
    }
}

void SettingsPanel::notice(const QString &text, int ms)
{
    _lastNotice = text;
    TransientNotice::show(window(), text, false, kNoticeBackground, ms);
}

QCoro::Task<std::optional<QString>> SettingsPanel::ask(SettingsPromptDialog *dialog)
{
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
    dialog->deleteLater();
    if (!self)
        co_return std::nullopt;
    co_return answer;
}

QCoro::Task<> SettingsPanel::_toggleChromeLogin()
{
    ZarvoProvider *p = &_provider;
    if (SettingsRouting::useChromeLogin(*p)) {
        co_await SettingsRouting::setUseChromeLogin(*p, false, false);
        co_return;
    }
    const bool ko = p->locale() == AppLocale::ko;
    auto *dialog = new SettingsPromptDialog(pick(ko, "크롬 로그인 정보 사용", "Use Chrome logins"), Kind::bookmark, window());
    dialog->setObjectName(QStringLiteral("chromeLoginConsent"));
    dialog->addText(pick(ko,
                         "Computer Use(자동 브라우징)가 이 컴퓨터의 Chrome에 저장된 로그인/세션을 사용해 사이트에 자동 "
                         "로그인하고 더 개인화되게 동작하도록 허용합니다.",
                         "Allow Computer Use to reuse the logins/sessions saved in this computer's Chrome so it can "
                         "sign in automatically and act more personalized."));
    dialog->addBullet(pick(ko, "이 PC 안에서만 처리됩니다. 로그인 정보는 서버로 전송되지 않아요.",
                           "Stays on this PC only. Credentials are never sent to a server."));
    dialog->addBullet(pick(ko, "비밀번호는 Chrome이 자동입력합니다. Zarvo는 비밀번호 평문을 읽지 않아요.",
                           "Chrome auto-fills passwords. Zarvo never reads plaintext passwords."));
    dialog->addBullet(pick(ko, "언제든지 설정에서 끌 수 있습니다.", "You can turn this off anytime in Settings."));
    dialog->addText(pick(ko,
                         "※ Chrome을 닫아두고 실행하면 실제 프로필 그대로(모든 로그인 유지) 제어합니다. Chrome이 열려 "
                         "있으면 로그인·세션을 복사한 별도 창으로 진행합니다.",
                         "※ If Chrome is closed, Zarvo drives your real profile (all logins kept). If Chrome is open, "
                         "it uses a separate window seeded with your logins/sessions."),
                    true);
    dialog->setButtons(pick(ko, "취소", "Cancel"), pick(ko, "허용", "Allow"), true);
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
    auto *dialog = new SettingsPromptDialog(pick(ko, "Zarvo로 Chrome 열기", "Open Chrome for Zarvo"), Kind::arrowRight,
                                            window());
    dialog->setObjectName(QStringLiteral("openChromeConsent"));
    dialog->addText(pick(ko,
                         "내 실제 프로필 그대로 Chrome을 다시 엽니다. 이후 Computer Use는 새 격리 창이 아니라 이 창에서 "
                         "이미 로그인된 상태로 작동합니다.",
                         "Reopens Chrome with your real profile. Computer Use will then work inside this window — "
                         "already signed in — instead of a fresh isolated window."));
    dialog->addBullet(pick(ko, "지금 열려 있는 Chrome은 잠깐 닫혔다가 다시 열립니다(열려 있던 탭은 복원돼요).",
                           "Any open Chrome is briefly closed and reopened (your tabs are restored)."));
    dialog->addBullet(pick(ko, "이 PC 안에서만 처리됩니다. 로그인 정보는 서버로 전송되지 않아요.",
                           "Stays on this PC only. Logins are never sent to a server."));
    dialog->addBullet(pick(ko, "작업 중 저장하지 않은 웹 양식이 있으면 먼저 저장해 주세요.",
                           "Save any unsaved web forms first."));
    dialog->setButtons(pick(ko, "취소", "Cancel"), pick(ko, "Chrome 열기", "Open Chrome"), true);
    const std::optional<QString> yes = co_await ask(dialog);
    if (!yes || !self)
        co_return;
    const QString result = co_await SettingsRouting::openChromeForZarvo(*p);
    if (self && self->isVisible())
        self->notice(openChromeNotice(result, p->locale() == AppLocale::ko), 2600);
}

QCoro::Task<> SettingsPanel::_runAutoScanNow()
{
    QPointer<SettingsPanel> self(this);
    ZarvoProvider *p = &_provider;
    notice(pick(p->locale() == AppLocale::ko, "메일·노션을 훑는 중…", "Scanning Mail/Notion…"), 1400);
    const int count = co_await p->autoSchedule().runAutoScheduleNow();
    if (!self || !self->isVisible())
        co_return;
    const bool ko = p->locale() == AppLocale::ko;
    self->notice(count <= 0 ? pick(ko, "추가할 새 할일이 없었어요.", "No new tasks found.")
                            : (ko ? QString::fromUtf8("할일 %1개를 추가했어요.").arg(count)
                                  : QStringLiteral("Added %1 task(s).").arg(count)),
                 1800);
}

QCoro::Task<> SettingsPanel::_editMovraEndpoint()
{
    QPointer<SettingsPanel> self(this);
    ZarvoProvider *p = &_provider;
    const bool ko = p->locale() == AppLocale::ko;
    auto *dialog = new SettingsPromptDialog(pick(ko, "24h 에이전트 서버", "24h agent server"), std::nullopt, window());
    dialog->setObjectName(QStringLiteral("movraEndpointDialog"));
    dialog->addText(pick(ko, "Zarvo Movra 코디네이터가 배포된 주소를 입력하세요. (Cloud Run / Fly 등)",
                         "Enter your deployed Zarvo Movra coordinator URL (Cloud Run / Fly).")
                        + QLatin1Char('\n') + pick(ko, "예: ", "e.g. ")
                        + QStringLiteral("https://movra-coordinator-abc123.a.run.app"),
                    true);
    dialog->addField(p->movra().movraEndpoint().value_or(QString()), QStringLiteral("https://your-coordinator.fly.dev"),
                     false, false);
    dialog->setButtons(pick(ko, "취소", "Cancel"), pick(ko, "저장", "Save"), false);
    const std::optional<QString> answer = co_await ask(dialog);
    if (!answer || answer->trimmed().isEmpty())
        co_return;
    const bool saved = co_await p->movra().setMovraEndpoint(answer->trimmed());
    if (!saved && self && self->isVisible())
        self->notice(pick(ko, "코디네이터 주소는 https://로 시작해야 합니다. 저장하지 않았습니다.",
                          "The coordinator URL must use https://. It was not saved."),
                     kStandardNoticeMs);
}

QCoro::Task<> SettingsPanel::_editLocalApiOrigins()
{
    QPointer<SettingsPanel> self(this);
    ZarvoProvider *p = &_provider;
    const bool ko = p->locale() == AppLocale::ko;
    auto *dialog = new SettingsPromptDialog(pick(ko, "로컬 API 허용 웹 출처", "Local API: allowed web origins"),
                                            std::nullopt, window());
    dialog->setObjectName(QStringLiteral("localApiOriginsDialog"));
    dialog->addText(pick(ko, "여기 적은 웹 페이지만 브라우저에서 Zarvo 로컬 API(할 일, 메모)를 읽고 바꿀 수 있습니다. "
                             "이 컴퓨터의 프로그램은 목록 없이도 사용할 수 있습니다. 쉼표로 구분하세요.",
                         "Only web pages from the origins listed here may read and change your tasks and memo "
                         "through Zarvo's local API in a browser. Programs on this computer need no entry. "
                         "Separate origins with commas."),
                    true);
    dialog->addField(p->localServer().allowedOrigins().join(QStringLiteral(", ")),
                     QStringLiteral("http://localhost:3000"), false, false);
    dialog->setButtons(pick(ko, "취소", "Cancel"), pick(ko, "저장", "Save"), false);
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
        self->notice((ko ? QStringLiteral("출처가 아닙니다 (http(s)://호스트[:포트]): ")
                         : QStringLiteral("Not an origin (http(s)://host[:port]): "))
                         + refused.join(QStringLiteral(", ")),
                     kStandardNoticeMs);
        co_return;
    }
    p->localServer().setAllowedOrigins(wanted);
}

QCoro::Task<> SettingsPanel::_toggleMovra()
{
    QPointer<SettingsPanel> self(this);
    ZarvoProvider *p = &_provider;
    MovraController &movra = p->movra();
    if (!movra.isMovraConfigured()) {
        co_await _editMovraEndpoint();
        if (!self || !movra.isMovraConfigured())
            co_return;
    }
    const bool target = !movra.isMovraEnabled();
    const bool ok = co_await movra.setMovraEnabled(target);
    if (!self || !self->isVisible())
        co_return;
    const bool ko = p->locale() == AppLocale::ko;
    self->notice(!ok     ? pick(ko, "서버에 연결하지 못했어요. 주소를 확인해 주세요.",
                                "Could not reach the server. Check the URL.")
                 : target ? pick(ko, "Always-on 켜짐 — 24h 에이전트가 작동을 시작합니다.",
                                 "Always-on enabled — the 24h agent is now active.")
                          : pick(ko, "Always-on 꺼짐.", "Always-on disabled."),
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

void SettingsPanel::_onAboutTileTap()
{
    const QDateTime now = Clock::now();
    if (!_lastAboutTapAt || _lastAboutTapAt->msecsTo(now) > kAboutTapGapMs)
        _aboutTapCount = 0;
    _lastAboutTapAt = now;
    ++_aboutTapCount;
    if (_aboutTapCount >= kAboutTapsToOpen) {
        _aboutTapCount = 0;
        _showDeveloperPasswordDialog();
    }
}

QCoro::Task<> SettingsPanel::_showDeveloperPasswordDialog()
{
    QPointer<SettingsPanel> self(this);
    ZarvoProvider *p = &_provider;
    const bool ko = p->locale() == AppLocale::ko;
    auto *dialog = new SettingsPromptDialog(pick(ko, "개발자 모드", "Developer mode"), std::nullopt, window());
    dialog->setObjectName(QStringLiteral("developerPasswordDialog"));
    dialog->addField(QString(), pick(ko, "비밀번호", "Password"), true, true);
    dialog->setButtons(pick(ko, "취소", "Cancel"), QStringLiteral("OK"), false);
    const std::optional<QString> entry = co_await ask(dialog);
    if (!self || !self->isVisible() || !entry || entry->isEmpty())
        co_return;
    PreferenceStore *prefs = p->storage().isAttached() ? &p->storage().prefs() : nullptr;
    const bool korean = p->locale() == AppLocale::ko;
    const QDateTime now = Clock::now();
    const DeveloperPassword::Check check = DeveloperPassword::verify(prefs, *entry, now);
    if (check == DeveloperPassword::Check::tooSoon) {
        const qint64 seconds = (DeveloperPassword::waitMs(prefs, now) + 999) / 1000;
        self->notice(korean ? QStringLiteral("잘못된 입력이 많습니다. %1초 후에 다시 시도하세요.").arg(seconds)
                            : QStringLiteral("Too many wrong entries. Try again in %1 s.").arg(seconds),
                     kStandardNoticeMs);
        co_return;
    }
    if (check == DeveloperPassword::Check::rejected) {
        self->notice(pick(korean, "비밀번호가 올바르지 않습니다.", "Incorrect password."), kStandardNoticeMs);
        co_return;
    }
    p->setDeveloperMode(true);
    if (self && self->isVisible())
        self->notice(pick(korean, "개발자 모드가 켜졌습니다. 채팅에 원시 오류가 표시됩니다.",
                          "Developer mode on. Raw errors will show in chat."),
                     kStandardNoticeMs);
}
