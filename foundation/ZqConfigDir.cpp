/*
 * Chooses the folder for the program's settings and fills it with default files.
 * ZQ_GetConfigDirectory reads its overrides with ZQ_ReadKeyValueFile, creates the folder if asked
 * and accepts it only after ZQ_IsFolderWritable agrees; that test goes through one shared,
 * replaceable probe. The copy functions look for an existing entry before they write, so what the
 * user already has stays. Folder trees are copied by ZQ_CopyDefaultFolderToConfigDir and
 * ZQ_CopyFolderTreeMissingFiles calling each other, one level at a time.
 */
#include "foundation/ZqConfigDir.h"

#include "foundation/ZqFileCopy.h"
#include "foundation/ZqFileIo.h"
#include "foundation/ZqPathTokens.h"
#include "foundation/ZqTextEncoding.h"
#include "foundation/ZqWriteFaults.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/Zqutils_win.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A longer line is cut here and its tail is then handled like a line of its own, with its own
// comment and key checks.
constexpr std::size_t kMaxLinePiece = 2022;

std::function<bool(const std::string&)>& writableProbe()
{
    static std::function<bool(const std::string&)> probe;
    return probe;
}

std::string withSlash(std::string path)
{
    ZQ_AddTrailingBackslash(path);
    return path;
}

std::string perUserFolder(const std::string& subFolder)
{
    std::string docs = "%MYDOCUMENTS%";
    ZQ_LaunchFileReplaceEnvVars(docs);
    return withSlash(withSlash(docs) + ZqForwardSlashes(subFolder));
}

bool isDirectoryNoFollow(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool ZQ_ReadKeyValueFile(const std::string& fileName, const std::string& key, std::string& value)
{
    value.clear();
    FILE* f = ZqOpenRegularFileStream(fileName);
    if (!f)
        return false;
    bool found = false;
    std::string piece;
    bool atEnd = false;
    while (!found && !atEnd) {
        // Pieces of at most 2022 bytes, each ending at a line end when one comes first.
        piece.clear();
        int c = 0;
        // The size is tested before fgetc, so a full piece loses no byte: c keeps the last byte
        // read, is not EOF, and the next round goes on from there.
        while (piece.size() < kMaxLinePiece && (c = std::fgetc(f)) != EOF) {
            piece += static_cast<char>(c);
            if (c == '\n')
                break;
        }
        if (c == EOF)
            atEnd = true;
        // Takes off the line end and trailing blanks, so "A=1 \r\n" becomes "A=1". A zero byte is
        // not a blank here and stops the trimming.
        while (!piece.empty() && static_cast<unsigned char>(piece.back()) >= 1 &&
               static_cast<unsigned char>(piece.back()) <= 32)
            piece.pop_back();
        // Three bytes are the least that hold a key, '=' and a value, so "A=" is passed over as if
        // the key were absent.
        if (piece.size() < 3 || piece.compare(0, 2, "//") == 0)
            continue;
        std::string rest = ZQ_DecodeTextToUtf8(piece);
        std::string lineKey;
        ZQ_SplitOffFirstField(rest, lineKey, '=');
        if (lineKey == key) {
            value = rest;
            found = true;
        }
    }
    std::fclose(f);
    return found;
}

bool ZQ_CreateDirectoryPath(const std::string& path)
{
    std::string rest = path;
    // A leading '/' names the root, which exists.
    std::string built = !rest.empty() && rest[0] == '/' ? "/" : "";
    // Components are taken as they are: on Linux a blank at the end of a
    // folder name is part of the name.
    while (!rest.empty()) {
        // "/a//b" builds "/a/" and then "/a/b/"; the empty component between the two slashes is
        // skipped.
        const std::size_t slash = rest.find('/');
        const std::string component = rest.substr(0, slash);
        rest.erase(0, slash == std::string::npos ? rest.size() : slash + 1);
        if (component.empty())
            continue;
        built += component;
        built += '/';
        if (ZQ_DirectoryExists(built))
            continue;
        // A non-zero result stands in for a failing mkdir and becomes errno. As with a real
        // failure, the levels created before it stay.
        if (const int err = ZqWriteFaults::Take(ZqWriteStep::Create)) {
            errno = err;
            return false;
        }
        // Another process may create the folder between the check above and this call, so EEXIST
        // is a success if a directory is there now. A plain file of that name is still a failure.
        if (::mkdir(built.c_str(), 0777) != 0 && !(errno == EEXIST && ZQ_DirectoryExists(built)))
            return false;
    }
    return true;
}

bool ZQ_IsFolderWritable(const std::string& folder)
{
    if (const auto& probe = writableProbe())
        return probe(folder);
    // Creating a real file also catches read-only file systems, which permission bits do not show.
    // mkostemp replaces the six X in this buffer, so afterwards name is the file to delete.
    std::string name = withSlash(folder) + ".testing_configdir_writability.XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    ZQ_DeleteFile(name);
    return true;
}

void ZQ_SetFolderWritableProbe(std::function<bool(const std::string& folder)> probe)
{
    writableProbe() = std::move(probe);
}

bool ZQ_IsVistaOrLater()
{
    return true;
}

void ZQ_RemoveVirtualStoreCopy(const std::string& /*path*/)
{
}

bool ZQ_GetConfigDirectory(std::string programFolder, std::string& configFolder, bool create,
                           const std::string& subFolder, bool& portable)
{
    if (programFolder.empty())
        programFolder = ZQ_GetProgramFolder(nullptr);
    ZQ_AddTrailingBackslash(programFolder);
    portable = false;

    // The choice depends on the file's existence, not on its keys: a key missing from an existing
    // ConfigDir.ini is not looked up in ConfigDir_Default.ini.
    std::string file = programFolder + "ConfigDir.ini";
    if (!ZQ_FileExists(file))
        file = programFolder + "ConfigDir_Default.ini";

    std::string value;
    // Any value except exactly "false" or "FALSE" turns portable mode on; without the key it stays
    // off.
    if (ZQ_ReadKeyValueFile(file, "PORTABLE", value) && value != "false" && value != "FALSE")
        portable = true;

    const std::string defaultFolder =
        !portable && ZQ_IsVistaOrLater() ? perUserFolder(subFolder) : programFolder;
    configFolder = defaultFolder;

    if (ZQ_ReadKeyValueFile(file, "CONFIGDIR", value)) {
        std::string v = ZqForwardSlashes(ZQ_ExpandEnvVars(value));
        // The program folder already ends with '/', so with "/opt/app/" the value "./cfg" becomes
        // "/opt/app/cfg". An empty value keeps the default folder.
        if (v == ".")
            v = programFolder;
        else if (v.size() >= 2 && v.compare(0, 2, "./") == 0)
            v = programFolder + v.substr(2);
        ZQ_ReplaceAll(v, "%EXEDIR%", programFolder, false);
        ZQ_ReplaceAll(v, "%APPDIR%", programFolder, false);
        if (!v.empty())
            configFolder = withSlash(v);
    }

    // Whether the folder exists afterwards decides, not the result of creating it. Without create,
    // a missing folder stays chosen here and is left to the write test below.
    if (!ZQ_DirectoryExists(configFolder) && create) {
        ZQ_CreateDirectoryPath(configFolder);
        if (!ZQ_DirectoryExists(configFolder))
            configFolder = defaultFolder;
    }
    configFolder = withSlash(configFolder);
    if (ZQ_IsFolderWritable(configFolder))
        return true;

    // The last resort, even in portable mode or with CONFIGDIR set. The folder is not created at
    // this point, and configFolder names it even when the result is false.
    configFolder = perUserFolder(subFolder);
    return ZQ_IsFolderWritable(configFolder);
}

void ZQ_CopyDefaultFileToConfigDir(std::string sourceFolder, const std::string& fileName,
                                   std::string configFolder, bool create)
{
    if (sourceFolder.empty())
        sourceFolder = ZQ_GetProgramFolder(nullptr);
    ZQ_AddTrailingBackslash(sourceFolder);
    const std::string source = sourceFolder + fileName;
    if (!ZQ_FileExists(source))
        return;
    ZQ_AddTrailingBackslash(configFolder);
    if (configFolder == sourceFolder)
        return;
    if (!ZQ_DirectoryExists(configFolder)) {
        if (create)
            ZQ_CreateDirectoryPath(configFolder);
        if (!ZQ_DirectoryExists(configFolder))
            return;
    }
    // Anything already at the name, a dangling link included, is left alone.
    if (ZQ_PathEntryExists(configFolder + fileName))
        return;
    ZQ_CopyFileContents(source, configFolder + fileName, true);
}

void ZQ_CopyDefaultFolderToConfigDir(const std::string& folderName, const std::string& configFolder,
                                     const std::string& sourceBase)
{
    const std::string target = withSlash(configFolder) + folderName;
    if (ZQ_PathEntryExists(target))
        return;
    ZQ_CreateDirectoryPath(target);
    // Checked again because creation may have failed. An empty sourceBase leaves the new folder
    // empty.
    if (!isDirectoryNoFollow(target) || sourceBase.empty())
        return;
    const std::string source = withSlash(sourceBase) + folderName;
    if (ZQ_DirectoryExists(source))
        ZQ_CopyFolderTreeMissingFiles(source, target);
}

void ZQ_CopyFolderTreeMissingFiles(const std::string& source, const std::string& target)
{
    DIR* dir = ::opendir(source.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting makes the copy order repeatable. The names are
    // collected first so that no directory handle stays open during the recursion.
    std::sort(names.begin(), names.end());

    const std::string src = withSlash(source);
    const std::string dst = withSlash(target);
    for (const std::string& name : names) {
        struct stat st {};
        if (::lstat((src + name).c_str(), &st) != 0 || S_ISLNK(st.st_mode))
            continue;
        // The empty name makes both full paths stand for the sub-folder itself. One that already
        // exists at the target is not entered, so files missing inside it are not added.
        if (S_ISDIR(st.st_mode))
            ZQ_CopyDefaultFolderToConfigDir(std::string(), dst + name, src + name);
        else if (S_ISREG(st.st_mode) && !ZQ_PathEntryExists(dst + name))
            ZQ_CopyFileContents(src + name, dst + name, true);
    }
}
