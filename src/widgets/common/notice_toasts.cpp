#include "widgets/common/notice_toasts.h"

#include "theme/app_theme.h"
#include "widgets/common/picture_effect.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Hands each notice to the window's toasts while they exist; a notice that
// comes once the window is gone is not taken, and the caller logs it.
class ToastNotifier : public DesktopNotifier
{
public:
    explicit ToastNotifier(NoticeToasts *toasts)
        : _toasts(toasts)
    {
    }

    QCoro::Task<bool> notify(QString, QString title, QString body) override
    {
        if (!_toasts)
            co_return false;
        _toasts->add(title, body);
        co_return true;
    }
    QCoro::Task<bool> reachable() override { co_return !_toasts.isNull(); }

private:
    QPointer<NoticeToasts> _toasts;
};

const char kToastName[] = "noticeToast";

} // namespace

NoticeToasts::NoticeToasts(QWidget *window)
    : QWidget(window)
    , _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(8);
    setAttribute(Qt::WA_TranslucentBackground);
    window->installEventFilter(this);
    hide();
}

std::shared_ptr<DesktopNotifier> NoticeToasts::notifier() { return std::make_shared<ToastNotifier>(this); }

void NoticeToasts::setLook(bool dark, AppLocale locale)
{
    if (dark == _dark && locale == _locale)
        return;
    _dark = dark;
    _locale = locale;
    restyle();
}

void NoticeToasts::add(const QString &title, const QString &body)
{
    auto *toast = new QFrame(this);
    toast->setObjectName(QLatin1String(kToastName));
    toast->setFixedWidth(kWidth);
    auto *row = new QHBoxLayout(toast);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleLabel = new QLabel(title, toast);
    titleLabel->setObjectName(QStringLiteral("noticeTitle"));
    titleLabel->setWordWrap(true);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(AppTheme::font(13, QFont::Bold));
    auto *bodyLabel = new QLabel(body, toast);
    bodyLabel->setObjectName(QStringLiteral("noticeBody"));
    bodyLabel->setWordWrap(true);
    bodyLabel->setTextFormat(Qt::PlainText);
    bodyLabel->setFont(AppTheme::font(12));
    bodyLabel->setVisible(!body.isEmpty());
    texts->addWidget(titleLabel);
    texts->addWidget(bodyLabel);
    row->addLayout(texts, 1);
    auto *close = new QPushButton(toast);
    close->setObjectName(QStringLiteral("noticeClose"));
    close->setCursor(Qt::PointingHandCursor);
    close->setFlat(true);
    row->addWidget(close, 0, Qt::AlignTop);
    connect(close, &QPushButton::clicked, toast, [this, toast] {
        toast->hide();
        toast->deleteLater();
        _column->removeWidget(toast);
        if (count() == 0)
            hide();
        else
            place();
    });
    // Drawn from its picture: the notice stands over the board, whose every
    // animation frame beneath it repainted the notice and laid its wrapped
    // texts out again.
    toast->setGraphicsEffect(new PictureEffect(toast));
    _column->insertWidget(0, toast);
    restyle();
    // A hidden stack is shown where it will stand and with no height, so that
    // showing it marks nothing of the window to repaint: where it stood before
    // (the window's top left, the first time) the views were painted again.
    if (isHidden() && parentWidget())
        setGeometry(parentWidget()->width() - kWidth - kMargin, parentWidget()->height() - kMargin, kWidth, 0);
    show();
    raise();
    place();
    // Once the new texts are polished, their height is known.
    QTimer::singleShot(0, this, [this] { place(); });
}

int NoticeToasts::count() const { return _column->count(); }

QStringList NoticeToasts::texts() const
{
    QStringList out;
    for (int i = 0; i < _column->count(); ++i) {
        QWidget *toast = _column->itemAt(i)->widget();
        if (!toast)
            continue;
        const QLabel *title = toast->findChild<QLabel *>(QStringLiteral("noticeTitle"));
        const QLabel *body = toast->findChild<QLabel *>(QStringLiteral("noticeBody"));
        out.append(title->text() + QLatin1Char('\n') + body->text());
    }
    return out;
}

void NoticeToasts::restyle()
{
    const ThemeData theme = AppTheme::current(_dark);
    const S s{_locale};
    for (int i = 0; i < _column->count(); ++i) {
        QWidget *toast = _column->itemAt(i)->widget();
        if (!toast)
            continue;
        toast->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"
                                            "QLabel#noticeTitle { color: %4; } QLabel#noticeBody { color: %5; }"
                                            "QPushButton#noticeClose { color: %6; border: none; padding: 2px 6px; }")
                                 .arg(QLatin1String(kToastName), theme.card.name(), theme.cardBorder.name(),
                                      theme.mainText.name(), theme.secondaryText.name(), theme.primary.name()));
        auto *close = toast->findChild<QPushButton *>(QStringLiteral("noticeClose"));
        close->setText(s.tx("NoticeToasts", "OK"));
        close->setToolTip(s.tx("NoticeToasts", "Close this notice"));
        close->setFont(AppTheme::font(12, QFont::DemiBold));
    }
}

void NoticeToasts::place()
{
    QWidget *window = parentWidget();
    if (!window || !isVisible())
        return;
    // Word-wrapped texts: the height follows from the width.
    _column->invalidate();
    _column->activate();
    const int wanted = _column->hasHeightForWidth() ? _column->totalHeightForWidth(kWidth) : _column->totalSizeHint().height();
    const int h = std::max(0, std::min(wanted, window->height() - kClearTop - kMargin));
    setGeometry(window->width() - kWidth - kMargin, window->height() - kMargin - h, kWidth, h);
    raise();
}

bool NoticeToasts::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        place();
    return QWidget::eventFilter(watched, event);
}
