#pragma once

#include "platform/ZqAutostart.h"
#include "platform/ZqBeeper.h"
#include "platform/ZqClock.h"
#include "platform/ZqDesktopOpener.h"
#include "platform/ZqGlobalHotkeys.h"
#include "platform/ZqMessageBoxes.h"
#include "platform/ZqScreens.h"
#include "platform/ZqSoundPlayer.h"
#include "platform/ZqTrayIcon.h"

#include <memory>

// The desktop services the main window uses, real or (in tests) fake.
struct ZqPlatformServices {
    std::unique_ptr<ZqTrayIcon> tray;
    std::unique_ptr<ZqGlobalHotkeys> hotkeys;
    std::unique_ptr<ZqAutostart> autostart;
    std::unique_ptr<ZqSoundPlayer> clickSound;
    // The recording and snapshot sounds.
    std::unique_ptr<ZqSoundPlayer> captureSound;
    std::unique_ptr<ZqBeeper> beeper;
    std::unique_ptr<ZqMessageBoxes> messages;
    std::unique_ptr<ZqDesktopOpener> opener;
    std::unique_ptr<ZqClock> clock;
    std::unique_ptr<ZqScreens> screens;
    // Tests: the camera is a scripted engine that does nothing by itself.
    bool scriptedCapture = false;

    static ZqPlatformServices real();
    // Gives every service that is still empty its real implementation.
    void completeWithReal();
};
