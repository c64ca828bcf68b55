/*
 * Builds the information text, taking the name from whatever follows the last slash and the time
 * and size from the file itself.
 */
#include "media/viewer/ZqFileInfoText.h"

#include "foundation/ZqCommandParse.h"
#include "foundation/ZqPathTokens.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_win.h"

#include <ctime>

std::string ZqFileInfoText::Build(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    ZqFileTime written = 0;
    std::string date;
    // When the time cannot be read, date stays empty and the "Date:" line is still written.
    if (ZQ_GetFileLastWriteTime(path, written))
        date = ZQ_ExpandDateTokensAt("%A %B %d, %Y - %I:%M %p", std::time_t(ZQ_FileTimeToTime(written)));
    const std::string size = ZQ_FileSizeToText(double(ZQ_GetFileSize(path.c_str())), false);
    return "Name:\t \"" + name + "\"\r\nDate:\t " + date + "\r\nSize:\t " + size;
}
