#include "foundation/ZqFolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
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
    std::string name;
    while (const dirent* found = ::readdir(dir)) {
        const char* raw = found->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        name.assign(raw);
        ZqFolderItem item;
        const unsigned char type = found->d_type;
        if (type == DT_REG || type == DT_DIR) {
            item.isFolder = type == DT_DIR;
            if (!item.isFolder && fileWanted && !fileWanted(name))
                continue;
            if (withTimes) {
                struct stat own {};
                // Gone since the folder was read: left out like any vanished name.
                if (::fstatat(dirFd, raw, &own, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
                    continue;
                if (S_ISREG(own.st_mode) != (type == DT_REG) || S_ISDIR(own.st_mode) != (type == DT_DIR))
                    continue; // replaced by something else meanwhile
                item.lastWriteTime = ZqFileTimeFromTimespec(own.st_mtim.tv_sec, own.st_mtim.tv_nsec);
            }
        } else if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat own {};
            if (::fstatat(dirFd, raw, &own, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
                continue;
            struct stat target = own;
            if (S_ISLNK(own.st_mode) && ::fstatat(dirFd, raw, &target, 0) != 0)
                continue;
            // Pipes, sockets and devices are no media files; opening one could block.
            if (!S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode))
                continue;
            item.isFolder = S_ISDIR(target.st_mode);
            if (!item.isFolder && fileWanted && !fileWanted(name))
                continue;
            item.isLinkedFolder = item.isFolder && S_ISLNK(own.st_mode);
            if (withTimes)
                item.lastWriteTime = ZqFileTimeFromTimespec(target.st_mtim.tv_sec, target.st_mtim.tv_nsec);
        } else {
            continue; // pipes, sockets, devices
        }
        item.name = name;
        items.push_back(std::move(item));
    }
    ::closedir(dir);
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
