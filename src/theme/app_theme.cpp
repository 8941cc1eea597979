/*
 * Builds the light and dark looks and turns them into Qt fonts and a palette. lightTheme() and
 * darkTheme() set the colours first and then call fillTextStyles(), which copies the text colours
 * into the styles. TextStyle::font() goes through AppTheme::font(), so the styles share one family
 * list and one weight matching. Themes are plain values; changing one affects no other.
 */
#include "theme/app_theme.h"

namespace AppTheme {
// The theme builders here do not read it, and current() takes its own flag.
bool isDark = false;

QStringList fontFamilies()
{
    // Order matters: Qt looks for each glyph in the families from left to right.
    return {QStringLiteral("Inter"), QStringLiteral("NanumBarunGothic"), QStringLiteral("NanumGothic"),
            QStringLiteral("Noto Color Emoji")};
}
QFont::Weight matchedWeight(QFont::Weight weight)
{
    // Below semi-bold the Korean face has only its regular, so the Latin
    // letters take theirs too; from semi-bold up it falls back to its bold,
    // which sits well beside Inter's semi-bold and bold alike.
    return weight < QFont::DemiBold ? QFont::Normal : weight;
}

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setFamilies(fontFamilies());
    f.setPixelSize(pixelSize);
    f.setWeight(matchedWeight(weight));
    return f;
}

} // namespace AppTheme

QFont TextStyle::font() const
{
    QFont f = AppTheme::font(pixelSize, weight);
    // Absolute spacing counts in pixels: displayLarge's -0.5 draws letters half a pixel closer.
    // lineHeight and color have no place in a QFont, so a view must take them from the style.
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

namespace {

// Runs last: it copies mainText, secondaryText and smallText as they are now, and later changes to
// them would not reach the styles.
void fillTextStyles(ThemeData &t)
{
    t.displayLarge = {28, QFont::Bold, -0.5, 0, t.mainText};
    t.headlineMedium = {20, QFont::DemiBold, 0, 0, t.mainText};
    t.titleLarge = {17, QFont::DemiBold, 0, 0, t.mainText};
    t.titleMedium = {15, QFont::DemiBold, 0, 0, t.mainText};
    t.bodyLarge = {14, QFont::Normal, 0, 1.6, t.mainText};
    t.bodyMedium = {13, QFont::Normal, 0, 0, t.secondaryText};
    t.bodySmall = {12, QFont::Normal, 0, 0, t.smallText};
    // Medium is drawn as regular here, through matchedWeight().
    t.labelSmall = {10, QFont::Medium, 0.5, 0, t.smallText};
}

} // namespace

namespace AppTheme {

ThemeData lightTheme()
{
    ThemeData t;
    t.dark = false;
    t.scaffold = QColor(0xFA, 0xFA, 0xFB);
    t.primary = QColor(0x5B, 0x7F, 0xD7);
    t.onPrimary = Qt::white;
    t.secondary = QColor(0x4F, 0x7D, 0xF3);
    t.onSecondary = Qt::white;
    t.error = QColor(0xDC, 0x26, 0x26);
    t.onError = Qt::white;
    t.surface = Qt::white;
    t.onSurface = QColor(0x11, 0x18, 0x27);
    t.background = Qt::white;
    t.onBackground = Qt::black;
    // A copy, so scaffold must be set before it.
    t.appBar = t.scaffold;
    t.card = Qt::white;
    t.cardBorder = QColor(0xE5, 0xE7, 0xEB);
    t.cardRadius = 12;
    t.divider = QColor(0xF3, 0xF4, 0xF6);
    t.mainText = QColor(0x11, 0x18, 0x27);
    t.secondaryText = QColor(0x4B, 0x55, 0x63);
    t.smallText = QColor(0x9C, 0xA3, 0xAF);
    fillTextStyles(t);
    return t;
}

ThemeData darkTheme()
{
    ThemeData t;
    t.dark = true;
    t.scaffold = QColor(0x12, 0x12, 0x12);
    t.primary = QColor(0x5B, 0x7F, 0xD7);
    t.onPrimary = Qt::white;
    t.secondary = QColor(0x6D, 0x93, 0xF7);
    t.onSecondary = Qt::white;
    t.error = QColor(0xEF, 0x44, 0x44);
    // Black here, while the light theme puts white on its darker red.
    t.onError = Qt::black;
    t.surface = QColor(0x18, 0x18, 0x18);
    t.onSurface = QColor(0xE4, 0xE4, 0xE4);
    t.background = QColor(0x12, 0x12, 0x12);
    t.onBackground = Qt::white;
    t.appBar = t.scaffold;
    t.card = QColor(0x1E, 0x1E, 0x1E);
    t.cardBorder = QColor(0x2A, 0x2A, 0x2A);
    t.cardRadius = 10;
    t.divider = QColor(0x2A, 0x2A, 0x2A);
    t.mainText = QColor(0xE4, 0xE4, 0xE4);
    t.secondaryText = QColor(0xB8, 0xB8, 0xB8);
    t.smallText = QColor(0x9C, 0xA3, 0xAF);
    fillTextStyles(t);
    return t;
}

} // namespace AppTheme

// Each role is set without a colour group, so active, inactive and disabled widgets get the same
// colours; roles not named here keep the default palette's values.
QPalette ThemeData::palette() const
{
    QPalette p;
    p.setColor(QPalette::Window, scaffold);
    p.setColor(QPalette::WindowText, mainText);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, card);
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, onSurface);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onPrimary);
    p.setColor(QPalette::PlaceholderText, smallText);
    p.setColor(QPalette::ToolTipBase, card);
    p.setColor(QPalette::ToolTipText, mainText);
    p.setColor(QPalette::Link, secondary);
    p.setColor(QPalette::Mid, divider);
    return p;
}
