/*
 * Carries the choices on the capture pages over to the host's capture engine, and brings the
 * engine's device, input, format and compressor names back into the combo boxes. Control runs from
 * the device to what depends on it: a device is set in the engine, the lists the engine then
 * reports are refilled, and the selected indexes are applied. The apply methods with a reconnect
 * flag first disconnect the video, so a caller that chains several passes false and connects once
 * at the end. Between calls the state lives in the controls and the engine, whose pointer comes
 * from the host on each use and may be null.
 */
#include "app/options/TOptionsForm.h"

#include "foundation/qt/ZqWidgetHelpers.h"
#include "platform/capture/CaptureEngine.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <cmath>

// The capture-device side of the dialog: device lists, formats and applying
// them to the camera engine of the main window.

using orvanta::capture::CaptureEngine;
using orvanta::capture::CompressionMode;
using orvanta::capture::CompressionType;
using orvanta::capture::CompressorSettings;
using orvanta::capture::Deinterlacing;
using orvanta::capture::FrameGrabberMode;
using orvanta::capture::SyncPreview;
using orvanta::capture::VideoRenderer;
using orvanta::capture::VideoSourceKind;

namespace {

QString Lines(const QStringList& items)
{
    return items.join(QLatin1Char('\n'));
}

// The program's own refill is no choice of the operator: while the list is
// cleared and filled again its change handlers would apply a device index of
// -1 and reconnect for every step.
void FillList(QComboBox* c, const QStringList& items, const QString& placeholder, const QString& preferred)
{
    // The blocker works until the function returns, so a refill that moves the selection goes
    // unannounced. Whoever refills a list has to apply the new selection itself, as
    // RefillAndApplyVideoSide does.
    const QSignalBlocker block(c);
    ZQ_FillComboFromLines(c, Lines(items), 0, true, placeholder, true, preferred);
}

// Gives -1 for a missing, disabled or empty combo box as well as for one without a selection. The
// device setters pass that -1 on to the engine, while the input, format and compressor setters
// skip it and leave the engine's value alone.
int SelectedIndex(const QComboBox* c)
{
    return c && c->isEnabled() && c->count() > 0 ? c->currentIndex() : -1;
}

} // namespace

QComboBox* TOptionsForm::CaptureCombo(const char* name) const
{
    return Control<QComboBox>(QLatin1String(name));
}

// The fallback stands in only for a combo box that does not exist. One that exists without a
// selection gives -1, so the callers' comparisons must also cope with a negative index.
int TOptionsForm::CaptureIndex(const char* name, int fallback) const
{
    const QComboBox* c = CaptureCombo(name);
    return c ? c->currentIndex() : fallback;
}

// Looks the control up as a plain QObject because the name may belong to a button or to a
// checkable group box, which share no checked state in a common base class. A missing control,
// another kind of control or a group box that is not checkable counts as unchecked.
bool TOptionsForm::CaptureChecked(const char* name) const
{
    QObject* o = Control<QObject>(QLatin1String(name));
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->isChecked();
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->isCheckable() && g->isChecked();
    return false;
}

// Goes through H(), so a dialog without a host reaches the default action, which does nothing.
void TOptionsForm::PrepareVideoDevicesForOptionChange()
{
    H().DisconnectVideo();
}

void TOptionsForm::DoRefreshAudioVideoDevices()
{
    using Choice = TOptionsFormHost::ManualChoice;
    CaptureEngine* e = H().HostCaptureEngine();
    if (!e)
        return;
    // The engine has to look for devices again before its names are read below, or the lists would
    // show the earlier result. The names last chosen by hand are handed to the fill as the
    // preferred entries.
    e->refreshDeviceLists();
    FillList(CaptureCombo("ComboBox_VideoDevice"), e->videoDevices(), QStringLiteral("None found"),
             H().LastManuallySet(Choice::VideoDevice));
    FillList(CaptureCombo("ComboBox_AudioDevice"), e->audioDevices(), QStringLiteral("None found"),
             H().LastManuallySet(Choice::AudioDevice));
}

// Reads what the engine reports at this moment, so the video device must be set first;
// ApplyVideoDevice comes before it in each sequence here. Only the format has a remembered manual
// choice to prefer.
void TOptionsForm::FillVideoDeviceLists()
{
    using Choice = TOptionsFormHost::ManualChoice;
    CaptureEngine* e = H().HostCaptureEngine();
    if (!e)
        return;
    FillList(CaptureCombo("ComboBox_VideoInput"), e->videoInputs(), QStringLiteral("Not Used"), QString());
    FillList(CaptureCombo("ComboBox_VideoFormat"), e->videoFormats(), QStringLiteral("Not available"),
             H().LastManuallySet(Choice::VideoFormat));
    FillList(CaptureCombo("ComboBox_VideoCompressor"), e->videoCompressors(), QStringLiteral("Not available"),
             QString());
    FillList(CaptureCombo("ComboBox_VideoSubtype"), e->videoSubtypes(), QStringLiteral("Not available"),
             QString());
}

// The audio counterpart of FillVideoDeviceLists: it needs ApplyAudioDevice to have run before it,
// and again only the format prefers the choice last made by hand.
void TOptionsForm::FillAudioDeviceLists()
{
    using Choice = TOptionsFormHost::ManualChoice;
    CaptureEngine* e = H().HostCaptureEngine();
    if (!e)
        return;
    FillList(CaptureCombo("ComboBox_AudioInput"), e->audioInputs(), QStringLiteral("Not available"),
             QString());
    FillList(CaptureCombo("ComboBox_AudioFormat"), e->audioFormats(), QStringLiteral("Not available"),
             H().LastManuallySet(Choice::AudioFormat));
    FillList(CaptureCombo("ComboBox_AudioCompressor"), e->audioCompressors(), QStringLiteral("Not available"),
             QString());
}

void TOptionsForm::ApplyStoredCaptureOptions(const std::function<void()>& loadStoredValues)
{
    // Stays set until both sides are applied and is cleared before
    // AdjustToUserInterfaceOptionChange, which therefore runs with the flag down.
    ApplyingCaptureOptions = true;
    PrepareVideoDevicesForOptionChange();
    DoRefreshAudioVideoDevices();
    // Stored names that the current lists lack can still be loaded.
    for (const char* name : {"ComboBox_VideoDevice", "ComboBox_VideoInput", "ComboBox_AudioDevice",
                             "ComboBox_AudioInput", "ComboBox_VideoFormat", "ComboBox_VideoCompressor",
                             "ComboBox_VideoSubtype", "ComboBox_AudioCompressor"})
        ZQ_ComboSetEditable(CaptureCombo(name));
    loadStoredValues();
    // Only the device combo returns to list style here, just before its index is read. The
    // dependent combos stay editable with their loaded values until the engine has its devices and
    // their lists are refilled; then the loop below returns them to list style, before their
    // indexes are applied.
    ZQ_ComboSetListStyle(CaptureCombo("ComboBox_VideoDevice"), 0);
    ApplyVideoDevice(false);
    FillVideoDeviceLists();
    ZQ_ComboSetListStyle(CaptureCombo("ComboBox_AudioDevice"), 0);
    ApplyAudioDevice(false);
    FillAudioDeviceLists();
    for (const char* name :
         {"ComboBox_VideoInput", "ComboBox_VideoFormat", "ComboBox_VideoCompressor", "ComboBox_VideoSubtype",
          "ComboBox_AudioInput", "ComboBox_AudioFormat", "ComboBox_AudioCompressor"})
        ZQ_ComboSetListStyle(CaptureCombo(name), 0);
    // Both sides are applied without reconnecting, so that the connection is decided once, at the
    // very end, with every stored option in place.
    ApplyVideoCaptureOptions(false);
    ApplyAudioCaptureOptions(false);
    ApplyingCaptureOptions = false;
    AdjustToUserInterfaceOptionChange();
    H().ConnectOrDisconnectToVideoAsNeeded();
}

// The reconnect flag does more than connect: it also refills the dependent lists and applies their
// selections. A caller passing false must do that itself, as ApplyDevices and
// ApplyStoredCaptureOptions do, or the combo boxes keep the previous device's entries.
void TOptionsForm::ApplyVideoDevice(bool reconnect)
{
    PrepareVideoDevicesForOptionChange();
    if (CaptureEngine* e = H().HostCaptureEngine()) {
        e->setVideoSource(VideoSourceKind::CaptureDevice);
        // Unlike the inputs and formats, the index is passed on even when it is -1, so an empty or
        // disabled list replaces the device set earlier.
        e->setVideoDevice(SelectedIndex(CaptureCombo("ComboBox_VideoDevice")));
    }
    if (reconnect) {
        RefillAndApplyVideoSide();
        H().ConnectOrDisconnectToVideoAsNeeded();
    }
}

// Disconnects the video as well, although only the audio device changes. With reconnect set it
// refills and applies the audio side before connecting, the same way as ApplyVideoDevice.
void TOptionsForm::ApplyAudioDevice(bool reconnect)
{
    PrepareVideoDevicesForOptionChange();
    if (CaptureEngine* e = H().HostCaptureEngine())
        e->setAudioDevice(SelectedIndex(CaptureCombo("ComboBox_AudioDevice")));
    if (reconnect) {
        RefillAndApplyAudioSide();
        H().ConnectOrDisconnectToVideoAsNeeded();
    }
}

void TOptionsForm::RefillAndApplyVideoSide()
{
    FillVideoDeviceLists();
    ApplyVideoCaptureOptions(false);
}

void TOptionsForm::RefillAndApplyAudioSide()
{
    FillAudioDeviceLists();
    ApplyAudioCaptureOptions(false);
}

void TOptionsForm::ApplyVideoCaptureOptions(bool reconnect)
{
    PrepareVideoDevicesForOptionChange();
    CaptureEngine* e = H().HostCaptureEngine();
    if (!e)
        return;
    // Each of the four selections is applied only when there is one, so an unavailable list leaves
    // the engine's present value untouched.
    if (const int i = SelectedIndex(CaptureCombo("ComboBox_VideoInput")); i >= 0)
        e->setVideoInput(i);
    if (const int i = SelectedIndex(CaptureCombo("ComboBox_VideoFormat")); i >= 0)
        e->setVideoFormat(i);
    if (const int i = SelectedIndex(CaptureCombo("ComboBox_VideoCompressor")); i >= 0)
        e->setVideoCompressor(i);
    if (const int i = SelectedIndex(CaptureCombo("ComboBox_VideoSubtype")); i >= 0)
        e->setVideoSubtype(i);
    const int type = CaptureIndex("ComboBoxCompressionType", 0);
    // Index 1 is video only and 2 is audio only; 0, -1 and a missing combo box all end in audio
    // and video together.
    e->setCompressionType(type == 1   ? CompressionType::VideoOnly
                          : type == 2 ? CompressionType::AudioOnly
                                      : CompressionType::AudioVideo);
    // Runs after the compressor is set, because the labels and the enabled state of the two number
    // fields follow what that compressor supports.
    UpdateCompressionLabels();
    auto* quality = Control<QSpinBox>(QStringLiteral("SpinEditCompressionQuality"));
    auto* rate = Control<QSpinBox>(QStringLiteral("acNumberEditCompressionDataRate"));
    ApplyCompressionSettings(quality ? quality->value() : 0, rate ? rate->value() : 0);
    const int mode = CaptureIndex("ComboBoxCompressionMode", 0);
    const bool prealloc = CaptureChecked("acCheckGroupBoxPreallocateVideoFiles");
    // Mode 2 compresses after recording. Mode 1 does so too when preallocated files are checked,
    // and compresses on the fly otherwise. For example, mode 1 with the box checked gives
    // AfterRecording, and mode 0 gives NoCompression whatever the box says.
    e->setCompressionMode(mode == 2 || (mode == 1 && prealloc) ? CompressionMode::AfterRecording
                          : mode == 1                          ? CompressionMode::OnTheFly
                                                               : CompressionMode::NoCompression);
    // A missing combo box counts as 2, enabled, whereas an existing one with index 0 or no
    // selection gives Auto.
    const int sync = CaptureIndex("acLabeledComboBoxSynPreview", 2);
    e->setSyncPreview(sync == 1   ? SyncPreview::Disabled
                      : sync == 2 ? SyncPreview::Enabled
                                  : SyncPreview::Auto);
    ApplyAudioRecording();
    // Puts the preview configuration back, overwriting the de-interlacing and frame grabber that
    // the two ApplyRecording methods set. Those must therefore run after this method when a
    // recording starts.
    RestorePreviewFrameGrabber();
    if (reconnect)
        H().ConnectOrDisconnectToVideoAsNeeded();
}

void TOptionsForm::ApplyAudioRecording()
{
    CaptureEngine* e = H().HostCaptureEngine();
    if (!e)
        return;
    // Mode 0 turns audio recording off and leaves the mono setting as it was; 1 records mono and
    // any other value stereo. Without the combo box, mono recording is assumed.
    const int mode = CaptureIndex("ComboBox_AudioRecordMode", 1);
    e->setAudioRecording(mode != 0);
    if (mode != 0)
        e->setAudioInputMono(mode == 1);
    const auto* level = Control<QSlider>(QStringLiteral("TrackBarAudioRecordLevel"));
    // Scales the slider value and drops the fraction: the fallback of 90 gives 90 * 655.35 =
    // 58981.5, which is sent as 58981.
    e->setAudioInputLevel(static_cast<int>(std::trunc((level ? level->value() : 90) * 655.35)));
}

void TOptionsForm::ApplyAudioCaptureOptions(bool reconnect)
{
    PrepareVideoDevicesForOptionChange();
    CaptureEngine* e = H().HostCaptureEngine();
    if (!e)
        return;
    if (const int i = SelectedIndex(CaptureCombo("ComboBox_AudioInput")); i >= 0)
        e->setAudioInput(i);
    if (const int i = SelectedIndex(CaptureCombo("ComboBox_AudioFormat")); i >= 0)
        e->setAudioFormat(i);
    QComboBox* compressor = CaptureCombo("ComboBox_AudioCompressor");
    const int selected = SelectedIndex(compressor);
    // The chosen audio compressor counts only while the compression mode is not 0. Otherwise the
    // entry named exactly "PCM" is looked up, so that the sound stays uncompressed; if the engine
    // lists no such entry, its compressor is left unchanged.
    if (selected >= 0 && CaptureIndex("ComboBoxCompressionMode", 0) != 0) {
        e->setAudioCompressor(selected);
    } else {
        const int pcm = e->audioCompressors().indexOf(QStringLiteral("PCM"));
        if (pcm >= 0)
            e->setAudioCompressor(pcm);
    }
    e->setAudioDeviceRendering(CaptureChecked("CheckBoxRenderAudioToSpeakers"));
    if (reconnect)
        H().ConnectOrDisconnectToVideoAsNeeded();
}

// Applies the video side completely before the audio side, each in the order device, lists,
// options. The inner calls pass false, so that the camera is connected at most once, after both
// sides are set.
void TOptionsForm::ApplyDevices(bool reconnect)
{
    PrepareVideoDevicesForOptionChange();
    ApplyVideoDevice(false);
    RefillAndApplyVideoSide();
    ApplyAudioDevice(false);
    RefillAndApplyAudioSide();
    OnDevicesApplied();
    if (reconnect)
        H().ConnectOrDisconnectToVideoAsNeeded();
}

void TOptionsForm::OnDevicesApplied()
{
}

void TOptionsForm::ApplyRecordingDeinterlacing()
{
    CaptureEngine* e = H().HostCaptureEngine();
    if (!e)
        return;
    const int mode = CaptureIndex("ComboBoxDeInterlate", 0);
    e->setVideoRenderer(VideoRenderer::RecordingPriority);
    // The engine de-interlaces in half or full size; the filter modes that
    // have no Linux form de-interlace in full size.
    e->setDeinterlacing(mode == 2                ? Deinterlacing::HalfSize
                        : mode >= 3 && mode <= 6 ? Deinterlacing::FullSize
                                                 : Deinterlacing::Disabled);
    // Modes 0 and 1 leave the native-format flag as RestorePreviewFrameGrabber last set it. Mode 7
    // turns it off even though it does no de-interlacing.
    if (mode >= 2)
        e->setRecordingInNativeFormat(false);
}

void TOptionsForm::ApplyRecordingFrameGrabber()
{
    // Uses the same combo box as the de-interlacing but another boundary: from mode 3 up, 7
    // included, frames are grabbed from both streams, and below that not at all.
    if (CaptureEngine* e = H().HostCaptureEngine())
        e->setFrameGrabber(CaptureIndex("ComboBoxDeInterlate", 0) >= 3 ? FrameGrabberMode::BothStreams
                                                                       : FrameGrabberMode::Disabled);
}

void TOptionsForm::RestorePreviewFrameGrabber()
{
    CaptureEngine* e = H().HostCaptureEngine();
    if (!e)
        return;
    const int mode = CaptureIndex("ComboBoxDeInterlate", 0);
    // The preview maps the modes differently from a recording: all but 0 and 7 use full size. Mode
    // 2, for instance, previews in full size and records in half size.
    e->setDeinterlacing(mode == 0 || mode == 7 ? Deinterlacing::Disabled : Deinterlacing::FullSize);
    e->setRecordingInNativeFormat(mode == 0);
    e->setFrameGrabber(FrameGrabberMode::PreviewStream);
}

void TOptionsForm::ApplyCompressionSettings(int quality, int dataRate)
{
    CaptureEngine* e = H().HostCaptureEngine();
    CompressorSettings s;
    // The current settings are read first so that fields not changed here, such as the key frame
    // rate, are written back as they were. When the compressor supports neither value, nothing is
    // written.
    if (!e || !e->compressorSettings(s) || !(s.supportsQuality || s.supportsDataRate))
        return;
    s.dataRate = dataRate > 0 ? dataRate : -1;
    // The page counts in percent and the engine in fractions, with -1 for the default: 75 becomes
    // 0.75 and 0 becomes -1.0. As quality is a whole number, the test holds from 1 upwards.
    s.quality = quality > 0.5 ? quality / 100.0 : -1.0;
    e->setCompressorSettings(s);
}

// The return value tells whether the settings could be read, not whether anything is supported: it
// can be true with both flags false. On failure both flags are false as well.
bool TOptionsForm::GetCompressionSupport(bool& quality, bool& dataRate) const
{
    quality = dataRate = false;
    CaptureEngine* e = H().HostCaptureEngine();
    CompressorSettings s;
    if (!e || !e->compressorSettings(s))
        return false;
    quality = s.supportsQuality;
    dataRate = s.supportsDataRate;
    return true;
}

void TOptionsForm::UpdateCompressionLabels()
{
    bool quality = false, dataRate = false;
    // The result can be ignored, because a failed query leaves both flags false; the fields are
    // then disabled and described as unsupported.
    GetCompressionSupport(quality, dataRate);
    const QString unsupported = QStringLiteral("not supported by this codec");
    if (auto* l = Control<QLabel>(QStringLiteral("LabelCompressionQualityInfo")))
        l->setText(quality ? QStringLiteral("set from 1-100 or 0 for default") : unsupported);
    if (auto* w = Control<QWidget>(QStringLiteral("SpinEditCompressionQuality")))
        w->setEnabled(quality);
    if (auto* l = Control<QLabel>(QStringLiteral("LabelCompressionDateRateInfo")))
        l->setText(dataRate ? QStringLiteral("set to 0 for default (800 is avg)") : unsupported);
    if (auto* w = Control<QWidget>(QStringLiteral("acNumberEditCompressionDataRate")))
        w->setEnabled(dataRate);
}

QString TOptionsForm::GetDeviceSummary(bool withFrameRate) const
{
    auto text = [this](const char* name) {
        const QComboBox* c = CaptureCombo(name);
        return c ? c->currentText() : QString();
    };
    QString summary = text("ComboBox_VideoDevice");
    // The input appears only while its combo box is enabled, which keeps the placeholder of an
    // unused input out of the text.
    if (const QComboBox* input = CaptureCombo("ComboBox_VideoInput"); input && input->isEnabled())
        summary += QStringLiteral(" (") + input->currentText() + QStringLiteral(")");
    QString format = text("ComboBox_VideoFormat");
    // Cuts the format at its last opening parenthesis, so "YUY2 (640x480)" becomes "YUY2". A text
    // that starts with its only parenthesis, such as "(640x480)", would become empty and is kept
    // whole.
    const int paren = format.lastIndexOf(QLatin1Char('('));
    if (paren >= 0) {
        const QString cut = format.left(paren).trimmed();
        if (!cut.isEmpty())
            format = cut;
    }
    summary += QStringLiteral(" - ") + format;
    if (withFrameRate)
        summary += QStringLiteral(" (") + QString::number(H().HostCaptureFrameRate(), 'f', 2) +
                   QStringLiteral(" fps)");
    summary += QStringLiteral("\n") + text("ComboBox_AudioDevice") + QStringLiteral(" - ") +
               text("ComboBox_AudioInput") + QStringLiteral(" - ") + text("ComboBox_AudioFormat");
    return summary;
}

void TOptionsForm::ShowVideoPropertySheet(int index)
{
    // Index 1 opens the device's own dialog, and a missing engine and a dialog that cannot be
    // shown give the same message. Index 0 and no selection do nothing.
    if (index == 1) {
        CaptureEngine* e = H().HostCaptureEngine();
        if (!e || !e->showDeviceDialog(0, this))
            Error(QStringLiteral("The chosen video device has no settings of its own that can be shown."));
        return;
    }
    if (index >= 2)
        H().ShowNotImplemented();
}

void TOptionsForm::ShowAudioPropertySheet(int index)
{
    if (index >= 1)
        H().ShowNotImplemented();
}

void TOptionsForm::ShowCompressionPropertySheet(int index)
{
    if (index != 1) {
        if (index >= 2)
            H().ShowNotImplemented();
        return;
    }
    CaptureEngine* e = H().HostCaptureEngine();
    CompressorSettings s;
    // Reads the settings into s, which then carries the unedited fields through to the write at
    // the end. Cancelling the dialog returns before that write, so the engine keeps what it had.
    if (!e || !e->compressorSettings(s)) {
        Error(QStringLiteral("The chosen video compressor has no settings."));
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Video Compression Filter Options"));
    auto* form = new QFormLayout(&dialog);
    auto* quality = new QSpinBox(&dialog);
    quality->setRange(0, 100);
    quality->setSpecialValueText(QStringLiteral("default"));
    // Rounds instead of truncating, since a stored fraction may fall just below its percentage:
    // 0.29 * 100 is slightly under 29 in floating point and would be cut to 28. A negative quality
    // means the default and appears as 0, which the box shows as "default".
    quality->setValue(s.quality < 0 ? 0 : static_cast<int>(std::lround(s.quality * 100)));
    quality->setEnabled(s.supportsQuality);
    auto* keyFrames = new QSpinBox(&dialog);
    keyFrames->setRange(0, 1000);
    keyFrames->setSpecialValueText(QStringLiteral("default"));
    keyFrames->setValue(s.keyFrameRate < 0 ? 0 : s.keyFrameRate);
    form->addRow(QStringLiteral("Quality (1-100):"), quality);
    form->addRow(QStringLiteral("Key frame every (frames):"), keyFrames);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Reverses the conversion made when the boxes were filled: 80 becomes 0.8, and 0 in either box
    // goes back to -1, the default.
    s.quality = quality->value() > 0 ? quality->value() / 100.0 : -1.0;
    s.keyFrameRate = keyFrames->value() > 0 ? keyFrames->value() : -1;
    e->setCompressorSettings(s);
    if (auto* spin = Control<QSpinBox>(QStringLiteral("SpinEditCompressionQuality"));
        spin && s.supportsQuality) {
        // The engine already has the new value, so the page's spin box only has to follow.
        // Blocking its signals keeps that from being taken for a change by the operator.
        const QSignalBlocker block(spin);
        spin->setValue(quality->value());
    }
}
