#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace orvanta::capture {

// Camera controls of a V4L2 device node (pan, tilt, zoom and the rest).
class V4l2Controls {
public:
    struct Range {
        int min = 0, max = 0, step = 1, def = 0;
    };
    struct Control {
        unsigned id = 0;
        QString name;
        int type = 0; // V4L2_CTRL_TYPE_*
        Range range;
    };

    static bool query(const QString& device, unsigned id, Range& range);
    static bool get(const QString& device, unsigned id, int& value);
    static bool set(const QString& device, unsigned id, int value);
    static QList<Control> list(const QString& device);
    // A small modal dialog of the device's integer, boolean and menu controls.
    static bool showDialog(const QString& device, const QString& title, QWidget* parent);
};

} // namespace orvanta::capture
