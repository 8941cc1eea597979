#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// One text style of the theme: size in pixels, weight, extras.
struct TextStyle
{
    int pixelSize = 13;
    QFont::Weight weight = QFont::Normal;
    qreal letterSpacing = 0;
    qreal lineHeight = 0; // 0: the font's own
    QColor color;

    QFont font() const;
};

// The look of one brightness. Built anew on every read of lightTheme() or
// darkTheme(); views take colours from here, never from literals of their own.
struct ThemeData
{
    bool dark = false;
    QColor scaffold;
    QColor primary, onPrimary;
    QColor secondary, onSecondary;
    QColor error, onError;
    QColor surface, onSurface;
    QColor background, onBackground;
    QColor appBar;
    QColor card, cardBorder;
    int cardRadius = 12;
    QColor divider;
    QColor mainText, secondaryText, smallText;

    TextStyle displayLarge, headlineMedium, titleLarge, titleMedium;
    TextStyle bodyLarge, bodyMedium, bodySmall, labelSmall;

    QPalette palette() const;
};

namespace AppTheme {

ThemeData lightTheme();
ThemeData darkTheme();
inline ThemeData current(bool dark) { return dark ? darkTheme() : lightTheme(); }

// Process-wide mirror of the state object's dark-mode flag, for views that
// pick colours without subscribing to the state.
extern bool isDark;

// Inter first; Nanum Barun Gothic, drawn to sit beside a Latin sans,
// supplies the Korean glyphs Inter lacks (Nanum Gothic where it is missing),
// and Noto Color Emoji the workspaces' emoji.
QStringList fontFamilies();

// The Nanum faces come in regular and bold only, while Inter has every
// weight: a medium text would set its Latin letters heavier than its Hangul.
// Weights below semi-bold are taken to regular, so a mixed line reads in one
// weight.
QFont::Weight matchedWeight(QFont::Weight weight);
// The theme's family stack at this size and (matched) weight.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

inline const QColor accentBlue{0x25, 0x63, 0xEB};

} // namespace AppTheme
