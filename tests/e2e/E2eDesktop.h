#pragma once

#include <QString>

#include <string>
#include <sys/types.h>
#include <vector>

class ZqGlobalHotkeys;

namespace orvanta::e2e {

// An Xvfb with two screens (or the sizes given, one X screen each) on a
// display number the server picks itself, so that runs beside other X
// servers never collide.
class TwoScreenServer {
public:
    TwoScreenServer() = default;
    explicit TwoScreenServer(std::vector<std::string> screens) : m_screens(std::move(screens)) {}
    ~TwoScreenServer();
    TwoScreenServer(const TwoScreenServer&) = delete;
    TwoScreenServer& operator=(const TwoScreenServer&) = delete;

    static bool Available();
    // False when there is no Xvfb or it did not come up.
    bool Start();
    const std::string& Display() const { return m_display; }

private:
    std::vector<std::string> m_screens{"1280x800x24", "1024x768x24"};
    pid_t m_pid = 0;
    std::string m_display;
};

// Points HOME and the XDG folders at home, keeping the GStreamer registry of
// the real home so that no plug-in scan slows the run down.
void UseFreshHome(const std::string& home);

// Presses a key as the desktop does (through the X server, so that global
// grabs see it); without xdotool, hands the code to hotKeys directly.
void PressDesktopKey(const char* keyName, int code, ZqGlobalHotkeys* hotKeys);

// With ORVANTA_E2E_SHOTS set: a picture of every visible top-level window,
// named after the step and the window, in that folder.
void SaveWindowShots(const QString& step);

} // namespace orvanta::e2e
