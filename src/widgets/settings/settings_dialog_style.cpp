/*
 * Builds the style sheets of the settings tile and dialogs, and places their cards. The sheets
 * select on dynamic properties, "role" on labels, "kind" and "emphasized" on buttons, so a widget
 * gets its look by carrying a property. They are plain strings filled with theme colours: a theme
 * change needs a new string.
 */
#include "widgets/settings/settings_dialog_style.h"

#include "theme/app_theme.h"

#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace SettingsStyle {

// QColor::name() leaves the alpha out, so translucent colours are written this way, with alpha
// scaled from 0..1 to 0..255: 0.08 gives 20, 0.26 gives 66.
QString rgba(const QColor &c, qreal alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(qRound(alpha * 255));
}

QString buttonCss(bool dark, const QColor &accent)
{
    const ThemeData t = AppTheme::current(dark);
    // The chip's hover rule has to stay last: it is as specific as the emphasized rule, and of
    // equal rules the later one wins. Moved up, emphasized chips would stop reacting to the mouse.
    return QStringLiteral(
               "QPushButton[kind=\"filled\"] { background: %1; color: white; border: none; border-radius: 8px;"
               " padding: 6px 14px; font-weight: 600; }"
               "QPushButton[kind=\"filled\"]:disabled { background: %2; color: %3; }"
               "QPushButton[kind=\"text\"] { background: transparent; color: %4; border: none; border-radius: 8px;"
               " padding: 6px 10px; font-weight: 600; }"
               "QPushButton[kind=\"text\"]:hover { background: %5; }"
               "QPushButton[kind=\"text\"]:disabled { color: %3; }"
               "QPushButton[kind=\"chip\"] { background: %5; color: %6; border: none; border-radius: 6px;"
               " padding: 3px 8px; font-size: 10pt; font-weight: 600; }"
               "QPushButton[kind=\"chip\"][emphasized=\"true\"] { background: %7; color: %4; }"
               "QPushButton[kind=\"chip\"]:hover { background: %8; }")
        .arg(accent.name(), t.divider.name(), t.secondaryText.name(), accent.name(), rgba(accent, 0.08),
             t.mainText.name(), rgba(accent, 0.18), rgba(accent, 0.26));
}

QString tileTextCss(bool dark)
{
    const ThemeData t = AppTheme::current(dark);
    return QStringLiteral("QLabel { background: transparent; }"
                          "QLabel[role=\"label\"] { color: %1; }"
                          "QLabel[role=\"value\"] { color: %2; }")
        .arg(t.mainText.name(), t.secondaryText.name());
}

QString dialogCss(bool dark)
{
    const ThemeData t = AppTheme::current(dark);
    // The radio indicator is 12 wide plus 2 of border on each side, 16 in all, so a radius of 8
    // makes it a circle.
    return QStringLiteral("QDialog { background: %1; }"
                          "QLabel { color: %2; background: transparent; }"
                          "QLabel[role=\"help\"] { color: %3; }"
                          "QLineEdit, QPlainTextEdit { background: %4; color: %2; border: 1px solid %5;"
                          " border-radius: 8px; padding: 6px 8px; }"
                          "QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid %6; }"
                          "QRadioButton { color: %2; padding: 3px 0; spacing: 10px; }"
                          "QRadioButton::indicator { width: 12px; height: 12px; border-radius: 8px;"
                          " border: 2px solid %3; background: transparent; }"
                          "QRadioButton::indicator:checked { border: 2px solid %6; background: qradialgradient("
                          "cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 %6, stop:0.55 %6, stop:0.6 transparent,"
                          " stop:1 transparent); }")
               .arg(t.card.name(), t.mainText.name(), t.secondaryText.name(), t.surface.name(), t.cardBorder.name(),
                    AppTheme::accentBlue.name())
        + buttonCss(dark, AppTheme::accentBlue);
}

QString cardCss(bool dark)
{
    const ThemeData t = AppTheme::current(dark);
    return QStringLiteral("QFrame#dialogCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
        .arg(t.surface.name(), t.cardBorder.name());
}

QRect centredCard(const QSize &barrier, const QWidget *card, int maxWidth)
{
    constexpr int kEdge = 16;
    // With a barrier of 400 x 300 and a maxWidth of 424, width is 400 - 32 = 368. The height is
    // asked for that width, as wrapped labels grow taller when narrower; a wanted 350 is cut to
    // 300 - 32 = 268.
    const int width = std::max(0, std::min(maxWidth, barrier.width() - 2 * kEdge));
    const int wanted = card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
    const int height = std::max(0, std::min(wanted, barrier.height() - 2 * kEdge));
    return QRect((barrier.width() - width) / 2, (barrier.height() - height) / 2, width, height);
}

void setKind(QPushButton *button, const char *kind)
{
    button->setProperty("kind", QLatin1String(kind));
    button->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default, so Enter in a text field could press one of
    // them.
    button->setAutoDefault(false);
    // Property selectors are matched when a widget is polished; without this pair a changed "kind"
    // could keep the old look.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

} // namespace SettingsStyle
