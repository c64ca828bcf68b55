/*
 * Builds an entry, deriving its name once from the path given.
 */
#include "foundation/ConfigEntry.h"

#include "foundation/Zqutils.h"

ConfigEntry::ConfigEntry(const std::string& path, const std::string& baseFolder, int namingMode)
    : name(ZQ_GetRelativeNameNoExt(path, baseFolder, namingMode)), fullPath(path)
{
}
