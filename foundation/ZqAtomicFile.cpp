#include "foundation/ZqAtomicFile.h"

#include "foundation/ZqFileIo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read the umask without changing it: umask(2) can only be read by setting
// it, which would race with other threads creating files.
mode_t newFileMode()
{
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

bool fail(const std::string& path, std::string* error, int err)
{
    if (error)
        *error = "Cannot write '" + path + "': " + std::strerror(err) + ".";
    errno = err;
    return false;
}

} // namespace

bool ZqFollowLinks(const std::string& path, std::string& target)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size())
            return true; // changed meanwhile: take the path as it is
        link.resize(static_cast<std::size_t>(n));
        if (link.empty() || link[0] != '/') {
            const std::size_t slash = target.rfind('/');
            link = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
        target = link;
    }
    errno = ELOOP;
    return false;
}

void ZQ_RemoveStaleSaveFiles(const std::string& file)
{
    const auto folderOf = [](const std::string& path) {
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    };
    ZqRemoveStaleTemporaryFiles(folderOf(file));
    std::string target;
    if (ZqFollowLinks(file, target) && folderOf(target) != folderOf(file))
        ZqRemoveStaleTemporaryFiles(folderOf(target));
}

bool ZQ_WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* error,
                        bool followLinks)
{
    if (path.empty() || path.back() == '/')
        return fail(path, error, EISDIR);
    // People keep settings in a folder of their own and link to them: the
    // link stays and the file it names is replaced.
    std::string target = path;
    if (followLinks && !ZqFollowLinks(path, target))
        return fail(path, error, errno);
    struct stat st {};
    const bool exists = (followLinks ? ::stat(target.c_str(), &st) : ::lstat(target.c_str(), &st)) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return fail(path, error, EISDIR);
    // Read-only means read-only, for the owner and for root alike. The
    // reason given is the real one: a read-only file system is not a
    // question of permissions.
    if (exists && S_ISREG(st.st_mode)) {
        if ((st.st_mode & 0222) == 0)
            return fail(path, error, EACCES);
        if (::access(target.c_str(), W_OK) != 0)
            return fail(path, error, errno);
    }

    std::string tmp;
    const int fd = ZqCreateTemporaryBeside(target, tmp);
    if (fd < 0)
        return fail(path, error, errno);
    // Keep the permissions of the file being replaced; new files get the usual ones.
    const mode_t mode = (exists && S_ISREG(st.st_mode)) ? (st.st_mode & 07777) : newFileMode();
    bool ok = fchmod(fd, mode) == 0 && ZqWriteAll(fd, bytes.data(), bytes.size()) && ZqSyncFile(fd) == 0;
    int err = ok ? 0 : errno;
    if (ZqCloseFile(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && !ZqRenameFile(tmp, target)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return fail(path, error, err);
    }
    // The new file is in place; without this a power cut could still take
    // the rename back. Its failure cannot undo the save, so it is not one.
    ZqSyncFolderOf(target);
    return true;
}
