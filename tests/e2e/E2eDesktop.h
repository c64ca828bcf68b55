#pragma once

#include <QString>

#include <string>
#include <sys/types.h>

namespace orvanta::e2e {

// An Xvfb with two screens on a display number the server picks itself, so
// that runs beside other X servers never collide.
class TwoScreenServer {
public:
    TwoScreenServer() = default;
    ~TwoScreenServer();
    TwoScreenServer(const TwoScreenServer&) = delete;
    TwoScreenServer& operator=(const TwoScreenServer&) = delete;

    static bool Available();
    // False when there is no Xvfb or it did not come up.
    bool Start();
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
};

// Points HOME and the XDG folders at home, keeping the GStreamer registry of
// the real home so that no plug-in scan slows the run down.
void UseFreshHome(const std::string& home);

// With ORVANTA_E2E_SHOTS set: a picture of every visible top-level window,
// named after the step and the window, in that folder.
void SaveWindowShots(const QString& step);

} // namespace orvanta::e2e
