#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the subject window and its video panel go.
class TSubjectPlacement {
public:
    // Space kept between the video and the subject's button bar.
    static constexpr int VideoBarGap = 10;

    // The video panel's size for ComboBoxSubjectOverlayWinSizeMode: 0 the
    // source's size, 1 a quarter, 2 half, 3 double, 4 triple, 5 the forced
    // size; plus a 4-pixel frame. Invalid (empty) when either side is below 1.
    static QSize VideoPanelSize(int sizeMode, QSize source, QSize forced);
    // The panel's top-left for ComboBoxSubjectOverlayWinPosMode: 0 centred,
    // 1 top, 2 right, 3 top right, 4 custom.
    static QPoint VideoPanelPosition(int posMode, QSize window, QSize panel, QPoint custom);
    // A window within 10 pixels of the monitor on every side counts as placed.
    static bool IsPlaced(const QRect& window, const QRect& monitor);
    // The monitor to place the subject window on: the chosen index when that
    // monitor exists, else -1 (the window is not placed, so a missing second
    // monitor never puts it over the operator's).
    static int ChosenMonitor(int index, int monitorCount);
    // The video panel as it goes into the window: scaled down keeping its
    // aspect until it fits the window's width and the room above the button
    // bar (roomHeight), then placed by posMode and kept inside that room.
    static QRect FitVideoPanel(int posMode, QSize window, int roomHeight, QSize panel, QPoint custom);
    // The test-mode window: kept on the monitor with the forced size.
    static QRect TestModeWindow(const QRect& window, const QRect& monitor, QSize forced);
};
