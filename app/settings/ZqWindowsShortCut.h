#pragma once

#include <QKeyCombination>

// Hot keys are stored as Windows shortcut numbers: the virtual-key code, plus
// 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt (0 = none). These map
// them to Qt key combinations and back, for the keys a Windows keyboard has.
inline constexpr int kShortCutShift = 0x2000;
inline constexpr int kShortCutCtrl = 0x4000;
inline constexpr int kShortCutAlt = 0x8000;

// 0 when the key has no virtual-key code or the Meta key is held.
int ZQ_QtKeyToWindowsShortCut(QKeyCombination key);
// Qt::Key_unknown (as the key) when the code is 0 or unknown.
QKeyCombination ZQ_WindowsShortCutToQtKey(int shortCut);

// The bare virtual-key code of a Qt key (keypad keys need keypad true); 0 when none.
int ZQ_QtKeyToVirtualKey(Qt::Key key, bool keypad);
