#pragma once

#include "models/link_health.h"

#include <QColor>

// The colour that carries an integration's state wherever it is shown:
// green when connected, red when refused, amber when offline, grey else.
inline QColor linkStateColor(LinkState state, bool dark)
{
    switch (state) {
    case LinkState::connected:
        return dark ? QColor(0x4A, 0xDE, 0x80) : QColor(0x15, 0x80, 0x3D);
    case LinkState::refused:
        return dark ? QColor(0xF8, 0x71, 0x71) : QColor(0xDC, 0x26, 0x26);
    case LinkState::offline:
        return dark ? QColor(0xFB, 0xBF, 0x24) : QColor(0xB4, 0x53, 0x09);
    case LinkState::connecting:
    case LinkState::notConnected:
        break;
    }
    return dark ? QColor(0x9C, 0xA3, 0xAF) : QColor(0x6B, 0x72, 0x80);
}
