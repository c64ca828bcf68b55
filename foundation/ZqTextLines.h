#pragma once

#include <string>
#include <vector>

// The lines of a text cut at every LF (quotes play no part), each trimmed of
// space, tab, CR and LF. A final LF adds no empty last line.
std::vector<std::string> ZqSplitTrimmedLines(const std::string& text);
