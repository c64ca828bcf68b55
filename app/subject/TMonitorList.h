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

    // One row per monitor number (the list's index is the number).
    struct Row {
        QString text;
        // A row that only keeps the numbers in step stays out of sight.
        bool shown = true;
        bool connected = true;
    };
    // The monitors that are there and, when the chosen one is not, rows up to
    // it, the chosen one marked as not connected: a monitor unplugged for a
    // moment stays chosen until the operator chooses another.
    static QList<Row> Rows(int componentCount, const QList<QRect>& screens, int mainMonitor,
                           bool allowOnPrimary, int chosen);

    // The monitor for a subject window that nobody has chosen one for yet:
    // the first that is not the main window's, else the only one there is;
    // -1 without any monitor.
    static int FirstChoice(int count, int mainMonitor);
};
