#include "app/settings/ZqVclColor.h"

#include <QGuiApplication>
#include <QPalette>

#include <optional>

namespace {

std::optional<QPalette::ColorRole> PaletteRole(int index)
{
    switch (index) {
    case 4:
        return QPalette::Window; // menu
    case 5:
        return QPalette::Base; // window
    case 7:
        return QPalette::WindowText; // menu text
    case 8:
        return QPalette::Text; // window text
    case 13:
        return QPalette::Highlight;
    case 14:
        return QPalette::HighlightedText;
    case 15:
        return QPalette::Button; // button face
    case 16:
        return QPalette::Mid; // button shadow
    case 18:
        return QPalette::ButtonText;
    case 20:
        return QPalette::Light; // button highlight
    case 21:
        return QPalette::Shadow; // 3D dark shadow
    case 22:
        return QPalette::Midlight; // 3D light
    case 23:
        return QPalette::ToolTipText; // info text
    case 24:
        return QPalette::ToolTipBase; // info background
    case 26:
        return QPalette::Link; // hot light
    default:
        return std::nullopt;
    }
}

// Windows' own defaults for the system colours no palette role matches.
QColor FixedSystemColor(int index)
{
    switch (index) {
    case 0:
        return QColor(200, 200, 200); // scroll bar
    case 1:
        return QColor(0, 0, 0); // desktop
    case 2:
        return QColor(153, 180, 209); // active caption
    case 3:
        return QColor(191, 205, 219); // inactive caption
    case 6:
        return QColor(100, 100, 100); // window frame
    case 9:
        return QColor(0, 0, 0); // caption text
    case 10:
        return QColor(180, 180, 180); // active border
    case 11:
        return QColor(244, 247, 252); // inactive border
    case 12:
        return QColor(171, 171, 171); // application workspace
    case 17:
        return QColor(109, 109, 109); // grey text
    case 19:
        return QColor(67, 78, 84); // inactive caption text
    case 25:
        return QColor(0, 0, 0); // unused slot
    case 27:
        return QColor(185, 209, 234); // gradient active caption
    case 28:
        return QColor(215, 228, 242); // gradient inactive caption
    case 29:
        return QColor(51, 153, 255); // menu highlight
    case 30:
        return QColor(240, 240, 240); // menu bar
    default:
        return QColor();
    }
}

} // namespace

QColor ZQ_TColorToQColor(int32_t color)
{
    const auto u = static_cast<uint32_t>(color);
    if ((u & 0xFFFFFF00u) == 0xFF000000u) {
        const int index = static_cast<int>(u & 0xFF);
        if (const auto role = PaletteRole(index); role && qGuiApp)
            return QGuiApplication::palette().color(QPalette::Active, *role);
        if (index == 17 && qGuiApp)
            return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
        return FixedSystemColor(index);
    }
    if ((u & 0xFF000000u) != 0)
        return QColor(); // clNone, clDefault and other special values
    return QColor(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                  static_cast<int>((u >> 16) & 0xFF));
}

int32_t ZQ_QColorToTColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}
