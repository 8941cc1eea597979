#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

// Lays a dimmed scrim over the window a dialog belongs to while the dialog
// is shown, with a soft shadow under the dialog's frame, so that a dialog
// stands out against the dark theme's near-black page as well as the light
// one. Watches every dialog of the application; a dialog without a parent
// window, or a translucent one that paints its own barrier, is left alone. The scrim takes no press of its own: a press beside a dialog
// reaches whatever dismissal the dialog has.
class DialogBackdrop : public QObject
{
    Q_OBJECT
public:
    static constexpr qreal kLightDim = 0.32;
    static constexpr qreal kDarkDim = 0.55;

    explicit DialogBackdrop(QObject *parent = nullptr);
    ~DialogBackdrop() override;

    // The scrim laid over `window` now, if any.
    QWidget *scrimOver(QWidget *window) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cover(QDialog *dialog);
    // Also reached from a dialog's destroyed(), when only its address is left.
    void uncover(QObject *dialog);

    QHash<QObject *, QPointer<QWidget>> _scrims;
};
