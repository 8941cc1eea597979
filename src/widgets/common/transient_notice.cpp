#include "widgets/common/transient_notice.h"

#include "theme/app_theme.h"
#include "widgets/common/spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

TransientNotice::TransientNotice(QWidget *parent, const QString &text, bool busy, const QColor &background)
    : QWidget(parent)
    , _label(new QLabel(text, this))
    , _busy(busy)
    , _background(background)
{
    setObjectName(QStringLiteral("transientNotice"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(10);
    if (busy) {
        layout->addWidget(new Spinner(16, Qt::white, this));
    } else {
        auto *check = new QLabel(QStringLiteral("✔"), this);
        check->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        layout->addWidget(check);
    }
    _label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    _label->setFont(TextStyle{13, QFont::Medium, 0, 0, {}}.font());
    _label->setWordWrap(true);
    layout->addWidget(_label, 1);
    parent->installEventFilter(this);
}

TransientNotice *TransientNotice::show(QWidget *parent, const QString &text, bool busy, const QColor &background,
                                       int durationMs)
{
    auto *notice = new TransientNotice(parent, text, busy, background);
    notice->place();
    notice->QWidget::show();
    notice->raise();
    QTimer::singleShot(durationMs, notice, &QObject::deleteLater);
    return notice;
}

QString TransientNotice::text() const
{
    return _label->text();
}

void TransientNotice::place()
{
    QWidget *p = parentWidget();
    const int width = qMin(p->width() - 32, 560);
    resize(width, sizeHint().height());
    move((p->width() - width) / 2, p->height() - height() - 24);
}

bool TransientNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void TransientNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_background);
    p.drawRoundedRect(rect(), 10, 10);
}
