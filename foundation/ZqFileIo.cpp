/*
 * Wraps the system calls for writing, syncing, renaming and opening files, and builds whole-file
 * reads, copies and temporary files on them. Before or after its real work each writing step asks
 * ZqWriteFaults::Take, and a non-zero answer becomes the errno of a failure. A save creates a
 * temporary beside its target, fills and syncs it, closes it and renames it into place. The same
 * prefix builder serves creation and later removal, so leftovers can be recognized by name alone.
 */
#include "foundation/ZqFileIo.h"

#include "foundation/ZqWriteFaults.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool ZqWriteAll(int fd, const char* data, std::size_t size)
{
    // Half of the data is really written before the failure is reported, so callers meet a partial
    // file. errno is set last because that write may change it.
    if (const int err = ZqWriteFaults::Take(ZqWriteStep::Write)) {
        // A disk that fills up does so part-way through.
        if (size > 1)
            ZqWriteAll(fd, data, size / 2);
        errno = err;
        return false;
    }
    while (size > 0) {
        // A write may take fewer bytes than asked: of 10 bytes it may accept 4, and the loop goes
        // on with the remaining 6. A result of 0 ends it as a failure, as repeating it could go on
        // forever.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int ZqSyncFile(int fd)
{
    if (const int err = ZqWriteFaults::Take(ZqWriteStep::Fsync)) {
        errno = err;
        return -1;
    }
    return ::fsync(fd);
}

int ZqDataSyncFile(int fd)
{
    if (const int err = ZqWriteFaults::Take(ZqWriteStep::DataSync)) {
        errno = err;
        return -1;
    }
    return ::fdatasync(fd);
}

int ZqTruncateFile(int fd, std::int64_t size)
{
    if (const int err = ZqWriteFaults::Take(ZqWriteStep::Truncate)) {
        errno = err;
        return -1;
    }
    return ::ftruncate(fd, static_cast<off_t>(size));
}

int ZqCloseFile(int fd)
{
    // The descriptor is gone even when close reports an error (EINTR too):
    // never close it a second time.
    const int rc = ::close(fd);
    // Asked only after the real close, so a simulated failure does not leak the descriptor.
    if (const int err = ZqWriteFaults::Take(ZqWriteStep::Close)) {
        errno = err;
        return -1;
    }
    return rc;
}

int ZqSyncFolderOf(const std::string& path)
{
    if (const int err = ZqWriteFaults::Take(ZqWriteStep::SyncFolder)) {
        errno = err;
        return -1;
    }
    const std::size_t slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int rc = ::fsync(fd);
    // Some file systems cannot sync a folder; their renames are as durable as they get.
    if (rc != 0 && (errno == EINVAL || errno == EROFS))
        rc = 0;
    // Closing the folder may overwrite errno, so the value from fsync is kept across it.
    const int err = errno;
    ::close(fd);
    errno = err;
    return rc;
}

bool ZqRenameFile(const std::string& from, const std::string& to)
{
    if (const int err = ZqWriteFaults::Take(ZqWriteStep::Rename)) {
        errno = err;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool ZqCopyAll(int in, int out, std::size_t chunkSize, std::int64_t& copied, std::int64_t limit)
{
    // Counts only chunks written in full; after a failed write, out may hold some bytes more than
    // copied says.
    copied = 0;
    std::vector<char> buffer(chunkSize);
    for (;;) {
        std::size_t want = buffer.size();
        // With a limit of 100000 and chunks of 65536 the reads ask for 65536, then 34464, then 0,
        // which ends the copy. chunkSize must be above zero, since a want of 0 means complete.
        // Input that ends before the limit is a success too.
        if (limit >= 0)
            want = static_cast<std::size_t>(
                std::min<std::int64_t>(limit - copied, static_cast<std::int64_t>(want)));
        if (want == 0)
            return true;
        const ssize_t got = ::read(in, buffer.data(), want);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!ZqWriteAll(out, buffer.data(), static_cast<std::size_t>(got)))
            return false;
        copied += got;
    }
}

int ZqOpenRegularFile(const std::string& path, int flags, unsigned mode)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    int fd;
    // O_NONBLOCK keeps the open from waiting for the other end of a named pipe, and O_NOCTTY keeps
    // a terminal from becoming the controlling one.
    do
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat info {};
    // The check is made on the open descriptor, not on the path, so it holds for the very file
    // that will be used even if the name is replaced meanwhile. If fstat fails, info is still
    // zeroed and the error is EINVAL.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int err = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return -1;
    }
    // Back to ordinary blocking reads and writes now that it is a plain file.
    const int status = ::fcntl(fd, F_GETFL);
    // A caller that asked for O_NONBLOCK itself keeps it.
    if (status != -1 && (flags & O_NONBLOCK) == 0)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

std::FILE* ZqOpenRegularFileStream(const std::string& path)
{
    const int fd = ZqOpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    if (file == nullptr) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

bool ZqReadWholeFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    const int fd = ZqOpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // A read error part-way must not pass for a shorter file, so what was gathered is dropped.
    if (!ok)
        bytes.clear();
    return ok;
}

namespace {

const std::string kTemporaryMark = ".orvanta-tmp-";
constexpr std::size_t kTemporaryRandom = 6;
constexpr std::size_t kNameMax = 255;

// Where path's name starts, and what its temporaries' names start with.
std::size_t temporaryPrefix(const std::string& path, std::string& prefix)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string stem = path.substr(nameStart);
    // 255 - 1 for the leading dot - 13 for the mark - 6 random characters leaves 235 bytes for the
    // name.
    const std::size_t room = kNameMax - 1 - kTemporaryMark.size() - kTemporaryRandom;
    if (stem.size() > room) {
        // stem[cut] is the first byte to be dropped. If it continues a character, cut moves back
        // to that character's first byte and the whole character goes: with a two-byte one at 234
        // and 235, 234 bytes remain.
        std::size_t cut = room;
        // Never leave half a UTF-8 character at the end.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.erase(cut);
    }
    prefix = "." + stem + kTemporaryMark;
    return nameStart;
}

} // namespace

int ZqCreateTemporaryBeside(const std::string& path, std::string& tmpName)
{
    std::string prefix;
    const std::size_t nameStart = temporaryPrefix(path, prefix);
    // mkostemp needs the six X at the very end and overwrites them in place, so tmpName holds the
    // real name afterwards. The file is readable and writable by its owner only until the caller
    // changes its mode.
    tmpName = path.substr(0, nameStart) + prefix + std::string(kTemporaryRandom, 'X');
    return ::mkostemp(tmpName.data(), O_CLOEXEC);
}

bool ZqIsTemporaryFileName(const std::string& name)
{
    // In ".a.txt.orvanta-tmp-Ab12Cd" the last 19 of 25 characters are mark and random part, so the
    // mark is looked for at 6. The random characters themselves are not checked.
    const std::size_t tail = kTemporaryMark.size() + kTemporaryRandom;
    return name.size() > tail && name[0] == '.' &&
           name.compare(name.size() - tail, kTemporaryMark.size(), kTemporaryMark) == 0;
}

int ZqRemoveStaleTemporaryFiles(const std::string& folder, int minimumAgeSeconds)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return 0;
    const int dirFd = ::dirfd(dir);
    // Taken once before the scan, so a file written during it has a negative age and stays when a
    // minimum is asked.
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* found = ::readdir(dir)) {
        if (!ZqIsTemporaryFileName(found->d_name))
            continue;
        struct stat st {};
        // Names are looked up through the open folder, so renaming that folder during the scan
        // does no harm. Links are not followed and therefore fail the regular-file test.
        if (::fstatat(dirFd, found->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        // No age asked: every file of ours goes, even one stamped a moment
        // ahead of time() (the kernel's file clock is finer) or by a clock
        // set back since.
        if (minimumAgeSeconds > 0 && now - st.st_mtime < minimumAgeSeconds)
            continue;
        if (::unlinkat(dirFd, found->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

int ZqRemoveTemporariesOf(const std::string& path)
{
    std::string prefix;
    const std::size_t nameStart = temporaryPrefix(path, prefix);
    const std::string folder = nameStart == 0 ? std::string(".") : path.substr(0, nameStart);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const dirent* found = ::readdir(dir)) {
        const std::string name = found->d_name;
        // The exact length is required as well as the prefix, so a name that merely begins the
        // same way is left alone. For "a.txt" that is 19 + 6 = 25 characters.
        if (name.size() != prefix.size() + kTemporaryRandom || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat st {};
        if (::fstatat(dirFd, found->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(dirFd, found->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool ZqRenameNoReplace(const std::string& from, const std::string& to)
{
    if (const int err = ZqWriteFaults::Take(ZqWriteStep::Rename)) {
        errno = err;
        return false;
    }
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean that the file system or kernel does not know the flag, and only then
    // are the substitutes tried. Other errors, EEXIST among them, are final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0)
        return false;
    if (S_ISREG(st.st_mode)) {
        // A hard link fails on an existing name too.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        // Other link errors, as on a file system without hard links, go on to the check below.
        if (errno == EEXIST)
            return false;
    }
    // lstat makes a dangling link at the target count as an existing entry.
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}
