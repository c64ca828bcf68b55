#pragma once

#include "foundation/ConfigEntry.h"
#include "foundation/ZqFolderListing.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"

#include <algorithm>
#include <string>
#include <vector>

// Lists the files (or folders) that match '|'-separated wildcard patterns in
// '|'-separated folders, optionally walking down into sub-folders, and owns
// one Entry per hit. Sub-folders named Junk, JUNK, junk, Old, OLD, old or
// Disabled are never entered, and neither are symbolic links to folders.
// Each folder's names are taken in byte order.
template <class Entry> class ZqConfigManager {
public:
    ZqConfigManager() = default;
    ZqConfigManager(const ZqConfigManager&) = delete;
    ZqConfigManager& operator=(const ZqConfigManager&) = delete;
    virtual ~ZqConfigManager() { ClearEntries(); }

    int GetEntryCount() const { return static_cast<int>(entries.size()); }
    Entry* GetEntry(int index) const
    {
        return index >= 0 && index < GetEntryCount() ? entries[static_cast<std::size_t>(index)] : nullptr;
    }
    const std::vector<Entry*>& GetEntries() const { return entries; }
    std::string GetDirectories() const { return directories; }

    void SetKeepFileTimes(bool keep) { keepFileTimes = keep; }
    void SetDirectories(std::string list) { SetDirectoryList(list); }
    void SetDirectoryList(std::string list)
    {
        directories.clear();
        AddDirectories(list);
    }

    // Adds folders that are not listed yet ('\' is read as '/').
    void AddDirectories(std::string list)
    {
        std::string item;
        while (ZQ_SplitOffFirstField(list, item, '|')) {
            if (item.empty())
                continue;
            ZQ_NormalizeFolderPath(item);
            if (ZQ_IsFolderInList(directories, item))
                continue;
            if (!directories.empty())
                directories += '|';
            directories += item;
        }
    }

    void SetPatterns(std::string patternList, bool listFoldersOnly, bool walkSubfolders)
    {
        patterns = patternList;
        foldersOnly = listFoldersOnly;
        recurse = walkSubfolders;
    }

    // Scans every listed folder; without clearFirst the new entries follow the old ones.
    void Rescan(bool clearFirst)
    {
        if (clearFirst)
            ClearEntries();
        std::vector<std::string> exclusionList;
        std::string rest = exclusions;
        std::string item;
        while (ZQ_SplitOffFirstField(rest, item, '|')) {
            if (!item.empty())
                exclusionList.push_back(item);
        }
        rest = directories;
        while (ZQ_SplitOffFirstField(rest, item, '|')) {
            currentBaseFolder = item;
            ScanDirectory(item, patterns, recurse, foldersOnly, exclusionList);
        }
    }

    void ClearEntries()
    {
        for (Entry* entry : entries)
            delete entry;
        entries.clear();
    }

    // By full path, bytes compared as unsigned values ('B' before 'a').
    void SortEntriesByPath()
    {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry* a, const Entry* b) { return a->fullPath < b->fullPath; });
    }

    // entry when it is still listed, otherwise nullptr.
    Entry* FindEntry(const Entry* entry) const
    {
        const auto found = std::find(entries.begin(), entries.end(), entry);
        return found == entries.end() ? nullptr : *found;
    }

    Entry* FindEntryByPath(const std::string& path) const
    {
        for (Entry* entry : entries) {
            if (entry->fullPath == path)
                return entry;
        }
        return nullptr;
    }

    bool HasDuplicateName(const Entry* entry) const
    {
        for (const Entry* other : entries) {
            if (other != entry && other->name == entry->name)
                return true;
        }
        return false;
    }

    // Adds one entry named relative to the current base folder; record, when
    // given, supplies the last-write time. Returns nullptr when the name
    // filter refuses the path.
    virtual Entry* AddFile(const std::string& path, const ZqFolderItem* record)
    {
        if (!nameFilter.empty() && ZQ_LowerCase(path).find(nameFilter) == std::string::npos)
            return nullptr;
        BeforeAddFile(path);
        Entry* entry = new Entry(path, currentBaseFolder, namingMode);
        if (markDuplicates)
            entry->duplicateName = HasDuplicateName(entry);
        if (keepFileTimes && record != nullptr)
            entry->lastWriteTime = record->lastWriteTime;
        entries.push_back(entry);
        return entry;
    }

    virtual void BeforeAddFile(const std::string& /*path*/) {}
    virtual void OnScanDirectory(const std::string& /*folder*/) {}
    virtual bool ShouldScanSubdirectory(const std::string& /*folder*/) { return true; }

protected:
    // Scans each folder of folderList, one pattern at a time: every hit of a
    // pattern in the folder and below comes before the hits of the next one.
    // Returns the number of paths offered to AddFile.
    int ScanDirectory(std::string folderList, const std::string& patternList, bool walkSubfolders,
                      bool listFoldersOnly, const std::vector<std::string>& exclusionList)
    {
        int offered = 0;
        std::string item;
        while (ZQ_SplitOffFirstField(folderList, item, '|')) {
            if (item.empty())
                continue;
            if (std::any_of(exclusionList.begin(), exclusionList.end(), [&](const std::string& excluded) {
                    return item.find(excluded) != std::string::npos;
                }))
                continue;
            ZQ_StripTrailingSlash(item);
            if (ZQ_FileExists(item)) {
                AddFile(item, nullptr);
                return offered + 1;
            }
            OnScanDirectory(item);
            // Files no pattern takes are left out before they cost a stat.
            std::vector<std::string> patternsHere;
            std::string each, all = patternList;
            while (ZQ_SplitOffFirstField(all, each, '|'))
                if (!each.empty())
                    patternsHere.push_back(each);
            const std::vector<ZqFolderItem> listing =
                ZqListFolder(item, keepFileTimes, [&](const std::string& name) {
                    return !listFoldersOnly &&
                           std::any_of(patternsHere.begin(), patternsHere.end(),
                                       [&](const std::string& p) { return ZqWildcardMatch(p, name); });
                });
            std::string rest = patternList;
            std::string pattern;
            while (ZQ_SplitOffFirstField(rest, pattern, '|')) {
                if (pattern.empty())
                    continue;
                for (const ZqFolderItem& found : listing) {
                    if (found.isFolder == listFoldersOnly && ZqWildcardMatch(pattern, found.name)) {
                        AddFile(ZqJoinPath(item, found.name), &found);
                        ++offered;
                    }
                }
                if (!walkSubfolders)
                    continue;
                for (const ZqFolderItem& found : listing) {
                    if (!found.isFolder || found.isLinkedFolder || IsParkingFolder(found.name))
                        continue;
                    const std::string sub = ZqJoinPath(item, found.name);
                    if (ShouldScanSubdirectory(sub))
                        offered +=
                            ScanDirectory(sub, pattern, walkSubfolders, listFoldersOnly, exclusionList);
                }
            }
        }
        return offered;
    }

    static bool IsParkingFolder(const std::string& name)
    {
        static const char* const kNames[] = {"Junk", "JUNK", "junk", "Old", "OLD", "old", "Disabled"};
        return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
    }

    std::vector<Entry*> entries;
    std::string patterns;
    std::string directories;
    std::string exclusions;
    std::string nameFilter;
    bool foldersOnly = false;
    bool recurse = false;
    bool markDuplicates = true;
    bool keepFileTimes = true;
    std::string currentBaseFolder;
    int namingMode = 0;
};

using ZqConfigEntryManager = ZqConfigManager<ConfigEntry>;
