// Pan, tilt and zoom from the camera panel and from button actions, on the
// camera control of the device the capture engine found.
#include "app/mainform/TMainForm.h"

#include "app/buttons/TZqCameraControl.h"
#include "app/buttons/TZqCameraDevice.h"
#include "app/options/TOptionsForm.h"
#include "platform/capture/CaptureEngine.h"

#include <QComboBox>
#include <QTimer>

#include <cstdio>

namespace {

// The video device chosen in the options.
QString VideoDeviceName()
{
    // Without an options form or its combo box the name is empty, so callers need no null check;
    // IsOrbitCamera then answers false.
    auto* combo =
        OptionsForm ? OptionsForm->Control<QComboBox>(QStringLiteral("ComboBox_VideoDevice")) : nullptr;
    return combo ? combo->currentText() : QString();
}

} // namespace

// Adapter that lets the camera commands reach the capture engine through the form. VideoGrabber is
// read again at each call instead of being stored, so the adapter can be built before the engine
// exists; until then the forwarded calls answer false.
class TMainFormCameraDevice : public TZqCameraDevice {
public:
    explicit TMainFormCameraDevice(TMainForm& form) : m(form) {}

    QString DeviceName() const override { return VideoDeviceName(); }
    bool HasCameraControl() const override { return m.VideoGrabber && m.VideoGrabber->hasCameraControl(); }
    bool PanTilt(int dx, int dy, bool relative) override
    {
        return m.VideoGrabber && m.VideoGrabber->cameraPanTilt(dx, dy, relative);
    }
    bool TurnStep(Property p, double& degrees) const override
    {
        return m.VideoGrabber && m.VideoGrabber->cameraTurnStep(p, degrees);
    }
    bool TurnBy(Property p, double degrees) override
    {
        return m.VideoGrabber && m.VideoGrabber->cameraTurnBy(p, degrees);
    }
    bool Get(Property p, int& value, int& min, int& max, int& step, int& def) const override
    {
        return m.VideoGrabber && m.VideoGrabber->cameraControlGet(p, value, min, max, step, def);
    }
    bool Set(Property p, int value, bool setDefault) override
    {
        return m.VideoGrabber && m.VideoGrabber->cameraControlSet(p, value, setDefault);
    }
    void ErrorBeep() override { m.ErrorBeep(QStringLiteral("no camera control")); }
    // The form is the timer's context object: if it is destroyed before the delay has passed, Qt
    // drops the callback instead of running it on a dead form.
    void After(int ms, std::function<void()> then) override { QTimer::singleShot(ms, &m, std::move(then)); }
    void Report(const std::string& text) override
    {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }

private:
    TMainForm& m;
};

namespace {

// Builds the pair on first use and keeps it in the caller's two pointers. Both are set together,
// so testing commands alone is enough.
TZqCameraControl& Commands(TMainForm& form, std::shared_ptr<TMainFormCameraDevice>& device,
                           std::shared_ptr<TZqCameraControl>& commands)
{
    if (!commands) {
        device = std::make_shared<TMainFormCameraDevice>(form);
        // Passing *device hands over no ownership: the form's own pointer has to keep the adapter
        // alive for as long as the commands are used.
        commands = std::make_shared<TZqCameraControl>(*device);
    }
    return *commands;
}

} // namespace

bool TMainForm::IsOrbitCamera() const
{
    // Goes by the device name selected in the options, not by the connected device, and "orbit" in
    // lower case does not match.
    return VideoDeviceName().contains(QStringLiteral("Orbit"), Qt::CaseSensitive);
}

bool TMainForm::CameraPanTilt(int dx, int dy, bool relative)
{
    return Commands(*this, CameraDevice, CameraCommands).CameraPanTilt(dx, dy, relative);
}

bool TMainForm::CameraZoom(int zoom, bool relative)
{
    return Commands(*this, CameraDevice, CameraCommands).CameraZoom(zoom, relative);
}

void TMainForm::ShowCameraControlDialog()
{
    if (!VideoGrabber || !VideoGrabber->showDeviceDialog(0, this))
        ErrorBeep(QStringLiteral("no camera controls to show"));
}

void TMainForm::ButtonCamControl_ShowControls()
{
    ShowCameraControlDialog();
}

void TMainForm::ButtonCamControl_PanLeftClick()
{
    // Relative steps: negative dx is left, negative dy is up.
    CameraPanTilt(-1, 0, true);
}

void TMainForm::ButtonCamControl_PanRightClick()
{
    CameraPanTilt(1, 0, true);
}

void TMainForm::ButtonCamControl_TiltUpClick()
{
    CameraPanTilt(0, -1, true);
}

void TMainForm::ButtonCamControl_TiltDownClick()
{
    CameraPanTilt(0, 1, true);
}

void TMainForm::ButtonCamControl_GoOriginClick()
{
    // With relative off the zeros are a position, the origin; as a relative step they would ask
    // for no movement.
    CameraPanTilt(0, 0, false);
}

void TMainForm::ButtonCamControl_ZoomInClick()
{
    CameraZoom(1, true);
}

void TMainForm::ButtonCamControl_ZoomOutClick()
{
    CameraZoom(-1, true);
}

void TMainForm::ButtonCamControl_Zoom100Click()
{
    // An absolute zoom value of 0, not a step of 0.
    CameraZoom(0, false);
}
