/*
 * Builds a rounded strip with a mark and a text, and keeps it centred near its parent's bottom
 * edge until a timer deletes it. Both public entry points go through open(), which first takes
 * down the notices among the parent's direct children, then constructs, places, shows and raises
 * the new one. The notice watches its parent's events to follow resizes, so the parent must not be
 * null.
 */
#include "widgets/common/transient_notice.h"

#include "theme/app_theme.h"
#include "widgets/common/spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

const QColor TransientNotice::kProblemRed(0xDC, 0x26, 0x26);

TransientNotice::TransientNotice(QWidget *parent, const QString &text, bool busy, bool problem, const QColor &background)
    : QWidget(parent)
    , _label(new QLabel(text, this))
    , _busy(busy)
    , _problem(problem)
    , _background(background)
{
    setObjectName(QStringLiteral("transientNotice"));
    // Statuses may carry a file name or a model's words.
    _label->setTextFormat(Qt::PlainText);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(10);
    if (busy) {
        layout->addWidget(new Spinner(16, Qt::white, this));
    } else {
        auto *check = new QLabel(problem ? QStringLiteral("⚠") : QStringLiteral("✔"), this);
        check->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        layout->addWidget(check);
    }
    _label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    _label->setFont(TextStyle{13, QFont::Medium, 0, 0, {}}.font());
    _label->setWordWrap(true);
    layout->addWidget(_label, 1);
    // Qt drops a filter whose object is destroyed, so the notice need not remove itself when its
    // time is up.
    parent->installEventFilter(this);
}

TransientNotice *TransientNotice::show(QWidget *parent, const QString &text, bool busy, const QColor &background,
                                       int durationMs)
{
    return open(parent, text, busy, false, background, durationMs);
}

TransientNotice *TransientNotice::showProblem(QWidget *parent, const QString &text, int durationMs)
{
    return open(parent, text, false, true, kProblemRed, durationMs);
}

TransientNotice *TransientNotice::open(QWidget *parent, const QString &text, bool busy, bool problem,
                                       const QColor &background, int durationMs)
{
    // "Analyzing…" still up for seconds after "Done" would say the
    // opposite of what happened: the newer notice takes the older's place.
    for (TransientNotice *old : parent->findChildren<TransientNotice *>(QString(), Qt::FindDirectChildrenOnly)) {
        // deleteLater() acts only once control is back in the event loop, so the old notice is
        // hidden and detached right away.
        old->hide();
        parent->removeEventFilter(old);
        old->setParent(nullptr);
        old->deleteLater();
    }
    auto *notice = new TransientNotice(parent, text, busy, problem, background);
    notice->place();
    // Qualified because this class's static show() hides the one from QWidget.
    notice->QWidget::show();
    notice->raise();
    // With the notice as the receiver, the pending call lapses if a newer notice has replaced it
    // by then.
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
    // A parent 400 wide gives 368, 16 free on each side; from 592 upwards the width stays 560.
    const int width = qMin(p->width() - 32, 560);
    // A wrapped text's height at this width, not at the width it would like:
    // a notice of several paragraphs lost its first and last lines.
    resize(width, hasHeightForWidth() ? heightForWidth(width) : sizeHint().height());
    // Needs the height set just above: a notice 40 high in a parent 600 high lands at y = 536.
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
