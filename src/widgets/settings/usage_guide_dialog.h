#pragma once

#include "widgets/common/barrier_dialog.h"
#include "widgets/common/glyph_icon.h"

class QPushButton;

// The static three-step guide to the app's main flow: write notes, the AI
// makes tasks of them, the chat does the rest.
class UsageGuideDialog : public BarrierDialog
{
    Q_OBJECT
public:
    UsageGuideDialog(bool korean, bool dark, QWidget *parent = nullptr);

    QString subtitleText() const { return _subtitle; }
    QStringList stepTitles() const { return _titles; }
    QStringList stepBodies() const { return _bodies; }
    QPushButton *gotItButton() const { return _gotIt; }
    QWidget *closeIcon() const { return _closeIcon; }

protected:
    QRect cardRect() const override;
    // Keys go to the dialog from the start: Space confirms, Escape closes.
    void showEvent(QShowEvent *event) override;

private:
    static constexpr int kCardWidth = 460;
    QWidget *_usageGuideStep(int number, GlyphIcon::Kind icon, const QString &title, const QString &body,
                             bool isLast = false);

    bool _dark;
    QString _subtitle;
    QStringList _titles;
    QStringList _bodies;
    QPushButton *_gotIt;
    QWidget *_closeIcon;
};
