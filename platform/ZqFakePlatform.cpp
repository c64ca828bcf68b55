/*
 * Fills a services object with fakes and hands back raw pointers to them, through which a test
 * sets answers beforehand and reads records afterwards. The hotkey fake works from its own lists:
 * add() fills the registered codes, and press() sends the signal only for a code found there.
 */
#include "platform/ZqFakePlatform.h"

#include <algorithm>

bool ZqFakeGlobalHotkeys::add(int code)
{
    // Code 0 is refused as well as the codes the test listed, and a refused code is not recorded.
    if (code == 0 || std::find(refused.begin(), refused.end(), code) != refused.end())
        return false;
    registered.push_back(code);
    return true;
}

bool ZqFakeGlobalHotkeys::press(int code)
{
    if (std::find(registered.begin(), registered.end(), code) == registered.end())
        return false;
    Q_EMIT pressed(code);
    return true;
}

ZqFakePlatform ZqFakePlatform::install(ZqPlatformServices& services)
{
    ZqFakePlatform f;
    auto tray = std::make_unique<ZqFakeTrayIcon>();
    auto hotkeys = std::make_unique<ZqFakeGlobalHotkeys>();
    auto autostart = std::make_unique<ZqFakeAutostart>();
    auto sound = std::make_unique<ZqFakeSoundPlayer>();
    auto captureSound = std::make_unique<ZqFakeSoundPlayer>();
    auto beeper = std::make_unique<ZqFakeBeeper>();
    auto messages = std::make_unique<ZqFakeMessageBoxes>();
    auto opener = std::make_unique<ZqFakeDesktopOpener>();
    auto clock = std::make_unique<ZqFakeClock>();
    auto screens = std::make_unique<ZqFakeScreens>();
    // The pointers are taken before the moves below, which leave the local unique_ptrs empty.
    f.tray = tray.get();
    f.hotkeys = hotkeys.get();
    f.autostart = autostart.get();
    // Click and capture sounds have separate players, so their loads and plays are counted apart.
    f.clickSound = sound.get();
    f.captureSound = captureSound.get();
    f.beeper = beeper.get();
    f.messages = messages.get();
    f.opener = opener.get();
    f.clock = clock.get();
    f.screens = screens.get();
    services.tray = std::move(tray);
    services.hotkeys = std::move(hotkeys);
    services.autostart = std::move(autostart);
    services.clickSound = std::move(sound);
    services.captureSound = std::move(captureSound);
    services.beeper = std::move(beeper);
    services.scriptedCapture = true;
    services.messages = std::move(messages);
    services.opener = std::move(opener);
    services.clock = std::move(clock);
    services.screens = std::move(screens);
    return f;
}
