#include "foundation/ZqTemplates.h"

#include "foundation/ZqConfigDir.h"
#include "foundation/ZqErrorReport.h"
#include "foundation/ZqFileCopy.h"
#include "foundation/ZqFolderListing.h"
#include "foundation/ZqPathTokens.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kNumberCandidates = 999;

void replaceFolderTokens(std::string& text, const std::string& configFolder, const std::string& currentFolder,
                         const std::string* topFolder)
{
    if (!configFolder.empty())
        ZQ_ReplaceAll(text, "%CONFIGDIR%", configFolder, false);
    if (!currentFolder.empty())
        ZQ_ReplaceAll(text, "%CURDIR%", currentFolder, false);
    if (topFolder && !topFolder->empty())
        ZQ_ReplaceAll(text, "%TOPDIR%", *topFolder, false);
}

// Drops the last component of a folder; the root stays the root.
void dropLastComponent(std::string& folder)
{
    const bool absolute = !folder.empty() && folder[0] == '/';
    std::string last;
    ZQ_SplitOffLastField(folder, last, '/');
    if (folder.empty() && absolute)
        folder = "/";
}

// Takes a name that is free now; with reserve it is created exclusively, so a
// name taken meanwhile by someone else moves the search on.
enum class Claim { Taken, Free };

Claim claim(const std::string& candidate, bool reserve)
{
    if (ZQ_PathEntryExists(candidate))
        return Claim::Taken;
    if (!reserve)
        return Claim::Free;
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return Claim::Free;
    }
    // Any other failure shows when the caller writes the file.
    return errno == EEXIST ? Claim::Taken : Claim::Free;
}

} // namespace

std::string ZQ_StripPathSeparators(std::string path)
{
    ZQ_StripTrailingSlash(path);
    return path;
}

std::string ZQ_CombinePaths(std::string relativePath, std::string baseFolder)
{
    relativePath = ZQ_StripPathSeparators(relativePath);
    baseFolder = ZQ_StripPathSeparators(baseFolder);
    if (!ZQ_IsRelativePath(relativePath.c_str()))
        return relativePath;
    while (!relativePath.empty()) {
        std::string rest = relativePath;
        std::string component;
        ZQ_SplitOffFirstField(rest, component, '/');
        if (component == "..")
            dropLastComponent(baseFolder);
        else if (!(component == "." || component.empty()))
            break;
        relativePath = rest;
    }
    if (relativePath.empty())
        return baseFolder;
    return ZqJoinPath(baseFolder, relativePath);
}

std::string ZQ_ResolveFolderPath(std::string path, const std::string& defaultPath,
                                 const std::string& baseFolder, const std::string& configFolder,
                                 const std::string& currentFolder, const std::string& topFolder, bool create)
{
    if (path.empty())
        path = defaultPath;
    path = ZQ_ExpandEnvVars(ZqForwardSlashes(path));
    replaceFolderTokens(path, configFolder, currentFolder, &topFolder);
    if (ZQ_IsRelativePath(path.c_str()))
        path = ZQ_CombinePaths(path, baseFolder);
    if (create) {
        std::string folder = path;
        if (folder.find('%') != std::string::npos)
            folder = ZQ_ExpandDateTokens(ZQ_ExpandEnvVars(folder));
        if (!ZQ_DirectoryExists(folder) && !ZQ_CreateDirectoryPath(folder))
            ZQ_ReportError("Error creating non-existing directory: '" + folder + "'.", "Error");
    }
    return path;
}

std::string ZQ_BuildFileNameFromTemplate(const std::string& configFolder, const std::string& currentFolder,
                                         const std::string& topFolder, std::string folderTemplate,
                                         std::string extension, std::string nameTemplate,
                                         std::string identifier, int number, bool findUnused,
                                         bool identifierPrefix, bool expandDates, bool reserve)
{
    std::string& f = folderTemplate;
    std::string& n = nameTemplate;
    f = ZqForwardSlashes(f);
    n = ZqForwardSlashes(n);
    identifier = ZqForwardSlashes(identifier);

    if (number != -1)
        ZQ_ReplaceAll(n, "%num%", ZQ_IntToZeroPaddedText(number, 4), false);
    n = ZQ_ExpandEnvVars(n);
    replaceFolderTokens(n, configFolder, currentFolder, nullptr);
    replaceFolderTokens(f, configFolder, currentFolder, &topFolder);

    if (identifier.empty()) {
        for (const char* token : {"%IDENTIFIER%", "%_IDENTIFIER%", "%IDENTIFIER_%", "%_IDENTIFIER_%"})
            ZQ_ReplaceAll(n, token, std::string(), false);
    } else {
        int replaced = ZQ_ReplaceAll(n, "%IDENTIFIER%", identifier, false);
        replaced += ZQ_ReplaceAll(n, "%_IDENTIFIER%", "_" + identifier, false);
        replaced += ZQ_ReplaceAll(n, "%IDENTIFIER_%", identifier + "_", false);
        replaced += ZQ_ReplaceAll(n, "%_IDENTIFIER_%", "_" + identifier + "_", false);
        if (replaced == 0 && identifierPrefix)
            n = n.empty() ? identifier : identifier + "_" + n;
    }

    ZQ_ReplaceAll(n, "//", "/", false);
    ZQ_ReplaceAll(f, "//", "/", false);
    ZQ_ReplaceAll(n, "%num%", "_NUM_", false);

    if (expandDates) {
        n = ZQ_ExpandDateTokens(n);
        f = ZQ_ExpandDateTokens(ZQ_ExpandEnvVars(f));
    }

    // Folders written into the name template move into the folder.
    if (ZQ_IsRelativePath(n.c_str())) {
        f = ZQ_StripPathSeparators(f);
        if (n.find('/') != std::string::npos) {
            std::string name;
            ZQ_SplitOffLastField(n, name, '/');
            f = ZqJoinPath(f, ZQ_StripPathSeparators(n));
            n = name;
        }
    } else {
        std::string name;
        ZQ_SplitOffLastField(n, name, '/');
        f = n.empty() ? std::string("/") : ZQ_StripPathSeparators(n);
        n = name;
    }

    if (!f.empty())
        f = ZQ_ResolveFolderPath(f, "%TEMP%", std::string(), configFolder, currentFolder, topFolder, true);

    std::string path = ZQ_MakeSafeFileName(ZqJoinPath(f, n), false, '/');
    if (!extension.empty())
        extension = "." + extension;
    if (findUnused)
        return ZQ_ReplaceNumToken(path, extension, reserve);
    return path + extension;
}

std::string ZQ_ReplaceNumToken(const std::string& pathWithoutExtension, const std::string& extension,
                               bool reserve)
{
    const std::size_t token = pathWithoutExtension.find("_NUM_");
    for (int i = 0; i < kNumberCandidates; ++i) {
        const std::string number = i == 0 ? std::string() : ZQ_IntToZeroPaddedText(i, 3);
        std::string candidate;
        if (token != std::string::npos) {
            std::size_t start = token;
            if (i == 0 && start > 0 && pathWithoutExtension[start - 1] == '_')
                --start;
            candidate =
                pathWithoutExtension.substr(0, start) + number + pathWithoutExtension.substr(token + 5);
        } else {
            candidate = pathWithoutExtension + number;
        }
        candidate += extension;
        if (claim(candidate, reserve) == Claim::Free)
            return candidate;
    }
    return std::string();
}

std::string ZQ_FindUnusedNumberedFileName(const std::string& path)
{
    std::string folder, name, ext;
    ZQ_SplitPath(path, folder, name, ext);
    if (folder.empty() && !path.empty() && path[0] == '/')
        folder = "/";
    return ZQ_ReplaceNumToken(ZqJoinPath(folder, name), ext.empty() ? std::string() : "." + ext);
}
