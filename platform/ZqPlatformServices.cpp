#include "platform/ZqPlatformServices.h"

ZqPlatformServices ZqPlatformServices::real()
{
    ZqPlatformServices s;
    s.tray = std::make_unique<ZqSystemTrayIcon>();
    s.hotkeys = std::make_unique<ZqX11GlobalHotkeys>();
    s.autostart = std::make_unique<ZqXdgAutostart>();
    s.clickSound = std::make_unique<ZqGstSoundPlayer>();
    s.beeper = std::make_unique<ZqSystemBeeper>();
    s.messages = std::make_unique<ZqQtMessageBoxes>();
    s.opener = std::make_unique<ZqQtDesktopOpener>();
    s.clock = std::make_unique<ZqSteadyClock>();
    return s;
}
