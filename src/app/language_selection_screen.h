#pragma once

#include "l10n/strings.h"

#include <QWidget>

#include <functional>
#include <optional>

class LanguageCard;

// First-run choice between English (the default) and Korean. Nothing is
// preselected; the screen stays until a card is clicked.
class LanguageSelectionScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LanguageSelectionScreen(std::function<void(AppLocale)> onSelected, QWidget *parent = nullptr);

    std::optional<AppLocale> hovered() const { return _hovered; }
    LanguageCard *card(AppLocale locale) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LanguageCard *_languageCard(const QString &code, const QString &name, AppLocale locale, const QString &caption,
                                const QString &badge);

    std::function<void(AppLocale)> _onSelected;
    std::optional<AppLocale> _hovered;
    LanguageCard *_en = nullptr;
    LanguageCard *_ko = nullptr;
};

// One selectable card: highlighted while the pointer is over it or the
// keyboard brought the focus to it (Tab, or Left/Right between the cards);
// Enter or Space then chooses it, as a click does.
class LanguageCard : public QWidget
{
    Q_OBJECT
public:
    LanguageCard(const QString &code, const QString &name, const QString &caption, const QString &badge,
                 QWidget *parent = nullptr);

    bool isHighlighted() const { return _highlighted; }

Q_SIGNALS:
    void hoverChanged(bool inside);
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHighlighted(bool on);

    bool _highlighted = false;
    bool _keyboardFocus = false;
    qreal _highlight = 0; // animated 0..1 over 200 ms
    class QLabel *_name = nullptr;
    class QVariantAnimation *_anim = nullptr;
};
