#include "foundation/ZqFolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

namespace {

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Folders with more names than this to examine share the stat calls out
// among a few threads: on a big folder they are nearly all of the time.
constexpr std::size_t kNamesPerThread = 512;
constexpr unsigned kMaxStatThreads = 4;

// An entry whose kind or time the folder's own record does not give.
struct ToExamine {
    ZqFolderItem item;
    unsigned char type = DT_UNKNOWN;
    bool keep = false;
};

// Fills in one entry from stat; keep stays false for what is not listed.
void examine(int dirFd, ToExamine& e, bool withTimes,
             const std::function<bool(const std::string&)>& fileWanted)
{
    const char* name = e.item.name.c_str();
    struct stat own {};
    // Gone since the folder was read: left out like any vanished name.
    if (::fstatat(dirFd, name, &own, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
        return;
    if (e.type == DT_REG || e.type == DT_DIR) {
        if (S_ISREG(own.st_mode) != (e.type == DT_REG) || S_ISDIR(own.st_mode) != (e.type == DT_DIR))
            return; // replaced by something else meanwhile
        e.item.lastWriteTime = ZqFileTimeFromTimespec(own.st_mtim.tv_sec, own.st_mtim.tv_nsec);
        e.keep = true;
        return;
    }
    struct stat target = own;
    if (S_ISLNK(own.st_mode) && ::fstatat(dirFd, name, &target, 0) != 0)
        return;
    // Pipes, sockets and devices are no media files; opening one could block.
    if (!S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode))
        return;
    e.item.isFolder = S_ISDIR(target.st_mode);
    if (!e.item.isFolder && fileWanted && !fileWanted(e.item.name))
        return;
    e.item.isLinkedFolder = e.item.isFolder && S_ISLNK(own.st_mode);
    if (withTimes)
        e.item.lastWriteTime = ZqFileTimeFromTimespec(target.st_mtim.tv_sec, target.st_mtim.tv_nsec);
    e.keep = true;
}

void examineAll(int dirFd, std::vector<ToExamine>& all, bool withTimes,
                const std::function<bool(const std::string&)>& fileWanted)
{
    const auto run = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
            examine(dirFd, all[k], withTimes, fileWanted);
    };
    const unsigned threads =
        std::min<std::size_t>({kMaxStatThreads, std::max(1u, std::thread::hardware_concurrency()),
                               all.size() / kNamesPerThread + 1});
    if (threads <= 1) {
        run(0, all.size());
        return;
    }
    // fileWanted is only asked about links here, and it must bear calls from
    // several threads (a pattern match does).
    std::vector<std::thread> helpers;
    const std::size_t share = (all.size() + threads - 1) / threads;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(run, std::min(all.size(), t * share), std::min(all.size(), (t + 1) * share));
    run(0, std::min(all.size(), share));
    for (std::thread& h : helpers)
        h.join();
}

} // namespace

std::vector<ZqFolderItem> ZqListFolder(const std::string& folder, bool withTimes,
                                       const std::function<bool(const std::string&)>& fileWanted)
{
    std::vector<ZqFolderItem> items;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return items;
    const int dirFd = ::dirfd(dir);
    std::vector<ToExamine> toExamine;
    while (const dirent* found = ::readdir(dir)) {
        const char* raw = found->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        const unsigned char type = found->d_type;
        if (type != DT_REG && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN)
            continue; // pipes, sockets, devices
        ZqFolderItem item;
        item.name = raw;
        item.isFolder = type == DT_DIR;
        if (type == DT_REG && fileWanted && !fileWanted(item.name))
            continue;
        if ((type == DT_REG || type == DT_DIR) && !withTimes)
            items.push_back(std::move(item));
        else
            toExamine.push_back(ToExamine{std::move(item), type, false});
    }
    examineAll(dirFd, toExamine, withTimes, fileWanted);
    ::closedir(dir);
    for (ToExamine& e : toExamine)
        if (e.keep)
            items.push_back(std::move(e.item));
    std::sort(items.begin(), items.end(),
              [](const ZqFolderItem& a, const ZqFolderItem& b) { return a.name < b.name; });
    return items;
}

bool ZqWildcardMatch(const std::string& pattern, const std::string& name)
{
    if (pattern == "*.*")
        return true;
    // The usual "*.ext": a comparison of the name's end.
    if (pattern.size() > 1 && pattern[0] == '*' && pattern.find_first_of("*?", 1) == std::string::npos) {
        const std::size_t tail = pattern.size() - 1;
        if (name.size() < tail)
            return false;
        const char* end = name.data() + name.size() - tail;
        for (std::size_t k = 0; k < tail; ++k)
            if (lowerAscii(end[k]) != lowerAscii(pattern[k + 1]))
                return false;
        return true;
    }
    // Greedy match with one back-tracking point for the last '*'.
    std::size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string ZqJoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}
