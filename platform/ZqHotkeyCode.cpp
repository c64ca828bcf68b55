#include "platform/ZqHotkeyCode.h"

#include "platform/ZqGlobalHotkeys.h"

namespace {

struct KeyRow {
    int vk;
    unsigned long keysym;
};

// Keys that are not letters, digits, keypad digits or function keys:
// Windows key code -> X11 keysym.
constexpr KeyRow kOtherKeys[] = {
    {0x20, 0x0020}, // space
    {0x21, 0xff55}, // Page Up
    {0x22, 0xff56}, // Page Down
    {0x23, 0xff57}, // End
    {0x24, 0xff50}, // Home
    {0x25, 0xff51}, // Left
    {0x26, 0xff52}, // Up
    {0x27, 0xff53}, // Right
    {0x28, 0xff54}, // Down
    {0x2D, 0xff63}, // Insert
    {0x2E, 0xffff}, // Delete
    {0x08, 0xff08}, // Backspace
    {0x09, 0xff09}, // Tab
    {0x0D, 0xff0d}, // Return
    {0x1B, 0xff1b}, // Escape
    {0x13, 0xff13}, // Pause
    {0x2C, 0xff61}, // Print
    {0x6A, 0xffaa}, // keypad *
    {0x6B, 0xffab}, // keypad +
    {0x6D, 0xffad}, // keypad -
    {0x6E, 0xffae}, // keypad .
    {0x6F, 0xffaf}, // keypad /
    {0xBA, 0x003b}, // ;
    {0xBB, 0x003d}, // =
    {0xBC, 0x002c}, // ,
    {0xBD, 0x002d}, // -
    {0xBE, 0x002e}, // .
    {0xBF, 0x002f}, // /
    {0xC0, 0x0060}, // `
    {0xDB, 0x005b}, // [
    {0xDC, 0x005c}, // backslash
    {0xDD, 0x005d}, // ]
    {0xDE, 0x0027}, // '
};

} // namespace

unsigned long ZQ_HotkeyKeysym(int code)
{
    const int vk = code & ZqGlobalHotkeys::KeyMask;
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<unsigned long>(vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9')
        return static_cast<unsigned long>(vk);
    if (vk >= 0x70 && vk <= 0x87)
        return 0xffbe + static_cast<unsigned long>(vk - 0x70);
    if (vk >= 0x60 && vk <= 0x69)
        return 0xffb0 + static_cast<unsigned long>(vk - 0x60);
    for (const KeyRow& row : kOtherKeys)
        if (row.vk == vk)
            return row.keysym;
    return 0;
}
