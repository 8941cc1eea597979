#pragma once

#include <QColor>

// A task card's measures. The card's layouts are built from them, and the
// card adds them up the same way to give the height of a card it has not
// made, so the board can place thousands of tasks with a few dozen cards.
namespace CardGeometry {
inline constexpr int kCardGap = 6;             // space under each full card
inline constexpr qreal kFrameRadius = 10;
inline constexpr int kFullTitleLines = 100;
inline constexpr int kCompactTitleLines = 2;
// Full card: the content row's margins and gaps, the fixed sizes of its
// marks and buttons, the column's gaps.
inline constexpr int kFullMarginLeft = 10;
inline constexpr int kFullMarginRight = 8;
inline constexpr int kFullMarginV = 10;
inline constexpr int kRowSpacing = 8;
inline constexpr int kBarWidth = 4;
inline constexpr int kBarHeight = 28;
inline constexpr int kCheckboxSize = 18;
inline constexpr int kIconSize = 16;
inline constexpr int kStarsSize = 22;
inline constexpr int kClarifySize = 20;
inline constexpr int kColumnSpacing = 5;
inline constexpr int kChipGap = 6;
inline constexpr int kChipLineGap = 4;
inline constexpr int kSubtaskTopMargin = 2;
// Compact card.
inline constexpr int kCompactMarginLeft = 9;
inline constexpr int kCompactMarginRight = 8;
inline constexpr int kCompactMarginV = 8;
inline constexpr int kCompactSpacing = 6;
inline constexpr int kCompactStarsSize = 20;
// Below this width a full card keeps its title readable: tighter margins,
// its buttons stacked in a column at the right, no decorative drag handle.
inline constexpr int kNarrowWidth = 260;
inline constexpr int kNarrowMarginLeft = 8;
inline constexpr int kNarrowMarginRight = 6;
inline constexpr int kNarrowRowSpacing = 6;
inline constexpr int kNarrowIconSpacing = 4;

inline const QColor kCompletedText(0x9C, 0xA3, 0xAF);
inline const QColor kSubtaskBlue(0x25, 0x63, 0xEB);
inline const QColor kClarifyAmber(0xD9, 0x77, 0x06);
inline const QColor kDoneGreen(0x16, 0xA3, 0x4A);
} // namespace CardGeometry
