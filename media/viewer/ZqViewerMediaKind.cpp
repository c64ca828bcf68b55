/*
 * Sorts a path into image, video or other by the text after its last dot, without opening the
 * file.
 */
#include "media/viewer/ZqViewerMediaKind.h"

#include <algorithm>
#include <array>
#include <cctype>

ZqViewerMediaKind::Kind ZqViewerMediaKind::Of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: in "/a.b/clip" the dot is at 2 and the
    // slash at 4, so the result is Other.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Other;
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    static const std::array<const char*, 5> images{".jpg", ".png", ".gif", ".bmp", ".tif"};
    static const std::array<const char*, 10> videos{".avi", ".mpg",  ".mp4", ".mpeg", ".wmv",
                                                    ".asf", ".webm", ".mkv", ".flv",  ".dv"};
    for (const char* e : images)
        if (ext == e)
            return Image;
    for (const char* e : videos)
        if (ext == e)
            return Video;
    return Other;
}
