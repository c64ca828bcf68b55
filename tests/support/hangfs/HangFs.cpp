// A pass-through file system over a backing folder whose every call can be
// held, as a network drive that stops answering holds them.
//
//   orvanta_hangfs BACKING MOUNTPOINT
//
// Reads commands from standard input, one a line: "hang" holds every call
// from then on, "hang SUFFIX" only the calls on names that end with SUFFIX
// (and so, in the kernel, whatever waits behind them on their folder),
// "release" lets the held calls and all later ones go on. It
// writes "ready" on standard output once mounted and answers each command
// with "ok". When standard input ends (its owner ended, crashed or closed
// it) the calls are released and the file system unmounted, lazily, so no
// mount outlives its owner.

#define FUSE_USE_VERSION 312

#include <fuse3/fuse.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

std::string g_backing;
std::string g_mountPoint;
std::mutex g_mutex;
std::condition_variable g_changed;
bool g_hung = false;
// Empty: every call is held.
std::string g_onlySuffix;

bool Held(const char* path)
{
    if (!g_hung)
        return false;
    if (g_onlySuffix.empty())
        return true;
    const std::size_t n = path ? std::strlen(path) : 0;
    return n >= g_onlySuffix.size() &&
           g_onlySuffix.compare(0, std::string::npos, path + n - g_onlySuffix.size()) == 0;
}

// Every call passes here first. A caller that is killed meanwhile is let go
// (the kernel sends us an interrupt), so a held drive never keeps a dying
// process, nor with it our end of input, alive.
int Gate(const char* path)
{
    std::unique_lock lock(g_mutex);
    while (Held(path)) {
        if (fuse_interrupted())
            return -EINTR;
        g_changed.wait_for(lock, std::chrono::milliseconds(50));
    }
    return 0;
}
#define GATE(path)                                                                                           \
    if (const int held = Gate(path))                                                                         \
    return held

void SetHung(bool hung, const std::string& onlySuffix = {})
{
    {
        std::lock_guard lock(g_mutex);
        g_hung = hung;
        g_onlySuffix = onlySuffix;
    }
    g_changed.notify_all();
}

std::string Real(const char* path) { return g_backing + path; }

int Err(int rc) { return rc < 0 ? -errno : rc; }

void* Init(fuse_conn_info*, fuse_config* cfg)
{
    // Every look-up and attribute goes to us, none is answered from a cache.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->use_ino = 0;
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    // A killed caller's call is interrupted (see Gate).
    cfg->intr = 1;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi)
{
    GATE(path);
    return Err(fi ? ::fstat(int(fi->fh), st) : ::lstat(Real(path).c_str(), st));
}

int Access(const char* path, int mask)
{
    GATE(path);
    return Err(::access(Real(path).c_str(), mask));
}

int ReadLink(const char* path, char* buf, size_t size)
{
    GATE(path);
    const ssize_t n = ::readlink(Real(path).c_str(), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

int OpenDir(const char* path, fuse_file_info* fi)
{
    GATE(path);
    DIR* dir = ::opendir(Real(path).c_str());
    if (!dir)
        return -errno;
    fi->fh = reinterpret_cast<uint64_t>(dir);
    return 0;
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags)
{
    GATE(path);
    DIR* dir = reinterpret_cast<DIR*>(fi->fh);
    ::rewinddir(dir);
    while (dirent* e = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = mode_t(e->d_type) << 12;
        if (fill(buf, e->d_name, &st, 0, fuse_fill_dir_flags(0)))
            break;
    }
    return 0;
}

int ReleaseDir(const char* path, fuse_file_info* fi)
{
    GATE(path);
    ::closedir(reinterpret_cast<DIR*>(fi->fh));
    return 0;
}

int MkDir(const char* path, mode_t mode)
{
    GATE(path);
    return Err(::mkdir(Real(path).c_str(), mode));
}

int Unlink(const char* path)
{
    GATE(path);
    return Err(::unlink(Real(path).c_str()));
}

int RmDir(const char* path)
{
    GATE(path);
    return Err(::rmdir(Real(path).c_str()));
}

int SymLink(const char* from, const char* to)
{
    GATE(to);
    return Err(::symlink(from, Real(to).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags)
{
    GATE(from);
    GATE(to);
    return Err(::renameat2(AT_FDCWD, Real(from).c_str(), AT_FDCWD, Real(to).c_str(), flags));
}

int Link(const char* from, const char* to)
{
    GATE(to);
    return Err(::link(Real(from).c_str(), Real(to).c_str()));
}

int ChMod(const char* path, mode_t mode, fuse_file_info* fi)
{
    GATE(path);
    return Err(fi ? ::fchmod(int(fi->fh), mode) : ::chmod(Real(path).c_str(), mode));
}

int ChOwn(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi)
{
    GATE(path);
    return Err(fi ? ::fchown(int(fi->fh), uid, gid) : ::lchown(Real(path).c_str(), uid, gid));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi)
{
    GATE(path);
    return Err(fi ? ::ftruncate(int(fi->fh), size) : ::truncate(Real(path).c_str(), size));
}

int UTimeNs(const char* path, const timespec tv[2], fuse_file_info* fi)
{
    GATE(path);
    return Err(fi ? ::futimens(int(fi->fh), tv)
                  : ::utimensat(AT_FDCWD, Real(path).c_str(), tv, AT_SYMLINK_NOFOLLOW));
}

int Create(const char* path, mode_t mode, fuse_file_info* fi)
{
    GATE(path);
    const int fd = ::open(Real(path).c_str(), fi->flags, mode);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    fi->direct_io = 1;
    return 0;
}

int Open(const char* path, fuse_file_info* fi)
{
    GATE(path);
    const int fd = ::open(Real(path).c_str(), fi->flags);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    fi->direct_io = 1;
    return 0;
}

int Read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    GATE(path);
    return Err(int(::pread(int(fi->fh), buf, size, offset)));
}

int Write(const char* path, const char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    GATE(path);
    return Err(int(::pwrite(int(fi->fh), buf, size, offset)));
}

int StatFs(const char* path, struct statvfs* st)
{
    GATE(path);
    return Err(::statvfs(Real(path).c_str(), st));
}

int Flush(const char* path, fuse_file_info* fi)
{
    GATE(path);
    // As close() on the backing file would report a late write error.
    const int dup = ::dup(int(fi->fh));
    return dup < 0 ? -errno : Err(::close(dup));
}

int Release(const char* path, fuse_file_info* fi)
{
    GATE(path);
    ::close(int(fi->fh));
    return 0;
}

int FSync(const char* path, int dataOnly, fuse_file_info* fi)
{
    GATE(path);
    return Err(dataOnly ? ::fdatasync(int(fi->fh)) : ::fsync(int(fi->fh)));
}

int FAllocate(const char* path, int mode, off_t offset, off_t length, fuse_file_info* fi)
{
    GATE(path);
    if (mode)
        return -EOPNOTSUPP;
    return -::posix_fallocate(int(fi->fh), offset, length);
}

off_t LSeek(const char* path, off_t offset, int whence, fuse_file_info* fi)
{
    GATE(path);
    const off_t r = ::lseek(int(fi->fh), offset, whence);
    return r < 0 ? -errno : r;
}

// Commands from standard input; its end releases and unmounts.
void Control()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "hang")
            SetHung(true);
        else if (line.starts_with("hang "))
            SetHung(true, line.substr(5));
        else if (line == "release")
            SetHung(false);
        else
            continue;
        std::printf("ok\n");
        std::fflush(stdout);
    }
    SetHung(false);
    // The kernel ends the session, and with it our loop.
    ::umount2(g_mountPoint.c_str(), MNT_DETACH);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BACKING MOUNTPOINT\n", argv[0]);
        return 2;
    }
    char* backing = ::realpath(argv[1], nullptr);
    char* mountPoint = ::realpath(argv[2], nullptr);
    if (!backing || !mountPoint) {
        std::perror("realpath");
        return 2;
    }
    g_backing = backing;
    g_mountPoint = mountPoint;
    std::free(backing);
    std::free(mountPoint);
    std::signal(SIGPIPE, SIG_IGN);
    // The library wakes a held call with this signal when its caller is
    // interrupted; Gate looks at the flag itself.
    struct sigaction wake {};
    wake.sa_handler = [](int) {};
    ::sigaction(SIGUSR1, &wake, nullptr);

    fuse_operations ops {};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.access = Access;
    ops.readlink = ReadLink;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.releasedir = ReleaseDir;
    ops.mkdir = MkDir;
    ops.unlink = Unlink;
    ops.rmdir = RmDir;
    ops.symlink = SymLink;
    ops.rename = Rename;
    ops.link = Link;
    ops.chmod = ChMod;
    ops.chown = ChOwn;
    ops.truncate = Truncate;
    ops.utimens = UTimeNs;
    ops.create = Create;
    ops.open = Open;
    ops.read = Read;
    ops.write = Write;
    ops.statfs = StatFs;
    ops.flush = Flush;
    ops.release = Release;
    ops.fsync = FSync;
    ops.fallocate = FAllocate;
    ops.lseek = LSeek;

    char name[] = "orvanta_hangfs";
    char opt[] = "-o";
    char opts[] = "fsname=orvanta_hangfs,subtype=hangfs,default_permissions";
    char* args[] = {name, opt, opts, nullptr};
    fuse_args fargs = FUSE_ARGS_INIT(3, args);
    fuse* fs = fuse_new(&fargs, &ops, sizeof ops, nullptr);
    if (!fs)
        return 1;
    if (fuse_mount(fs, g_mountPoint.c_str()) != 0) {
        fuse_destroy(fs);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::thread(Control).detach();
    fuse_loop_config* config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(config, 64);
    fuse_loop_cfg_set_idle_threads(config, 8);
    const int rc = fuse_loop_mt(fs, config);
    fuse_loop_cfg_destroy(config);
    fuse_unmount(fs);
    fuse_destroy(fs);
    return rc < 0 ? 1 : 0;
}
