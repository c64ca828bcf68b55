#include "app/subject/TSubjectPlacement.h"

#include <cstdlib>

QSize TSubjectPlacement::VideoPanelSize(int sizeMode, QSize source, QSize forced)
{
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
    return std::abs(window.left() - monitor.left()) <= 10 && std::abs(window.top() - monitor.top()) <= 10 &&
           std::abs(window.width() - monitor.width()) <= 10 &&
           std::abs(window.height() - monitor.height()) <= 10;
}

int TSubjectPlacement::UsableMonitor(int index, int monitorCount)
{
    if (monitorCount <= 0)
        return -1;
    if (index >= 0 && index < monitorCount)
        return index;
    return monitorCount - 1;
}

QRect TSubjectPlacement::TestModeWindow(const QRect& window, const QRect& monitor, QSize forced)
{
    QRect r = window;
    if (r.left() < monitor.left() || r.left() > monitor.right())
        r.moveLeft(monitor.left());
    if (r.top() < monitor.top() || r.top() > monitor.bottom())
        r.moveTop(monitor.top());
    r.setSize(forced);
    return r;
}
