/*
 * Fills a set of desktop services: a slot the caller has already set keeps its object, and one
 * that is null gets the implementation for a real desktop. Fakes therefore have to be put in place
 * before completeWithReal() runs.
 */
#include "platform/ZqPlatformServices.h"

ZqPlatformServices ZqPlatformServices::real()
{
    // The new set has only null slots, so the completion fills every one.
    ZqPlatformServices s;
    s.completeWithReal();
    return s;
}

void ZqPlatformServices::completeWithReal()
{
    if (!tray)
        tray = std::make_unique<ZqSystemTrayIcon>();
    if (!hotkeys)
        hotkeys = std::make_unique<ZqX11GlobalHotkeys>();
    if (!autostart)
        autostart = std::make_unique<ZqXdgAutostart>();
    if (!clickSound)
        clickSound = std::make_unique<ZqGstSoundPlayer>();
    if (!captureSound)
        captureSound = std::make_unique<ZqGstSoundPlayer>();
    if (!beeper)
        beeper = std::make_unique<ZqSystemBeeper>();
    if (!messages)
        messages = std::make_unique<ZqQtMessageBoxes>();
    if (!opener)
        opener = std::make_unique<ZqQtDesktopOpener>();
    if (!clock)
        clock = std::make_unique<ZqSteadyClock>();
    if (!screens)
        screens = std::make_unique<ZqQtScreens>();
}
