/*
 * Renames, moves, copies and removes files. A move into a folder picks a free numbered name and
 * renames to it; a rename that crosses file systems becomes a copy followed by removing the
 * source. Removal first resolves the path, then either unlinks the file or moves it into a trash
 * folder chosen by its device, with a record of where it came from. The retry for a free name
 * reads errno after a failed rename to tell a taken name from other errors.
 */
#include "platform/ZqFileOperations.h"

#include "foundation/ZqClock.h"
#include "foundation/ZqCommandParse.h"
#include "foundation/ZqConfigDir.h"
#include "foundation/ZqFileCopy.h"
#include "foundation/ZqFileIo.h"
#include "foundation/ZqPathTokens.h"
#include "foundation/ZqTemplates.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRenameAttempts = 5;

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool samePlace(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // equivalent() answers false when a path cannot be looked at, so a target not there yet counts
    // as a different place.
    return a == b || std::filesystem::equivalent(a, b, ec);
}

// The freedesktop trash, written here because a trash folder that cannot be
// set up must make the operation fail, with the file left where it was.
bool isOwnedPrivateFolder(const std::string& path, bool create)
{
    struct stat st {};
    // lstat does not follow links, so a link put in the folder's place fails the S_ISDIR test; a
    // folder just made is looked at again rather than assumed.
    if (::lstat(path.c_str(), &st) != 0) {
        if (!create || ::mkdir(path.c_str(), 0700) != 0 || ::lstat(path.c_str(), &st) != 0)
            return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Climbs until something exists, because the data folder may not have been created yet: "/a/b/c"
// is followed by "/a/b", "/a" and then "/".
dev_t deviceOfNearestExisting(std::string path)
{
    struct stat st {};
    while (!path.empty()) {
        if (::stat(path.c_str(), &st) == 0)
            return st.st_dev;
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            break;
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
        if (path == "/" && ::stat("/", &st) == 0)
            return st.st_dev;
    }
    return static_cast<dev_t>(-1);
}

// Home trash when the file lives on its device, else the top folder's trash.
std::string trashFolderFor(const std::string& file, const struct stat& fileStat)
{
    const std::string data = ZQ_GetSpecialFolderPath(ZQ_CSIDL_LOCAL_APPDATA);
    if (!data.empty() && data[0] == '/' && deviceOfNearestExisting(data) == fileStat.st_dev) {
        const std::string trash = data + "/Trash";
        if (ZQ_CreateDirectoryPath(data) && isOwnedPrivateFolder(trash, true))
            return trash;
        // The home trash was the right one but could not be used: no other is tried.
        return std::string();
    }
    const std::string folder = file.substr(0, file.rfind('/'));
    const std::string top = ZQ_GetMountPoint(folder.empty() ? "/" : folder);
    if (top.empty())
        return std::string();
    const std::string base = top == "/" ? std::string() : top;
    const std::string uid = std::to_string(::getuid());
    struct stat shared {};
    const std::string sharedTrash = base + "/.Trash";
    // A shared trash is used only when it is a real folder with the sticky bit, which keeps users
    // from removing each other's entries; otherwise the user's own folder, such as ".Trash-1000"
    // for uid 1000, is tried.
    if (::lstat(sharedTrash.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) &&
        isOwnedPrivateFolder(sharedTrash + "/" + uid, true))
        return sharedTrash + "/" + uid;
    if (isOwnedPrivateFolder(base + "/.Trash-" + uid, true))
        return base + "/.Trash-" + uid;
    return std::string();
}

std::string percentEncodePath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        // Works byte by byte: a space becomes %20, and a character of several UTF-8 bytes becomes
        // one such group per byte. Slashes stay.
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The path with its folder resolved (links and ".." as the file system sees
// them), so that the check, the trash entry and the move all name one file.
// The empty text when the folder does not resolve or the name is "." or "..".
std::string resolvedFilePath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::string();
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr)
        return std::string();
    std::string resolved = real;
    std::free(real);
    // Only the folder was resolved: a link as the last name stays in the path, so later steps name
    // the link and not its target.
    return (resolved == "/" ? resolved : resolved + "/") + name;
}

bool moveToTrash(const std::string& file, std::string* trashedTo)
{
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0)
        return false;
    const std::string trash = trashFolderFor(file, st);
    if (trash.empty() || !isOwnedPrivateFolder(trash + "/files", true) ||
        !isOwnedPrivateFolder(trash + "/info", true))
        return false;
    const std::string info = "[Trash Info]\nPath=" + percentEncodePath(file) + "\nDeletionDate=" +
                             ZQ_FormatLocalTimeC("%Y-%m-%dT%H:%M:%S", ZQ_CurrentTime(), 64).value_or("") +
                             "\n";
    const std::string baseName = fileNameOf(file);
    for (int n = 0; n < 10000; ++n) {
        const std::string name = n == 0 ? baseName : baseName + "." + std::to_string(n);
        const std::string infoPath = trash + "/info/" + name + ".trashinfo";
        // O_EXCL claims the name in info before the file moves, so two programs trashing an
        // "a.txt" at once get different names; the second goes on to "a.txt.1".
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = ZqWriteAll(fd, info.data(), info.size());
        const bool closed = ::close(fd) == 0;
        // The file moves only once its record is fully written, and never onto an entry already in
        // files.
        if (written && closed && ZqRenameNoReplace(file, trash + "/files/" + name)) {
            if (trashedTo)
                *trashedTo = trash + "/files/" + name;
            return true;
        }
        // Kept because unlink may change errno. The record is taken back after a failed move; only
        // a name already taken in files leads on to the next number.
        const int err = errno;
        ::unlink(infoPath.c_str());
        if (!(written && closed) || err != EEXIST)
            return false;
    }
    return false;
}

} // namespace

bool ZQ_RenameFile(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty())
        return false;
    if (ZqRenameNoReplace(from, to))
        return true;
    if (errno != EXDEV)
        return false;
    // Another file system: copy (never over an existing name), then remove.
    if (!ZQ_CopyFileContents(from, to, true))
        return false;
    // If the source cannot be removed, the copy is taken away again, so that a failed move does
    // not leave two files.
    if (::unlink(from.c_str()) != 0) {
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

bool ZQ_RenameFileToUnusedName(const std::string& from, std::string& to)
{
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
        const std::string free = ZQ_FindUnusedNumberedFileName(to);
        if (free.empty())
            return false;
        if (ZQ_RenameFile(from, free)) {
            to = free;
            return true;
        }
        // Someone took the name in between: look again.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool ZQ_MoveFileToFolder(const std::string& file, const std::string& folder, std::string* movedTo)
{
    const std::string dir = ZQ_StripOuterSlashes(folder);
    if (!ZQ_DirectoryExists(dir))
        ZQ_CreateDirectoryPath(dir);
    std::string target = (dir == "/" ? dir : dir + "/") + fileNameOf(file);
    // A file already in that folder is left alone; otherwise it would find its own name taken and
    // be renumbered.
    if (samePlace(file, target))
        return false;
    if (!ZQ_RenameFileToUnusedName(file, target))
        return false;
    if (movedTo)
        *movedTo = target;
    return true;
}

bool ZQ_CopyFileAnsi(const std::string& from, const std::string& to, bool failIfExists)
{
    return ZQ_CopyFileContents(from, to, failIfExists);
}

bool ZQ_RecycleFile(const std::string& path, bool toRecycleBin, std::string* trashedTo)
{
    const std::string file = resolvedFilePath(path);
    // Nothing at path counts as done; a path that is found but does not resolve counts as failed.
    if (file.empty() || !ZQ_FileExists(file))
        return !ZQ_FileExists(path);
    if (!toRecycleBin)
        return ZQ_UnlinkFile(file.c_str());
    return moveToTrash(file, trashedTo);
}
