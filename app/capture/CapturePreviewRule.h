#pragma once

// When the camera preview of the main window should be connected. The first
// matching case decides.
class CapturePreviewRule {
public:
    struct Inputs {
        bool initialized = true;
        bool exitRequested = false;
        bool sessionEnding = false;
        bool recording = false;
        bool snapshotInProgress = false;
        // 0 connect while on screen, 1 keep connected, 2 never
        int autoConnect = 0;
        bool secondaryDisplayOn = false;
        bool windowVisible = true;
        // The Live Camera Video or Secondary Video page is on show.
        bool videoPageShown = false;
    };

    static bool ShouldBeConnected(const Inputs& in);
};
