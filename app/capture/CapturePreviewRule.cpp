/*
 * Decides from strongest to weakest condition: shutdown beats everything, and a recording or
 * snapshot connects the camera even when autoConnect is 2.
 */
#include "app/capture/CapturePreviewRule.h"

bool CapturePreviewRule::ShouldBeConnected(const Inputs& in)
{
    if (in.exitRequested || in.sessionEnding || !in.initialized)
        return false;
    if (in.recording || in.snapshotInProgress)
        return true;
    if (in.autoConnect == 1)
        return true;
    if (in.autoConnect == 2)
        return false;
    if (in.secondaryDisplayOn)
        return true;
    if (!in.windowVisible)
        return false;
    return in.videoPageShown;
}
