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

std::vector<ZqFolderItem> ZqListFolder(const std::string& folder)
{
    std::vector<ZqFolderItem> items;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return items;
    const int dirFd = ::dirfd(dir);
    while (const dirent* found = ::readdir(dir)) {
        const std::string name = found->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat own {};
        if (::fstatat(dirFd, found->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        struct stat target = own;
        if (S_ISLNK(own.st_mode) && ::fstatat(dirFd, found->d_name, &target, 0) != 0)
            continue;
        // Pipes, sockets and devices are no media files; opening one could block.
        if (!S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode))
            continue;
        ZqFolderItem item;
        item.name = name;
        item.isFolder = S_ISDIR(target.st_mode);
        item.isLinkedFolder = item.isFolder && S_ISLNK(own.st_mode);
        item.lastWriteTime = ZqFileTimeFromTimespec(target.st_mtim.tv_sec, target.st_mtim.tv_nsec);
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
