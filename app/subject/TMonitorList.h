#pragma once

#include <QList>
#include <QRect>
#include <QStringList>

// The texts of the secondary-display monitor list.
class TMonitorList {
public:
    // componentCount monitors as the video component sees them; the screen's
    // rectangles are added only when it reports more of them.
    static QStringList Items(int componentCount, const QList<QRect>& screens, int mainMonitor,
                             bool allowOnPrimary);
};
