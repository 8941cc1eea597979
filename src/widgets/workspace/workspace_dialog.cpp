#include "widgets/workspace/workspace_dialog.h"

#include "providers/workspace/workspace_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "theme/workspace_colors.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kDeleteRed(0xEF, 0x44, 0x44);

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;")
                             .arg(AppTheme::current(AppTheme::isDark).secondaryText.name()));
    return label;
}

} // namespace

RailDialog::RailDialog(QWidget *parent)
    : QDialog(parent)
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    setPalette(theme.palette());
    setAutoFillBackground(true);
    // Not modal: a press outside must reach this dialog's filter to dismiss it.
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    qApp->installEventFilter(this);
}

RailDialog::~RailDialog()
{
    qApp->removeEventFilter(this);
}

void RailDialog::present()
{
    setResult(0);
    show();
    raise();
    activateWindow();
}

QPushButton *RailDialog::makeButton(const QString &text, bool filled, const QColor &fill)
{
    auto *button = new QPushButton(text, this);
    // Enter in a field must not press a button.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    if (filled)
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                             " padding: 7px 16px; font-weight: 600; }")
                                  .arg(fill.name()));
    else
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                             " padding: 7px 12px; }")
                                  .arg(theme.secondaryText.name()));
    return button;
}

bool RailDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && isVisible() && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w != this && !isAncestorOf(w) && w->window() != this) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- add / edit

const QList<QPair<QString, QString>> &WorkspaceDialog::presets()
{
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("🤖"), QStringLiteral("학교 로봇 프로젝트")},
        {QStringLiteral("🚀"), QStringLiteral("구글 해커톤")},
        {QStringLiteral("📚"), QStringLiteral("학교 과제 (cycle · web-agent)")},
        {QStringLiteral("💡"), QStringLiteral("모라벨 창업 교육")},
        {QStringLiteral("📈"), QStringLiteral("투자")},
        {QStringLiteral("🗓️"), QStringLiteral("일정")},
    };
    return list;
}

WorkspaceDialog::WorkspaceDialog(ZarvoProvider &provider, std::optional<MemoPage> page, QWidget *parent)
    : RailDialog(parent)
    , _provider(provider)
    , _page(std::move(page))
{
    setObjectName(QStringLiteral("workspaceDialog"));
    setWindowTitle(titleText());
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);

    _title = new QLabel(titleText(), this);
    _title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(theme.mainText.name()));
    column->addWidget(_title);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(4);
    _icon = new QLineEdit(this);
    _icon->setObjectName(QStringLiteral("iconField"));
    _icon->setPlaceholderText(QStringLiteral("🤖"));
    _icon->setAlignment(Qt::AlignCenter);
    _icon->setFixedWidth(64);
    QFont big = _icon->font();
    big.setPixelSize(20);
    _icon->setFont(big);
    _name = new QLineEdit(this);
    _name->setObjectName(QStringLiteral("nameField"));
    _name->setPlaceholderText(QStringLiteral("예: 구글 해커톤"));
    _name->setMinimumWidth(260);
    fields->addWidget(fieldLabel(QStringLiteral("아이콘"), this), 0, 0);
    fields->addWidget(fieldLabel(QStringLiteral("워크스페이스 이름"), this), 0, 1);
    fields->addWidget(_icon, 1, 0);
    fields->addWidget(_name, 1, 1);
    column->addLayout(fields);

    if (_page) {
        _name->setText(WorkspaceColors::displayName(*_page));
        _icon->setText(_page->emoji.value_or(QString()));
    } else {
        column->addWidget(fieldLabel(QStringLiteral("빠른 설정"), this));
        auto *chips = new QGridLayout;
        chips->setSpacing(6);
        int i = 0;
        for (const auto &[icon, name] : presets()) {
            auto *chip = new QPushButton(icon + QLatin1Char(' ') + name, this);
            chip->setAutoDefault(false);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                               " border-radius: 14px; padding: 5px 10px; text-align: left; }")
                                    .arg(theme.card.name(), theme.mainText.name(), theme.cardBorder.name()));
            connect(chip, &QPushButton::clicked, this, [this, icon = icon, name = name] {
                _icon->setText(icon);
                _name->setText(name);
            });
            chips->addWidget(chip, i / 2, i % 2);
            _chips.append(chip);
            ++i;
        }
        column->addLayout(chips);
    }

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = makeButton(QStringLiteral("취소"), false, {});
    _confirm = makeButton(_page ? QStringLiteral("저장") : QStringLiteral("추가"), true, AppTheme::accentBlue);
    actions->addWidget(_cancel);
    actions->addWidget(_confirm);
    column->addLayout(actions);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_confirm, &QPushButton::clicked, this, &WorkspaceDialog::confirm);
    _name->setFocus();
}

QString WorkspaceDialog::titleText() const
{
    return _page ? QStringLiteral("워크스페이스 편집") : QStringLiteral("워크스페이스 추가");
}

void WorkspaceDialog::confirm()
{
    const QString name = _name->text().trimmed();
    const QString icon = _icon->text().trimmed();
    WorkspaceController &ws = _provider.workspaces();
    if (!_page) {
        if (!name.isEmpty() || !icon.isEmpty())
            ws.addWorkspace(name.isEmpty() ? QStringLiteral("새 워크스페이스") : name,
                            icon.isEmpty() ? std::nullopt : std::optional<QString>(icon));
    } else {
        ws.updateWorkspaceMeta(_page->id, icon, name);
    }
    accept();
}

// ---------------------------------------------------------------- delete

WorkspaceDeleteDialog::WorkspaceDeleteDialog(ZarvoProvider &provider, MemoPage page, QWidget *parent)
    : RailDialog(parent)
    , _provider(provider)
    , _page(std::move(page))
{
    setObjectName(QStringLiteral("workspaceDeleteDialog"));
    setWindowTitle(QStringLiteral("워크스페이스 삭제"));
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("워크스페이스 삭제"), this);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(theme.mainText.name()));
    column->addWidget(title);
    // The stored title, not the display name: the user sees exactly what goes.
    _message = new QLabel(QLatin1Char('"') + _page.title + QLatin1Char('"')
                              + QStringLiteral(" 워크스페이스와 이 안의 메모·스케줄·채팅·북마크가 삭제됩니다. 계속할까요?"),
                          this);
    _message->setWordWrap(true);
    _message->setTextFormat(Qt::PlainText);
    _message->setMaximumWidth(360);
    _message->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mainText.name()));
    column->addWidget(_message);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = makeButton(QStringLiteral("취소"), false, {});
    _delete = makeButton(QStringLiteral("삭제"), true, kDeleteRed);
    actions->addWidget(_cancel);
    actions->addWidget(_delete);
    column->addLayout(actions);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_delete, &QPushButton::clicked, this, &WorkspaceDeleteDialog::confirm);
}

QString WorkspaceDeleteDialog::message() const
{
    return _message->text();
}

void WorkspaceDeleteDialog::confirm()
{
    _provider.workspaces().removeWorkspace(_page.id);
    accept();
}
