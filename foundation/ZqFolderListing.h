#pragma once

#include "foundation/Zqutils_win.h"

#include <functional>
#include <string>
#include <vector>

// One name found in a folder.
struct ZqFolderItem {
    std::string name;
    bool isFolder = false;       // a folder, or a link to one
    bool isLinkedFolder = false; // a symbolic link to a folder: listed, never entered
    ZqFileTime lastWriteTime = 0;
};

// The names in folder (without "." and ".."), sorted by name in byte order.
// Only regular files and folders are listed (links to them included):
// dangling links, pipes, sockets, devices and names that vanish while
// reading are left out; a missing
// or unreadable folder gives no items.
//
// The entry types the folder reports are trusted, so a plain file or folder
// costs no stat unless its time is asked for (withTimes); links and entries
// of unknown type are always examined (on a big folder by a few threads at
// once). fileWanted, when given, decides which files are listed: a plain
// file it refuses costs no stat either; it may be called from those threads.
std::vector<ZqFolderItem> ZqListFolder(const std::string& folder, bool withTimes = true,
                                       const std::function<bool(const std::string&)>& fileWanted = {});

// Wildcard match of a whole name: '*' any run of bytes, '?' one byte, ASCII
// letters without regard to case; "*.*" matches every name.
bool ZqWildcardMatch(const std::string& pattern, const std::string& name);

// folder + "/" + name, without doubling the root's '/'.
std::string ZqJoinPath(const std::string& folder, const std::string& name);
