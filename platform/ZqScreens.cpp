/*
 * Tells which monitor a window is on, as an index into the list of screens. The base class judges
 * by geometry alone, while the Qt version first asks the window for its screen and falls back on
 * geometry if there is no native window yet or its screen is not listed.
 */
#include "platform/ZqScreens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

int ZqScreens::monitorOf(const QWidget* widget) const
{
    const QList<QRect> all = geometries();
    if (!widget || all.isEmpty())
        return 0;
    const QWidget* window = widget->window();
    const QRect frame = window->frameGeometry();
    int best = 0;
    qint64 bestArea = -1;
    for (int i = 0; i < all.size(); ++i) {
        const QRect common = all.at(i).intersected(frame);
        // With monitors at x 0 to 1919 and 1920 to 3839, a frame 800 wide and 600 high at x 1800
        // shares 120 * 600 = 72000 with the first and 680 * 600 = 408000 with the second: index 1.
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        // Strictly greater, so equal shares stay with the lower index.
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (bestArea <= 0) {
        // A window not yet placed: the monitor of its centre, else the first.
        for (int i = 0; i < all.size(); ++i)
            if (all.at(i).contains(frame.center()))
                return i;
        return 0;
    }
    return best;
}

QList<QRect> ZqQtScreens::geometries() const
{
    QList<QRect> out;
    for (QScreen* screen : QGuiApplication::screens())
        out.push_back(screen->geometry());
    return out;
}

int ZqQtScreens::monitorOf(const QWidget* widget) const
{
    // Screens of separate X screens share coordinates: ask the window itself.
    if (widget && widget->window()->windowHandle()) {
        const int i = static_cast<int>(QGuiApplication::screens().indexOf(widget->window()->screen()));
        if (i >= 0)
            return i;
    }
    return ZqScreens::monitorOf(widget);
}

QScreen* ZqQtScreens::screen(int index) const
{
    const QList<QScreen*> all = QGuiApplication::screens();
    return index >= 0 && index < all.size() ? all.at(index) : nullptr;
}
