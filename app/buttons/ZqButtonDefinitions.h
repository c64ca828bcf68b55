#pragma once

#include <QString>

#include <string>
#include <vector>

class TFieldFile;

// The button-definition language shared by the operator's and the subject's
// bars: one button a line, items separated by '|'.

// The lines that describe buttons: split at line feeds outside double quotes,
// trimmed; empty lines and "//" lines are left out.
std::vector<std::string> ZQ_SplitButtonDefinitionLines(std::string text);

// The caption of a parsed line: the label, or with a hot key and
// "option.showhotkey" "F2: label", or with "option.showhotkeytop" the hot key
// above the label.
std::string ZQ_ButtonCaption(const TFieldFile& line);

// The hot-key code of a key text such as "F2" or "Ctrl+Shift+F5"; 0 when the
// text names no key.
int ZQ_TextToHotKey(const std::string& text);

// The action names of a line, each whole: the "action" values split at line
// ends, commas and blanks, quotes removed.
std::vector<std::string> ZQ_ButtonActionNames(const TFieldFile& line);
bool ZQ_HasButtonAction(const TFieldFile& line, const std::string& name);
