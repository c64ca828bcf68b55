/*
 * Translates key combinations between Qt and Windows shortcut numbers, which hold a virtual-key
 * code in the low byte and modifier bits above it. Both directions use the same tables and
 * contiguous key ranges. Zero means no Windows equivalent on the way out, and Key_unknown means no
 * Qt equivalent on the way back. Shifted symbols and keys that share a code return as one chosen
 * key, so a round trip can change the Qt key.
 */
#include "app/settings/ZqWindowsShortCut.h"

#include <array>
#include <utility>

namespace {

struct KeyCode {
    Qt::Key key;
    int vk;
};

// Keys with a fixed virtual-key code; letters, digits and F-keys are ranges.
constexpr std::array<KeyCode, 39> kKeys{{
    {Qt::Key_Backspace, 0x08},   {Qt::Key_Tab, 0x09},        {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D},      {Qt::Key_Pause, 0x13},      {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},      {Qt::Key_Space, 0x20},      {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},    {Qt::Key_End, 0x23},        {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},        {Qt::Key_Up, 0x26},         {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},        {Qt::Key_Print, 0x2C},      {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},      {Qt::Key_Help, 0x2F},       {Qt::Key_Menu, 0x5D},
    {Qt::Key_NumLock, 0x90},     {Qt::Key_ScrollLock, 0x91}, {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Equal, 0xBB},       {Qt::Key_Comma, 0xBC},      {Qt::Key_Minus, 0xBD},
    {Qt::Key_Period, 0xBE},      {Qt::Key_Slash, 0xBF},      {Qt::Key_QuoteLeft, 0xC0},
    {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_Backslash, 0xDC},  {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE},  {Qt::Key_Enter, 0x0D},      {Qt::Key_VolumeMute, 0xAD},
    {Qt::Key_VolumeDown, 0xAE},  {Qt::Key_VolumeUp, 0xAF},   {Qt::Key_MediaPlay, 0xB3},
}};

// Qt reports a shifted symbol as its own key; Windows keeps the unshifted key.
constexpr std::array<std::pair<Qt::Key, Qt::Key>, 21> kShifted{{
    {Qt::Key_Exclam, Qt::Key_1},
    {Qt::Key_At, Qt::Key_2},
    {Qt::Key_NumberSign, Qt::Key_3},
    {Qt::Key_Dollar, Qt::Key_4},
    {Qt::Key_Percent, Qt::Key_5},
    {Qt::Key_AsciiCircum, Qt::Key_6},
    {Qt::Key_Ampersand, Qt::Key_7},
    {Qt::Key_Asterisk, Qt::Key_8},
    {Qt::Key_ParenLeft, Qt::Key_9},
    {Qt::Key_ParenRight, Qt::Key_0},
    {Qt::Key_Colon, Qt::Key_Semicolon},
    {Qt::Key_Plus, Qt::Key_Equal},
    {Qt::Key_Less, Qt::Key_Comma},
    {Qt::Key_Greater, Qt::Key_Period},
    {Qt::Key_Question, Qt::Key_Slash},
    {Qt::Key_AsciiTilde, Qt::Key_QuoteLeft},
    {Qt::Key_BraceLeft, Qt::Key_BracketLeft},
    {Qt::Key_Bar, Qt::Key_Backslash},
    {Qt::Key_BraceRight, Qt::Key_BracketRight},
    {Qt::Key_QuoteDbl, Qt::Key_Apostrophe},
    {Qt::Key_Underscore, Qt::Key_Minus},
}};

// Period and comma share one code because the decimal key's symbol depends on the keyboard layout.
constexpr std::array<std::pair<Qt::Key, int>, 6> kKeypadOps{{
    {Qt::Key_Asterisk, 0x6A},
    {Qt::Key_Plus, 0x6B},
    {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},
    {Qt::Key_Comma, 0x6E},
    {Qt::Key_Slash, 0x6F},
}};

} // namespace

int ZQ_QtKeyToVirtualKey(Qt::Key key, bool keypad)
{
    // Must run before the shifted-symbol step: keypad plus is 0x6B, whereas the main plus is first
    // turned into Key_Equal and gives 0xBB. Keypad keys not matched here, such as Enter or Home,
    // fall through to the general tables.
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return 0x60 + (key - Qt::Key_0);
        for (const auto& [k, vk] : kKeypadOps) {
            if (k == key)
                return vk;
        }
    }
    // Key_Exclam becomes Key_1 and then 0x31 in the digit range below. The Shift state is not
    // recorded here; the caller adds it from the modifiers.
    for (const auto& [shifted, base] : kShifted) {
        if (shifted == key) {
            key = base;
            break;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x41 + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return 0x30 + (key - Qt::Key_0);
    // Qt numbers its function keys consecutively, as Windows does, so F5 gives 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    for (const KeyCode& k : kKeys) {
        if (k.key == key)
            return k.vk;
    }
    return 0;
}

int ZQ_QtKeyToWindowsShortCut(QKeyCombination combination)
{
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    // The format has bits for Shift, Ctrl and Alt only. Dropping Meta would produce a different
    // shortcut, so the combination is refused.
    if (mods & Qt::MetaModifier)
        return 0;
    // The keypad flag gets no bit of its own; it survives only through the choice of virtual-key
    // code.
    const int vk = ZQ_QtKeyToVirtualKey(combination.key(), mods & Qt::KeypadModifier);
    if (vk == 0)
        return 0;
    int shortCut = vk;
    if (mods & Qt::ShiftModifier)
        shortCut |= kShortCutShift;
    if (mods & Qt::ControlModifier)
        shortCut |= kShortCutCtrl;
    if (mods & Qt::AltModifier)
        shortCut |= kShortCutAlt;
    return shortCut;
}

QKeyCombination ZQ_WindowsShortCutToQtKey(int shortCut)
{
    Qt::KeyboardModifiers mods;
    if (shortCut & kShortCutShift)
        mods |= Qt::ShiftModifier;
    if (shortCut & kShortCutCtrl)
        mods |= Qt::ControlModifier;
    if (shortCut & kShortCutAlt)
        mods |= Qt::AltModifier;
    const int vk = shortCut & 0xFF;
    Qt::Key key = Qt::Key_unknown;
    // Only the low byte and the three highest of the 16 bits may be set. Zero, negative numbers
    // and numbers with other bits give Key_unknown.
    if (shortCut <= 0 || (shortCut & ~0xE0FF) != 0) {
        key = Qt::Key_unknown;
    } else if (vk >= 0x41 && vk <= 0x5A) {
        key = static_cast<Qt::Key>(Qt::Key_A + (vk - 0x41));
    } else if (vk >= 0x30 && vk <= 0x39) {
        key = static_cast<Qt::Key>(Qt::Key_0 + (vk - 0x30));
    } else if (vk >= 0x70 && vk <= 0x87) {
        key = static_cast<Qt::Key>(Qt::Key_F1 + (vk - 0x70));
    } else if (vk >= 0x60 && vk <= 0x69) {
        // 0x65 becomes Key_5 with the keypad modifier, which keeps it apart from 0x35, the main 5.
        key = static_cast<Qt::Key>(Qt::Key_0 + (vk - 0x60));
        mods |= Qt::KeypadModifier;
    } else {
        for (const auto& [k, code] : kKeypadOps) {
            // Code 0x6E matches two entries; leaving out the comma makes Key_Period the answer.
            if (code == vk && k != Qt::Key_Comma) {
                key = k;
                mods |= Qt::KeypadModifier;
                break;
            }
        }
        for (const KeyCode& k : kKeys) {
            // The check on key keeps a match from the keypad loop. The first entry with the code
            // wins, so 0x0D gives Key_Return and not Key_Enter.
            if (key == Qt::Key_unknown && k.vk == vk) {
                key = k.key;
                break;
            }
        }
    }
    // Modifiers are dropped, so every failure returns the same value, even when only modifier bits
    // were set.
    if (key == Qt::Key_unknown)
        return QKeyCombination(Qt::NoModifier, Qt::Key_unknown);
    return QKeyCombination(mods, key);
}
