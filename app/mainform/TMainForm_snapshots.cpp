#include "app/mainform/TMainForm.h"

void TMainForm::TakeVideoSnapshot(bool) {}
void TMainForm::TakeVideoSnapshotBurst(int, int) {}
void TMainForm::StopSnapshotBurst() {}
void TMainForm::OnBurstImageCaptured() {}
void TMainForm::UpdateBurstButton() {}
void TMainForm::TakePlayerSnapshot() {}
void TMainForm::CreateVideoThumbnailFromPlayer(bool) {}
void TMainForm::Button_TakeSnapshotClick() {}
void TMainForm::Button_TakeSnapshotBurstClick() {}
void TMainForm::TimerDelayedStillCaptureTimer() {}
void TMainForm::VideoGrabberFrameCaptureCompleted(const QString&, bool) {}
