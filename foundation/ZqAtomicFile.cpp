#include "foundation/ZqAtomicFile.h"

#include "foundation/ZqFileIo.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read the umask without changing it: umask(2) can only be read by setting
// it, which would race with other threads creating files.
mode_t newFileMode()
{
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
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

} // namespace

bool ZQ_WriteFileAtomic(const std::string& path, const std::string& bytes)
{
    if (path.empty() || path.back() == '/')
        return false;
    std::string tmp;
    const int fd = ZqCreateTemporaryBeside(path, tmp);
    if (fd < 0)
        return false;

    struct stat st {};
    // Keep the permissions of the file being replaced; new files get the usual ones.
    const mode_t mode = (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ? (st.st_mode & 07777) : newFileMode();
    bool ok = fchmod(fd, mode) == 0 && ZqWriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}
