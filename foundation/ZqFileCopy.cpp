#include "foundation/ZqFileCopy.h"

#include "foundation/ZqFileIo.h"
#include "foundation/Zqutils.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Moves the finished temporary file to its name; without replace an existing
// entry makes it fail.
bool placeFile(const std::string& tmp, const std::string& to, bool replace)
{
    if (replace)
        return ZqRenameFile(tmp, to);
    return ZqRenameNoReplace(tmp, to);
}

} // namespace

bool ZQ_CopyFileContents(const std::string& from, const std::string& to, bool failIfExists)
{
    if (from.empty() || to.empty() || to.back() == '/')
        return false;
    const int in = ZqOpenRegularFile(from, O_RDONLY);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || (failIfExists && ZQ_PathEntryExists(to))) {
        ::close(in);
        return false;
    }
    std::string tmp;
    const int out = ZqCreateTemporaryBeside(to, tmp);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::int64_t copied = 0;
    bool ok = ::fchmod(out, st.st_mode & 0777) == 0 && ZqCopyAll(in, out, 65536, copied);
    // A copy keeps the original's times, so a moved recording keeps its date.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ok && ::futimens(out, times) == 0;
    // A move to another file system removes the original after this copy.
    ok = ok && ZqSyncFile(out) == 0;
    ok = ZqCloseFile(out) == 0 && ok;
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
