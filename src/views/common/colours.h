#pragma once

#include <QColor>

// Colours the code paints itself or hands to item models, where no stylesheet
// rule reaches them. The theme's own values (assets/dark.qss) where it has one.
namespace colours {

constexpr QRgb kText = qRgb(0xf3, 0xf4, 0xf6);        // text on the dark theme
constexpr QRgb kTextOnLight = qRgb(0x11, 0x18, 0x27); // text on the light theme
constexpr QRgb kMuted = qRgb(0x9c, 0xa3, 0xaf);
constexpr QRgb kDanger = qRgb(0xef, 0x44, 0x44); // figures below their limit
constexpr QRgb kWhite = qRgb(0xff, 0xff, 0xff);

// Sales chart: bars fade from the accent to its deeper shade.
constexpr QRgb kChartBarTop = qRgb(0x63, 0x66, 0xf1);
constexpr QRgb kChartBarBottom = qRgb(0x4f, 0x46, 0xe5);
constexpr QRgb kChartGrid = qRgba(128, 128, 128, 40);

// Splash: the product name's letter gradient and the card's shadow.
constexpr QRgb kSplashTitleFrom = qRgb(0x81, 0x8c, 0xf8);
constexpr QRgb kSplashTitleTo = qRgb(0xc0, 0x84, 0xfc);
constexpr QRgb kSplashShadow = qRgba(0, 0, 0, 180);

inline QColor color(QRgb rgba)
{
    return QColor::fromRgba(rgba);
}

} // namespace colours
