#include "app/options/TOptionsForm.h"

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
