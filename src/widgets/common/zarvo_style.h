#pragma once

#include <QProxyStyle>

// What the palette cannot reach, for the whole application: thin scroll
// bars without arrow buttons over a clear track, and context menus in the
// theme's surface and border colours, in the brightness it was last
// installed with.
//
// A style instead of an application style sheet: with a sheet set, Qt
// polishes and paints every widget through its style-sheet style, and the
// home screen took twice as long to come up.
class ZarvoStyle : public QProxyStyle
{
public:
    static constexpr int kScrollBarExtent = 8;
    static constexpr int kSliderMin = 28;
    static constexpr int kMenuVPadding = 5;
    static constexpr int kItemMargin = 5; // left and right of each item
    static constexpr int kItemPadLeft = 14;
    static constexpr int kItemPadRight = 22;
    static constexpr int kItemPadV = 6;
    static constexpr int kItemRadius = 6;
    static constexpr int kSeparatorMarginV = 4;
    static constexpr int kSeparatorMarginH = 10;
    static constexpr int kIconPadLeft = 8;

    ZarvoStyle();

    // The style the application runs with, in this brightness; installs it
    // the first time.
    static void install(bool dark);
    bool dark() const { return _dark; }

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;

private:
    bool _dark = false;
};
