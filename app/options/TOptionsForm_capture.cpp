#include "app/options/TOptionsForm.h"

#include "foundation/qt/ZqWidgetHelpers.h"

#include <QComboBox>

// The capture-device side of the dialog: device lists, formats and applying
// them to the capture engine. These come with the capture session; until
// then the lists hold their placeholders.

void TOptionsForm::PrepareVideoDevicesForOptionChange() {}

void TOptionsForm::DoRefreshAudioVideoDevices() {}

void TOptionsForm::ApplyDevices(bool) {}

void TOptionsForm::ApplyVideoDevice(bool) {}

void TOptionsForm::ApplyAudioDevice(bool) {}

void TOptionsForm::ApplyVideoCaptureOptions(bool) {}

void TOptionsForm::ApplyAudioCaptureOptions(bool) {}

void TOptionsForm::ApplyAudioRecording() {}

void TOptionsForm::FillVideoDeviceLists() {}

void TOptionsForm::FillAudioDeviceLists() {}

void TOptionsForm::ApplyStoredCaptureOptions(const std::function<void()>& loadStoredValues)
{
    auto combo = [this](const char* name) { return Control<QComboBox>(QLatin1String(name)); };
    ApplyingCaptureOptions = true;
    PrepareVideoDevicesForOptionChange();
    DoRefreshAudioVideoDevices();
    // Stored names that the current lists lack can still be loaded.
    for (const char* name : {"ComboBox_VideoDevice", "ComboBox_VideoInput", "ComboBox_AudioDevice",
                             "ComboBox_AudioInput", "ComboBox_VideoFormat", "ComboBox_VideoCompressor",
                             "ComboBox_VideoSubtype", "ComboBox_AudioCompressor"})
        ZQ_ComboSetEditable(combo(name));
    loadStoredValues();
    ZQ_ComboSetListStyle(combo("ComboBox_VideoDevice"), 0);
    ApplyVideoDevice(false);
    FillVideoDeviceLists();
    ZQ_ComboSetListStyle(combo("ComboBox_AudioDevice"), 0);
    ApplyAudioDevice(false);
    FillAudioDeviceLists();
    for (const char* name : {"ComboBox_VideoInput", "ComboBox_VideoFormat", "ComboBox_VideoCompressor",
                             "ComboBox_VideoSubtype", "ComboBox_AudioInput", "ComboBox_AudioFormat",
                             "ComboBox_AudioCompressor"})
        ZQ_ComboSetListStyle(combo(name), 0);
    ApplyVideoCaptureOptions(false);
    ApplyAudioCaptureOptions(false);
    ApplyingCaptureOptions = false;
    AdjustToUserInterfaceOptionChange();
}
