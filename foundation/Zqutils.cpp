/*
 * Takes paths apart and compares them as plain text, and goes to the disk for sizes, removals,
 * existence tests and appending. Folder comparison first brings both sides to one form through
 * ZQ_NormalizeFolderPath. Strings taken by value serve as work copies, so a caller's text changes
 * only through the reference parameters.
 */
#include "foundation/Zqutils.h"

#include "foundation/ConfigEntry.h"
#include "foundation/ZqFileIo.h"
#include "foundation/Zqutils_mini.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fcntl.h>

// For "/media/a/clip.avi" with base "/media", mode 0 gives "a/clip", mode 1 "a/clip/" and mode 2
// "media/a/clip"; mode 2 steps back over the slash and then to the start of the base's last name.
std::string ZQ_GetRelativeNameNoExt(std::string path, std::string baseFolder, int namingMode)
{
    const std::size_t n = path.size();
    std::size_t pos = 0;
    std::size_t end = n;
    if (!baseFolder.empty()) {
        // Cut by length alone; the path is not checked to begin with the base.
        pos = baseFolder.size() <= n ? baseFolder.size() : 0;
        const std::size_t dot = path.find('.', pos);
        if (dot != std::string::npos)
            end = dot;
        if (namingMode == 2 && pos > 0) {
            if (pos < n && path[pos] == '/')
                --pos;
            while (pos > 0 && path[pos - 1] != '/')
                --pos;
        }
    } else {
        // Each '/' restarts the name and forgets a dot found in a folder; after it the first dot
        // ends the name, so "/a.b/clip.tar.gz" gives "clip".
        for (std::size_t i = 0; i < n; ++i) {
            if (path[i] == '/') {
                pos = i + 1;
                end = n;
            } else if (path[i] == '.' && end == n) {
                end = i;
            }
        }
    }
    if (pos < n && path[pos] == '/')
        ++pos;
    std::string result = end > pos ? path.substr(pos, end - pos) : std::string();
    if (namingMode == 1)
        result += '/';
    return result;
}

int ZQ_CompareEntryWriteTimes(const ConfigEntry& a, const ConfigEntry& b)
{
    if (a.lastWriteTime < b.lastWriteTime)
        return -1;
    return a.lastWriteTime > b.lastWriteTime ? 1 : 0;
}

bool ZQ_Unlink(const char* path)
{
    return path != nullptr && ::unlink(path) != -1;
}

// unlink returns only 0 or -1, so the result is the same as that of ZQ_Unlink.
bool ZQ_UnlinkFile(const char* path)
{
    return path != nullptr && ::unlink(path) == 0;
}

std::string ZQ_MakeSafeFileName(std::string name, bool replaceSpaces, char slash)
{
    static const std::string kUnsafe = "\"*;<=>?[]^|";
    for (char& c : name) {
        // Unsigned, because the bytes of non-ASCII UTF-8 characters are negative in a signed char
        // and would pass the control-byte test.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 13 || kUnsafe.find(c) != std::string::npos)
            c = '_';
        else if (c == ' ' && replaceSpaces)
            c = '_';
        else if (c == '\\' || c == '/')
            c = slash;
    }
    return name;
}

std::int64_t ZQ_GetFileSize(const char* path)
{
    if (path == nullptr || *path == '\0')
        return 0;
    // stat, not open: opening a named pipe would wait for a writer.
    struct stat info {};
    const bool ok = ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
    // An empty file gives 0 as well, so the result cannot tell it from a folder, a pipe or a
    // failed stat.
    return ok ? static_cast<std::int64_t>(info.st_size) : 0;
}

void ZQ_SplitPath(std::string path, std::string& folder, std::string& name, std::string& extension)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
    } else {
        folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
    // Only the last dot splits: "a.tar.gz" gives "a.tar" and "gz", and "clip." gives "clip" with
    // an empty extension.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        extension.clear();
        return;
    }
    extension = name.substr(dot + 1);
    name.erase(dot);
}

std::string ZqForwardSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

void ZQ_NormalizeFolderPath(std::string& path)
{
    path = ZqForwardSlashes(std::move(path));
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

std::string ZQ_FindSuffixVariantFile(std::string path, std::string suffix, std::string fallback)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return fallback;
    std::string candidate = path;
    candidate.insert(dot, suffix);
    return ZQ_FileExists(candidate) ? candidate : fallback;
}

bool ZQ_IsFolderInList(std::string list, std::string folder)
{
    if (list.empty())
        return false;
    ZQ_NormalizeFolderPath(folder);
    std::string item;
    // Splitting uses up the local copy of the list and trims each item. An empty item, as in
    // "a||b", matches an empty folder.
    while (ZQ_SplitOffFirstField(list, item, '|')) {
        ZQ_NormalizeFolderPath(item);
        if (item == folder)
            return true;
    }
    return false;
}

bool ZQ_IsRelativePath(const char* path)
{
    return path == nullptr || path[0] != '/';
}

bool ZQ_AppendFileToFile(const char* source, const char* destination)
{
    if (source == nullptr || destination == nullptr)
        return false;
    const int in = ZqOpenRegularFile(source, O_RDONLY);
    if (in < 0)
        return false;
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        ::close(in);
        return false;
    }
    // Opened after the source, so that a source that cannot be opened does not leave a newly
    // created destination behind.
    const int out = ZqOpenRegularFile(destination, O_WRONLY | O_APPEND | O_CREAT);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // One file under two names (a link, say) would keep reading what was just
    // appended; and a source that grows meanwhile is copied as it was.
    struct stat target {};
    if (::fstat(out, &target) != 0 || (target.st_dev == info.st_dev && target.st_ino == info.st_ino)) {
        ::close(in);
        ::close(out);
        // Set after the two closes, which may change errno themselves.
        errno = EINVAL;
        return false;
    }
    std::int64_t written = 0;
    bool ok = ZqCopyAll(in, out, 2054, written, static_cast<std::int64_t>(info.st_size));
    ::close(in);
    // close stands first so that it runs even after a failed copy; it can also report a write
    // error that showed up late.
    ok = ::close(out) == 0 && ok;
    // A source that shrank during the copy yields fewer bytes and counts as failure. What was
    // already appended stays in the destination.
    return ok && written == static_cast<std::int64_t>(info.st_size);
}
