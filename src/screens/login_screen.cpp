#include "screens/login_screen.h"

#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

LoginScreen::LoginScreen(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _title(new QLabel(this))
    , _notice(new QLabel(this))
{
    setObjectName(QStringLiteral("loginScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *word = new QLabel(QStringLiteral("ZARVO"), this);
    word->setFont(TextStyle{36, QFont::ExtraBold, 6, 0, {}}.font());
    word->setAlignment(Qt::AlignCenter);
    word->setStyleSheet(QStringLiteral("color: #2563EB; background: transparent;"));
    layout->addWidget(word);
    layout->addSpacing(24);
    _title->setAlignment(Qt::AlignCenter);
    _notice->setAlignment(Qt::AlignCenter);
    _notice->setWordWrap(true);
    layout->addWidget(_title);
    layout->addWidget(_notice);
    layout->addStretch(1);
    refresh();
}

void LoginScreen::refresh()
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    const S s = _provider.s();
    _title->setFont(theme.titleLarge.font());
    _title->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(theme.mainText.name()));
    _title->setText(s.pick("로그인", "Sign in"));
    _notice->setFont(theme.bodyMedium.font());
    _notice->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(theme.secondaryText.name()));
    _notice->setText(s.pick("Google 로그인은 아직 이 빌드에서 사용할 수 없습니다.",
                            "Google sign-in is not available in this build yet."));
    update();
}

void LoginScreen::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current(AppTheme::isDark).scaffold);
    QWidget::paintEvent(event);
}
