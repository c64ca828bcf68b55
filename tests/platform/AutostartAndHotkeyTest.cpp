/*
 * Checks four desktop integrations against literal expected values: the XDG autostart entry, the
 * mapping from hotkey codes to X11 keysyms, the text of tray balloons and the global hotkeys when
 * no X11 is there. The autostart test writes a real file, so it first points XDG_CONFIG_HOME at a
 * temporary folder through an environment guard that puts the old value back when it goes out of
 * scope.
 */
#include "platform/ZqAutostart.h"
#include "platform/ZqGlobalHotkeys.h"
#include "platform/ZqHotkeyCode.h"
#include "platform/ZqTrayIcon.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

using orvanta::test::TempDir;

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        // The value is copied before setenv runs, as the pointer from getenv may no longer be
        // valid once the variable changes.
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    // Empty means the variable was not set at all, which the destructor undoes with unsetenv; a
    // variable set to an empty string is restored as such.
    std::optional<std::string> m_old;
};

TEST(XdgAutostart, EntryIsWrittenAndRemoved)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.str());
    ZqXdgAutostart autostart;
    const std::string entry = dir.file("autostart/orvanta.desktop");
    ASSERT_EQ(ZqXdgAutostart::entryPath().toStdString(), entry);

    ASSERT_TRUE(autostart.apply(true, QStringLiteral("/opt/My Apps/orvanta")));
    const std::string text = TempDir::read(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/My Apps/orvanta\"\n"), std::string::npos);

    ASSERT_TRUE(autostart.apply(false, QString()));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_TRUE(autostart.apply(false, QString())); // nothing to remove is fine
}

TEST(XdgAutostart, ProgramPathStaysOneLiteralArgument)
{
    // The last part shows both layers: one backslash before the z becomes two by quoting, and each
    // of these is doubled again, giving four. A percent sign is doubled just once.
    const std::string text =
        ZqXdgAutostart::entryText(QStringLiteral("/home/a\"b/$HOME/100%/x`y`\\z")).toStdString();
    // Each quoting backslash is itself escaped, as the value is read as a string first.
    EXPECT_NE(text.find(R"(Exec="/home/a\\"b/\\$HOME/100%%/x\\`y\\`\\\\z")"
                        "\n"),
              std::string::npos)
        << text;
}

TEST(HotkeyCode, CodesNameX11Keys)
{
    const std::pair<int, unsigned long> rows[] = {
        {0x71, 0xffbf},                // F2
        {0x53 | 0x4000 | 0x2000, 's'}, // Ctrl+Shift+S: modifiers do not change the key
        {0x35 | 0x8000, '5'},          // Alt+5
        {0x22, 0xff56},                // Page Down
        {0x60, 0xffb0},                // keypad 0
        {0xBA, ';'},                   // the ';' key
        {0xFF, 0},                     // no such key
    };
    for (auto [code, keysym] : rows) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ZQ_HotkeyKeysym(code), keysym);
    }
}

TEST(TrayIcon, BalloonTextCannotBecomeMarkup)
{
    // The angle brackets and the ampersand come out as similar-looking characters that markup does
    // not know, so the text stays readable.
    EXPECT_EQ(ZqTrayIcon::plainBalloonText(QStringLiteral("argument: <b>x</b> & y")),
              QStringLiteral("argument: \u2039b\u203Ax\u2039/b\u203A \uFF06 y"));
}

TEST(X11GlobalHotkeys, WithoutX11EveryKeyIsRefused)
{
    // The tests run offscreen: the grab is a logged no-op.
    ZqX11GlobalHotkeys hotkeys;
    EXPECT_FALSE(hotkeys.add(0x71));
    EXPECT_FALSE(hotkeys.add(0));
    hotkeys.clear();
}

} // namespace
