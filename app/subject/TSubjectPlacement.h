#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the subject window and its video panel go.
class TSubjectPlacement {
public:
    // The video panel's size for ComboBoxSubjectOverlayWinSizeMode: 0 the
    // source's size, 1 a quarter, 2 half, 3 double, 4 triple, 5 the forced
    // size; plus a 4-pixel frame. Invalid (empty) when either side is below 1.
    static QSize VideoPanelSize(int sizeMode, QSize source, QSize forced);
    // The panel's top-left for ComboBoxSubjectOverlayWinPosMode: 0 centred,
    // 1 top, 2 right, 3 top right, 4 custom.
    static QPoint VideoPanelPosition(int posMode, QSize window, QSize panel, QPoint custom);
    // A window within 10 pixels of the monitor on every side counts as placed.
    static bool IsPlaced(const QRect& window, const QRect& monitor);
    // The monitor to use for a stored index: the index itself when it exists,
    // else the last monitor; -1 when there is none.
    static int UsableMonitor(int index, int monitorCount);
    // The test-mode window: kept on the monitor with the forced size.
    static QRect TestModeWindow(const QRect& window, const QRect& monitor, QSize forced);
};
