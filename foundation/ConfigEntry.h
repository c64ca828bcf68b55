#pragma once

#include "foundation/Zqutils_win.h"

#include <string>

// One file or folder found by a ZqConfigManager.
class ConfigEntry {
public:
    // The name is the path relative to baseFolder, without extension
    // (ZQ_GetRelativeNameNoExt).
    ConfigEntry(const std::string& path, const std::string& baseFolder, int namingMode);
    virtual ~ConfigEntry() = default;

    std::string GetName() const { return name; }
    std::string GetPath() const { return fullPath; }
    // Replaces the path; the name stays as it was.
    void SetPath(const std::string& path) { fullPath = path; }

    std::string name;
    std::string fullPath;
    // An earlier entry of the same lister had the same name when this one was added.
    bool duplicateName = false;
    // 0 when the lister kept no times or the entry came without a listing record.
    ZqFileTime lastWriteTime = 0;
};
