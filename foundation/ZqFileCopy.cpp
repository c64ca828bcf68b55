#include "foundation/ZqFileCopy.h"

#include "foundation/Zqutils.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool copyBytes(int in, int out)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

// Moves the finished temporary file to its name; without replace an existing
// entry makes it fail.
bool placeFile(const std::string& tmp, const std::string& to, bool replace)
{
    if (replace)
        return ::rename(tmp.c_str(), to.c_str()) == 0;
    if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name too.
    if (::link(tmp.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(tmp.c_str());
    return true;
}

} // namespace

bool ZQ_CopyFileContents(const std::string& from, const std::string& to, bool failIfExists)
{
    if (from.empty() || to.empty() || to.back() == '/')
        return false;
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || (failIfExists && ZQ_PathEntryExists(to))) {
        ::close(in);
        return false;
    }
    const std::size_t slash = to.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : to.substr(0, slash + 1);
    std::string tmp = folder + "." + to.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int out = mkstemp(tmp.data());
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = ::fchmod(out, st.st_mode & 0777) == 0 && copyBytes(in, out);
    ok = ::close(out) == 0 && ok;
    ::close(in);
    ok = ok && placeFile(tmp, to, !failIfExists);
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

bool ZQ_CopyFile(const std::string& source, const std::string& target)
{
    return ZQ_CopyFileContents(source, target, false);
}

bool ZQ_DeleteFile(const std::string& path)
{
    return !path.empty() && ZQ_UnlinkFile(path.c_str());
}

bool ZQ_PathEntryExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}
