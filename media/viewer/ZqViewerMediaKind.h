#pragma once

#include <string>

// What the viewer does with a file, by its extension (case ignored).
class ZqViewerMediaKind {
public:
    enum Kind { Other = 0, Image = 1, Video = 2 };
    static Kind Of(const std::string& path);
};
