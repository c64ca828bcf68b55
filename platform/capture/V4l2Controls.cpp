/*
 * Reads, sets and lists the controls of a V4L2 device, and shows a dialog to adjust them. No
 * descriptor outlives a call: query, get, set and list each open the device by its path and close
 * it on return. The dialog takes its rows from list, fills them through get and sends each change
 * straight to the driver through set, so closing it undoes nothing.
 */
#include "platform/capture/V4l2Controls.h"

#include "foundation/ZqUniqueFd.h"
#include "platform/capture/CaptureLog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSlider>
#include <QVBoxLayout>

#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace orvanta::capture {

namespace {

class Fd : public ZqUniqueFd {
public:
    // An empty path becomes -1 without trying to open anything, so callers need only check ok().
    explicit Fd(const QString& path)
        : ZqUniqueFd(path.isEmpty() ? -1
                                    : ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC))
    {
    }
};

// A signal can interrupt the ioctl before it is done; only that error is retried, any other
// reaches the caller with errno intact.
int xioctl(int fd, unsigned long request, void* arg)
{
    int rc;
    do
        rc = ::ioctl(fd, request, arg);
    while (rc == -1 && errno == EINTR);
    return rc;
}

} // namespace

bool V4l2Controls::query(const QString& device, unsigned id, Range& range)
{
    Fd fd(device);
    if (!fd.ok())
        return false;
    v4l2_queryctrl q{};
    q.id = id;
    if (xioctl(fd.get(), VIDIOC_QUERYCTRL, &q) != 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED))
        return false;
    range = {q.minimum, q.maximum, q.step, q.default_value};
    return true;
}

bool V4l2Controls::get(const QString& device, unsigned id, int& value)
{
    Fd fd(device);
    // On failure value is left untouched; showDialog relies on this to keep the default it put
    // there.
    v4l2_control c{};
    c.id = id;
    if (!fd.ok() || xioctl(fd.get(), VIDIOC_G_CTRL, &c) != 0)
        return false;
    value = c.value;
    return true;
}

bool V4l2Controls::set(const QString& device, unsigned id, int value)
{
    Fd fd(device);
    v4l2_control c{};
    c.id = id;
    c.value = value;
    if (!fd.ok() || xioctl(fd.get(), VIDIOC_S_CTRL, &c) != 0) {
        qCWarning(lcCapture) << "V4L2 control" << Qt::hex << id << "not set on" << device;
        return false;
    }
    return true;
}

QList<V4l2Controls::Control> V4l2Controls::list(const QString& device)
{
    QList<Control> out;
    Fd fd(device);
    if (!fd.ok())
        return out;
    v4l2_queryctrl q{};
    // With this flag the driver answers with the first control whose id is above the one given,
    // and writes that id into q. From 0 it finds the lowest; after 0x00980900 the flag must be set
    // again, or the same control would be asked for by its exact id. The ioctl fails past the last
    // one, which ends the loop.
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (xioctl(fd.get(), VIDIOC_QUERYCTRL, &q) == 0) {
        if (!(q.flags & V4L2_CTRL_FLAG_DISABLED) &&
            (q.type == V4L2_CTRL_TYPE_INTEGER || q.type == V4L2_CTRL_TYPE_BOOLEAN ||
             q.type == V4L2_CTRL_TYPE_MENU))
            out.push_back({q.id,
                           QString::fromUtf8(reinterpret_cast<const char*>(q.name)),
                           int(q.type),
                           {q.minimum, q.maximum, q.step, q.default_value}});
        q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return out;
}

bool V4l2Controls::showDialog(const QString& device, const QString& title, QWidget* parent)
{
    const QList<Control> controls = list(device);
    if (controls.isEmpty())
        return false;
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* form = new QFormLayout;
    for (const Control& c : controls) {
        int value = c.range.def;
        get(device, c.id, value);
        if (c.type == V4L2_CTRL_TYPE_BOOLEAN) {
            auto* box = new QCheckBox;
            box->setChecked(value != 0);
            // Connected only after the initial state is set, so that opening the dialog writes
            // nothing to the device.
            QObject::connect(box, &QCheckBox::toggled, &dialog,
                             [device, id = c.id](bool on) { set(device, id, on ? 1 : 0); });
            form->addRow(c.name, box);
        } else {
            auto* slider = new QSlider(Qt::Horizontal);
            // The range must come before the value: a new slider spans 0 to 99 and would cut a
            // value of 128 down to 99.
            slider->setRange(c.range.min, c.range.max);
            slider->setSingleStep(std::max(1, c.range.step));
            slider->setValue(value);
            QObject::connect(slider, &QSlider::valueChanged, &dialog,
                             [device, id = c.id](int v) { set(device, id, v); });
            form->addRow(c.name, slider);
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // A Close button has the reject role, so its click arrives as rejected.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    dialog.exec();
    return true;
}

} // namespace orvanta::capture
