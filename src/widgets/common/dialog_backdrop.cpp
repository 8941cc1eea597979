/*
 * Filters the application's events for dialogs being shown, hidden, moved or resized, and keeps a
 * scrim for each covered dialog in a hash keyed by the dialog's address. Show leads to cover(),
 * which lays a Scrim over the owner's window; Hide or the dialog's destruction leads to uncover(),
 * which removes it. Moves and resizes repaint the scrim so that the painted shadow stays under the
 * dialog. The scrim in turn filters its window's events to keep the window's size. Both filters
 * return false, so the events go on to their receivers.
 */
#include "widgets/common/dialog_backdrop.h"

#include "theme/app_theme.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kShadowSpread = 22;
constexpr int kShadowOffsetY = 6;

// One scrim: the dim over the whole window and the dialog's shadow.
class Scrim : public QWidget
{
public:
    Scrim(QWidget *window, QDialog *dialog)
        : QWidget(window)
        , _dialog(dialog)
    {
        setObjectName(QStringLiteral("dialogScrim"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            follow();
        return false;
    }

    // Takes the window's full rectangle and goes back on top of its sibling widgets, which would
    // otherwise show undimmed.
    void follow()
    {
        setGeometry(parentWidget()->rect());
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool dark = AppTheme::isDark;
        QColor dim = Qt::black;
        dim.setAlphaF(float(dark ? DialogBackdrop::kDarkDim : DialogBackdrop::kLightDim));
        p.fillRect(rect(), dim);
        // The dialog may be hidden or already deleted when a paint arrives; the dim is then
        // painted without a shadow.
        if (!_dialog || !_dialog->isVisible())
            return;
        // The dialog is its own window; its shadow falls on the scrim under it.
        const QRect frame(mapFromGlobal(_dialog->frameGeometry().topLeft()), _dialog->frameGeometry().size());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The rounded rectangles are filled from the largest inwards and overlap, so their faint
        // alphas add up towards the frame. At i = 22, t is 0 and nothing shows; at i = 2, t is
        // about 0.91 and the dark alpha about 0.083.
        for (int i = kShadowSpread; i > 0; i -= 2) {
            const qreal t = 1.0 - qreal(i) / kShadowSpread;
            QColor c = Qt::black;
            c.setAlphaF(float((dark ? 0.10 : 0.06) * t * t));
            p.setBrush(c);
            p.drawRoundedRect(QRectF(frame).adjusted(-i, -i + kShadowOffsetY, i, i + kShadowOffsetY), 12 + i, 12 + i);
        }
        // A hairline just outside the frame keeps its edge where the dim is
        // as dark as the dialog.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(AppTheme::current(dark).cardBorder, 1));
        p.drawRect(QRectF(frame).adjusted(-0.5, -0.5, 0.5, 0.5));
    }

private:
    QPointer<QDialog> _dialog;
};

} // namespace

DialogBackdrop::DialogBackdrop(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

DialogBackdrop::~DialogBackdrop()
{
    qApp->removeEventFilter(this);
    // Scrims are children of the windows they cover, not of this object. One that went with its
    // window has left a null pointer here, and deleting null does nothing.
    for (const QPointer<QWidget> &scrim : std::as_const(_scrims))
        delete scrim.data();
}

QWidget *DialogBackdrop::scrimOver(QWidget *window) const
{
    for (const QPointer<QWidget> &scrim : _scrims)
        if (scrim && scrim->parentWidget() == window)
            return scrim;
    return nullptr;
}

bool DialogBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The filter sees the events of the whole application, so the cheap type test comes before the
    // cast.
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move && type != QEvent::Resize)
        return false;
    auto *dialog = qobject_cast<QDialog *>(watched);
    if (!dialog)
        return false;
    switch (type) {
    case QEvent::Show:
        cover(dialog);
        break;
    case QEvent::Hide:
        uncover(dialog);
        break;
    default:
        if (QWidget *scrim = _scrims.value(dialog))
            scrim->update();
        break;
    }
    return false;
}

// A dialog that already has an entry keeps its scrim, so a repeated Show does not stack a second
// dim.
void DialogBackdrop::cover(QDialog *dialog)
{
    // A translucent dialog paints its own barrier over the whole window.
    if (!dialog->isWindow() || dialog->testAttribute(Qt::WA_TranslucentBackground) || _scrims.contains(dialog))
        return;
    QWidget *owner = dialog->parentWidget();
    if (!owner)
        return;
    QWidget *window = owner->window();
    auto *scrim = new Scrim(window, dialog);
    scrim->follow();
    scrim->show();
    _scrims.insert(dialog, scrim);
    // The window may be resized while the dialog is up.
    window->installEventFilter(scrim);
    // A dialog can be shown many times; the unique connection keeps a single link to uncover().
    connect(dialog, &QObject::destroyed, this, &DialogBackdrop::uncover, Qt::UniqueConnection);
}

// Uses the pointer as a hash key and never dereferences it. A second call, such as destroyed()
// after Hide, takes a null entry and does nothing.
void DialogBackdrop::uncover(QObject *dialog)
{
    const QPointer<QWidget> scrim = _scrims.take(dialog);
    if (scrim) {
        scrim->hide();
        // Deletion waits for the event loop because this can run inside event delivery; hide()
        // above lifts the dim at once.
        scrim->deleteLater();
    }
}
