/*
 * Stateless arithmetic that sizes and places the subject window and its video panel. FitVideoPanel
 * shrinks a panel, asks VideoPanelPosition for its spot and then clamps that spot, while the other
 * methods stand alone.
 */
#include "app/subject/TSubjectPlacement.h"

#include <algorithm>
#include <cstdlib>

QSize TSubjectPlacement::VideoPanelSize(int sizeMode, QSize source, QSize forced)
{
    // The forced size stands for mode 5 and for any unknown mode, as the default case changes
    // nothing.
    int w = forced.width();
    int h = forced.height();
    switch (sizeMode) {
    case 0:
        w = source.width();
        h = source.height();
        break;
    case 1:
        w = source.width() / 4;
        h = source.height() / 4;
        break;
    case 2:
        w = source.width() / 2;
        h = source.height() / 2;
        break;
    case 3:
        w = source.width() * 2;
        h = source.height() * 2;
        break;
    case 4:
        w = source.width() * 3;
        h = source.height() * 3;
        break;
    default:
        break;
    }
    // Checked before the frame is added, which would hide an empty side: a source 3 wide at a
    // quarter gives 0.
    if (w < 1 || h < 1)
        return {};
    return {w + 4, h + 4};
}

QPoint TSubjectPlacement::VideoPanelPosition(int posMode, QSize window, QSize panel, QPoint custom)
{
    const int W = window.width();
    const int H = window.height();
    const int w = panel.width();
    const int h = panel.height();
    switch (posMode) {
    case 0:
        return {(W - w) / 2, (H - h) / 2};
    case 1:
        return {(W - w) / 2, 20};
    case 2:
        return {W - w - 20, (H - h) / 2};
    case 3:
        return {W - w - 20, 20};
    case 4:
        return custom;
    default:
        return {(W - w) / 2, (H - h) / 2};
    }
}

bool TSubjectPlacement::IsPlaced(const QRect& window, const QRect& monitor)
{
    // Width and height are compared rather than the far edges, so the right edge can be up to 20
    // pixels off.
    return std::abs(window.left() - monitor.left()) <= 10 && std::abs(window.top() - monitor.top()) <= 10 &&
           std::abs(window.width() - monitor.width()) <= 10 &&
           std::abs(window.height() - monitor.height()) <= 10;
}

int TSubjectPlacement::ChosenMonitor(int index, int monitorCount)
{
    return index >= 0 && index < monitorCount ? index : -1;
}

QRect TSubjectPlacement::FitVideoPanel(int posMode, QSize window, int roomHeight, QSize panel, QPoint custom)
{
    // Both sides are at least 1, which also keeps the upper bound of std::clamp from falling below
    // its lower one.
    const QSize room(std::max(1, window.width()), std::clamp(roomHeight, 1, std::max(1, window.height())));
    QSize fitted = panel;
    if (fitted.width() > room.width() || fitted.height() > room.height())
        fitted.scale(room, Qt::KeepAspectRatio);
    // Scaling can round a very flat panel's side down to 0, and an invalid size is negative.
    fitted = fitted.expandedTo(QSize(1, 1));
    // Centring uses the whole window, so the clamp may move the panel up: 1064x600 in a 1280x720
    // window with 600 of room gets y 60, then 0.
    const QPoint at = VideoPanelPosition(posMode, window, fitted, custom);
    return {QPoint(std::clamp(at.x(), 0, room.width() - fitted.width()),
                   std::clamp(at.y(), 0, room.height() - fitted.height())),
            fitted};
}

QRect TSubjectPlacement::TestModeWindow(const QRect& window, const QRect& monitor, QSize forced)
{
    QRect r = window;
    // Only the top-left corner is brought back, so a large forced size may still reach past the
    // monitor.
    if (r.left() < monitor.left() || r.left() > monitor.right())
        r.moveLeft(monitor.left());
    if (r.top() < monitor.top() || r.top() > monitor.bottom())
        r.moveTop(monitor.top());
    r.setSize(forced);
    return r;
}
