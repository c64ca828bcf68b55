/*
 * Loads and saves the small files kept beside a media file. Both loaders pass through Probe, which
 * checks type and size before anything is opened, and hand its verdict back when it is not Loaded.
 * Saving goes through one atomic write of the complete bytes.
 */
#include "media/viewer/ZqCompanionFile.h"

#include "foundation/TFieldFile.h"
#include "foundation/ZqAtomicFile.h"
#include "foundation/Zqutils_win.h"

#include <sys/stat.h>

ZqCompanionFile::Read ZqCompanionFile::Probe(const std::string& path, std::int64_t maxBytes)
{
    struct stat st {};
    // lstat describes a link itself, not its target. A path that cannot be examined for another
    // reason also counts as Missing.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return Read::Missing;
    if (S_ISLNK(st.st_mode))
        return Read::Link;
    if (!S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return Read::Unreadable;
    return Read::Loaded;
}

bool ZqCompanionFile::IsPlainFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ZqCompanionFile::Read ZqCompanionFile::LoadNotes(const std::string& path, std::string& text)
{
    text.clear();
    const Read probe = Probe(path, MaxNotesBytes);
    if (probe != Read::Loaded)
        return probe;
    if (!ZQ_ReadTextFile(text, path))
        return Read::Unreadable;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return Read::Loaded;
}

bool ZqCompanionFile::SaveNotes(const std::string& path, const std::string& text)
{
    std::string bytes;
    // Room for one added CR per 16 characters; text with shorter lines just makes the string grow.
    bytes.reserve(text.size() + text.size() / 16 + 2);
    for (char c : text) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    // Added even when text ends with a line feed: "a\n" becomes "a\r\n\r\n", and LoadNotes takes
    // one line end off again.
    if (!text.empty())
        bytes += "\r\n";
    return ZQ_WriteFileAtomic(path, bytes);
}

ZqCompanionFile::Read ZqCompanionFile::LoadData(TFieldFile& data, const std::string& path)
{
    Read result = Probe(path, MaxDataBytes);
    if (result == Read::Loaded && !data.LoadFromFile(path))
        result = Read::Unreadable;
    // Empties the store so that no fields of a previously loaded file remain under the new name.
    if (result != Read::Loaded)
        data.Clear();
    data.SetFileName(path);
    data.SetModified(false);
    return result;
}
