#include "app/mainform/TMainForm.h"

void TMainForm::PreRecordCountdownTick() {}
bool TMainForm::WriteRecordingInfoFile(const QString&)
{
    return true;
}
int TMainForm::GetMarkerStartBiasMs() const
{
    return 0;
}
int TMainForm::GetMarkerEndBiasMs() const
{
    return 0;
}
