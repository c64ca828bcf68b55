#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace orvanta::capture {

// Which file a name led to: its device and inode. Another file put at the
// same name later has another identity, whatever its name and content.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    // No file has inode 0: an identity never taken, or a note that has none.
    bool known() const { return inode != 0; }
    bool is(const struct stat& st) const
    {
        return known() && device == std::uint64_t(st.st_dev) && inode == std::uint64_t(st.st_ino);
    }
    static FileIdentity of(const struct stat& st) { return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}; }
    static FileIdentity ofFd(int fd)
    {
        struct stat st {};
        return fd >= 0 && ::fstat(fd, &st) == 0 ? of(st) : FileIdentity{};
    }
    // The plain file at path itself, never what a link there leads to.
    static FileIdentity ofPath(const std::string& path)
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? of(st) : FileIdentity{};
    }
};

} // namespace orvanta::capture
