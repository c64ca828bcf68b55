// The engine's devices and what acts on them: the lists of cameras and
// sound inputs, the settings that change the live picture, and the camera's
// own controls.
#include "platform/capture/GstCaptureEngine.h"

#include "platform/capture/CaptureLog.h"
#include "platform/capture/GstCaptureEngineInternal.h"
#include "platform/capture/V4l2Controls.h"
#include "platform/capture/V4l2PanTilt.h"

#include <gst/gst.h>

#include <linux/videodev2.h>

namespace orvanta::capture {

using namespace gstengine;

namespace {

// Gives 0 for Roll and for any value the switch doesn't list. cameraControlGet and
// cameraControlSet take 0 as "no such control" and fail before they query the device.
unsigned v4l2ControlId(CameraControlProperty p)
{
    switch (p) {
    case CameraControlProperty::Pan:
        return V4L2_CID_PAN_ABSOLUTE;
    case CameraControlProperty::Tilt:
        return V4L2_CID_TILT_ABSOLUTE;
    case CameraControlProperty::Zoom:
        return V4L2_CID_ZOOM_ABSOLUTE;
    case CameraControlProperty::Exposure:
        return V4L2_CID_EXPOSURE_ABSOLUTE;
    case CameraControlProperty::Iris:
        return V4L2_CID_IRIS_ABSOLUTE;
    case CameraControlProperty::Focus:
        return V4L2_CID_FOCUS_ABSOLUTE;
    case CameraControlProperty::Roll:
        break;
    }
    return 0;
}

// The axis is written even when the answer is false: Zoom, for one, leaves Tilt in it. Callers
// must therefore test the result before they use the axis, as the && in cameraTurnStep and
// cameraTurnBy does.
bool panTiltAxis(CameraControlProperty p, V4l2PanTilt::Axis& axis)
{
    axis = p == CameraControlProperty::Pan ? V4l2PanTilt::Axis::Pan : V4l2PanTilt::Axis::Tilt;
    return p == CameraControlProperty::Pan || p == CameraControlProperty::Tilt;
}

} // namespace

// ---------------------------------------------------------------- devices

void GstCaptureEngine::ensureDevices() const
{
    // Lets the const getters fill the lists on first use, which is why m_devices is mutable. Once
    // the flag is set they read the lists as they stand, until refreshDeviceLists scans again.
    if (!m_devices.m_refreshed)
        m_devices.refresh();
}

void GstCaptureEngine::refreshDeviceLists()
{
    m_devices.refresh();
}

QStringList GstCaptureEngine::videoDevices() const
{
    ensureDevices();
    QStringList out;
    for (const auto& d : m_devices.video())
        out << d.name;
    return out;
}

QStringList GstCaptureEngine::videoInputs() const
{
    ensureDevices();
    // With no device at the configured index the pointer is null and the list comes back empty;
    // the other getters that depend on a chosen device do the same.
    const auto* d = m_devices.videoAt(m_config.videoDevice);
    return d ? d->inputs : QStringList();
}

QStringList GstCaptureEngine::videoFormats() const
{
    ensureDevices();
    QStringList out;
    if (const auto* d = m_devices.videoAt(m_config.videoDevice))
        for (const auto& f : d->formats)
            out << f.label();
    return out;
}

QStringList GstCaptureEngine::videoSubtypes() const
{
    ensureDevices();
    const auto* d = m_devices.videoAt(m_config.videoDevice);
    return d ? d->subtypes : QStringList();
}

QStringList GstCaptureEngine::videoCompressors() const
{
    return CaptureDevices::videoCompressors();
}

QStringList GstCaptureEngine::audioDevices() const
{
    ensureDevices();
    QStringList out;
    for (const auto& d : m_devices.audio())
        out << d.name;
    return out;
}

QStringList GstCaptureEngine::audioInputs() const
{
    ensureDevices();
    const auto* d = m_devices.audioAt(m_config.audioDevice);
    return d ? d->inputs : QStringList();
}

QStringList GstCaptureEngine::audioFormats() const
{
    ensureDevices();
    QStringList out;
    if (const auto* d = m_devices.audioAt(m_config.audioDevice))
        for (const auto& f : d->formats)
            out << f.label();
    return out;
}

QStringList GstCaptureEngine::audioCompressors() const
{
    return CaptureDevices::audioCompressors();
}

// Empty when no device is at the configured index. cameraControlGet and cameraControlSet test for
// that themselves, while the pan and tilt calls hand the path on as it is.
QString GstCaptureEngine::videoDevicePath() const
{
    ensureDevices();
    const auto* d = m_devices.videoAt(m_config.videoDevice);
    return d ? d->devicePath : QString();
}

// ---------------------------------------------------------------- settings that act

void GstCaptureEngine::setDeinterlacing(Deinterlacing d)
{
    // The base class takes the setting first, whether or not a clip is open. Only a player that
    // already has its deinterlace element is changed on the spot; the live pipeline is not touched
    // here.
    CaptureEngine::setDeinterlacing(d);
    if (m_player && m_player->deinterlace)
        gst_util_set_object_arg(G_OBJECT(m_player->deinterlace), "mode",
                                d == Deinterlacing::Disabled ? "disabled" : "interlaced");
}

void GstCaptureEngine::setVuMeter(VuMeterMode m)
{
    CaptureEngine::setVuMeter(m);
    const bool on = m != VuMeterMode::Disabled;
    // The flag is shared with GStreamer's threads, hence atomic. The level element stays in the
    // pipeline and merely stops or resumes posting its messages, so nothing has to be rebuilt.
    m_shared->levelsOn = on;
    if (m_level)
        g_object_set(m_level, "post-messages", on, nullptr);
}

bool GstCaptureEngine::compressorSettings(CompressorSettings& out) const
{
    // value() yields an empty string for an index outside the list, -1 included, so having no
    // compressor chosen ends in false with out untouched.
    const QString name = CaptureDevices::videoCompressors().value(m_config.videoCompressor);
    if (name.isEmpty())
        return false;
    out = CompressorSettings{};
    // Other compressors still return true, but with the default settings, so a caller has to look
    // at supportsQuality before it offers a quality.
    if (name == QLatin1String("MJPEG")) {
        out.supportsQuality = true;
        out.quality = m_jpegQuality / 100.0;
    }
    return true;
}

bool GstCaptureEngine::setCompressorSettings(const CompressorSettings& in)
{
    const QString name = CaptureDevices::videoCompressors().value(m_config.videoCompressor);
    if (name != QLatin1String("MJPEG"))
        return false;
    // A negative quality asks for the default of 85. Otherwise the fraction becomes a percentage
    // held within 1 to 100: 0.5 gives 50, 0.001 rounds to 0 and is raised to 1, and 1.2 is cut to
    // 100.
    m_jpegQuality = in.quality < 0 ? 85 : std::clamp(int(std::lround(in.quality * 100)), 1, 100);
    return true;
}

// ---------------------------------------------------------------- camera control

bool GstCaptureEngine::hasCameraControl() const
{
    V4l2DeviceControlSet controls(videoDevicePath());
    V4l2Controls::Range r;
    // Pan and tilt or zoom is enough; a camera offering only focus, iris or exposure counts as
    // having no control here. The range in r is needed for the call and then dropped.
    return V4l2PanTilt(controls).available() || controls.query(V4L2_CID_ZOOM_ABSOLUTE, r);
}

bool GstCaptureEngine::cameraPanTilt(int dx, int dy, bool relative)
{
    V4l2DeviceControlSet controls(videoDevicePath());
    V4l2PanTilt camera(controls);
    using Axis = V4l2PanTilt::Axis;
    bool ok = true;
    if (!relative) {
        // Each turn is called before the earlier result is tested, so a pan that fails does not
        // keep the tilt from being tried. The result is true only if both worked.
        ok = camera.turnTo(Axis::Pan, dx);
        return camera.turnTo(Axis::Tilt, dy) && ok;
    }
    // A zero step leaves its axis alone, so a move of 0, 0 succeeds without a command to the
    // camera.
    if (dx != 0)
        ok = camera.turnSteps(Axis::Pan, dx);
    if (dy != 0)
        ok = camera.turnSteps(Axis::Tilt, dy) && ok;
    return ok;
}

bool GstCaptureEngine::cameraTurnStep(CameraControlProperty p, double& degrees) const
{
    V4l2DeviceControlSet controls(videoDevicePath());
    V4l2PanTilt::Axis axis;
    return panTiltAxis(p, axis) && V4l2PanTilt(controls).stepDegrees(axis, degrees);
}

bool GstCaptureEngine::cameraTurnBy(CameraControlProperty p, double degrees)
{
    V4l2DeviceControlSet controls(videoDevicePath());
    V4l2PanTilt::Axis axis;
    return panTiltAxis(p, axis) && V4l2PanTilt(controls).turnBy(axis, degrees);
}

bool GstCaptureEngine::cameraControlGet(CameraControlProperty p, int& value, int& min, int& max, int& step,
                                        int& def) const
{
    const QString path = videoDevicePath();
    const unsigned id = v4l2ControlId(p);
    V4l2Controls::Range r;
    // The order matters: the path and id are checked before the device is asked, and the current
    // value is read last. On failure min, max, step and def keep what the caller had in them.
    if (path.isEmpty() || !id || !V4l2Controls::query(path, id, r) || !V4l2Controls::get(path, id, value))
        return false;
    min = r.min;
    max = r.max;
    step = r.step;
    def = r.def;
    return true;
}

bool GstCaptureEngine::cameraControlSet(CameraControlProperty p, int value, bool setDefault)
{
    const QString path = videoDevicePath();
    const unsigned id = v4l2ControlId(p);
    V4l2Controls::Range r;
    if (path.isEmpty() || !id || !V4l2Controls::query(path, id, r))
        return false;
    // With setDefault the value passed in is ignored. Otherwise it is held to the range just
    // queried, so 120 on a control of 0 to 100 sets 100; it is not rounded to the control's step
    // here.
    return V4l2Controls::set(path, id, setDefault ? r.def : std::clamp(value, r.min, r.max));
}

bool GstCaptureEngine::showDeviceDialog(int kind, QWidget* parent)
{
    // Only kind 0 has a dialog, the one for the chosen video device; any other kind is refused
    // before the device lists are needed.
    if (kind != 0)
        return false;
    ensureDevices();
    const auto* d = m_devices.videoAt(m_config.videoDevice);
    return d && V4l2Controls::showDialog(d->devicePath, d->name, parent);
}

} // namespace orvanta::capture

