#pragma once

#include <string>

// The viewer's three-line information text of a file: its name in quotes, its
// last-write time and its size, lines joined by CR LF.
class ZqFileInfoText {
public:
    static std::string Build(const std::string& path);
};
