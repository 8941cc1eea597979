#pragma once

#include "widgets/common/glyph_icon.h"

#include <QDialog>

class QPushButton;

// The static three-step guide to the app's main flow: write notes, the AI
// makes tasks of them, the chat does the rest.
class UsageGuideDialog : public QDialog
{
    Q_OBJECT
public:
    UsageGuideDialog(bool korean, bool dark, QWidget *parent = nullptr);

    QStringList stepTitles() const { return _titles; }
    QPushButton *gotItButton() const { return _gotIt; }
    QWidget *closeIcon() const { return _closeIcon; }

private:
    QWidget *_usageGuideStep(int number, GlyphIcon::Kind icon, const QString &title, const QString &body,
                             bool isLast = false);

    bool _dark;
    QStringList _titles;
    QPushButton *_gotIt;
    QWidget *_closeIcon;
};
