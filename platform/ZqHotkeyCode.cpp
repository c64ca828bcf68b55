#include "platform/ZqHotkeyCode.h"

#include "platform/ZqGlobalHotkeys.h"

namespace {

struct KeyRow {
    int vk;
    int qt;
    unsigned long keysym;
};

// Keys that are not letters, digits or function keys.
constexpr KeyRow kOtherKeys[] = {
    {0x20, Qt::Key_Space, 0x0020},        {0x21, Qt::Key_PageUp, 0xff55},      {0x22, Qt::Key_PageDown, 0xff56},
    {0x23, Qt::Key_End, 0xff57},          {0x24, Qt::Key_Home, 0xff50},        {0x25, Qt::Key_Left, 0xff51},
    {0x26, Qt::Key_Up, 0xff52},           {0x27, Qt::Key_Right, 0xff53},       {0x28, Qt::Key_Down, 0xff54},
    {0x2D, Qt::Key_Insert, 0xff63},       {0x2E, Qt::Key_Delete, 0xffff},      {0x08, Qt::Key_Backspace, 0xff08},
    {0x09, Qt::Key_Tab, 0xff09},          {0x0D, Qt::Key_Return, 0xff0d},      {0x1B, Qt::Key_Escape, 0xff1b},
    {0x13, Qt::Key_Pause, 0xff13},        {0x2C, Qt::Key_Print, 0xff61},       {0xBA, Qt::Key_Semicolon, 0x003b},
    {0xBB, Qt::Key_Equal, 0x003d},        {0xBC, Qt::Key_Comma, 0x002c},       {0xBD, Qt::Key_Minus, 0x002d},
    {0xBE, Qt::Key_Period, 0x002e},       {0xBF, Qt::Key_Slash, 0x002f},       {0xC0, Qt::Key_QuoteLeft, 0x0060},
    {0xDB, Qt::Key_BracketLeft, 0x005b},  {0xDC, Qt::Key_Backslash, 0x005c},   {0xDD, Qt::Key_BracketRight, 0x005d},
    {0xDE, Qt::Key_Apostrophe, 0x0027},   {0x6A, Qt::Key_Asterisk, 0xffaa},    {0x6B, Qt::Key_Plus, 0xffab},
};

} // namespace

int ZQ_HotkeyFromQt(QKeyCombination key)
{
    const int k = key.key();
    int vk = 0;
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        vk = k;
    else if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        vk = 0x70 + (k - Qt::Key_F1);
    else
        for (const KeyRow& row : kOtherKeys)
            if (row.qt == k) {
                vk = row.vk;
                break;
            }
    if (vk == 0)
        return 0;
    const Qt::KeyboardModifiers mods = key.keyboardModifiers();
    if (mods & Qt::ShiftModifier)
        vk |= ZqGlobalHotkeys::ShiftFlag;
    if (mods & Qt::ControlModifier)
        vk |= ZqGlobalHotkeys::CtrlFlag;
    if (mods & Qt::AltModifier)
        vk |= ZqGlobalHotkeys::AltFlag;
    return vk;
}

QKeyCombination ZQ_HotkeyToQt(int code)
{
    const int vk = code & ZqGlobalHotkeys::KeyMask;
    int qt = Qt::Key_unknown;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        qt = vk;
    else if (vk >= 0x70 && vk <= 0x87)
        qt = Qt::Key_F1 + (vk - 0x70);
    else if (vk >= 0x60 && vk <= 0x69)
        qt = Qt::Key_0 + (vk - 0x60);
    else
        for (const KeyRow& row : kOtherKeys)
            if (row.vk == vk) {
                qt = row.qt;
                break;
            }
    Qt::KeyboardModifiers mods;
    if (code & ZqGlobalHotkeys::ShiftFlag)
        mods |= Qt::ShiftModifier;
    if (code & ZqGlobalHotkeys::CtrlFlag)
        mods |= Qt::ControlModifier;
    if (code & ZqGlobalHotkeys::AltFlag)
        mods |= Qt::AltModifier;
    return QKeyCombination(mods, static_cast<Qt::Key>(qt));
}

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
