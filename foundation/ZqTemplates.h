#pragma once

#include <functional>
#include <string>

// Resolves a folder or file path from the options, a tool file or a button
// definition: an empty path takes the default, '\' becomes '/', environment and
// special-folder tokens are expanded, then "%CONFIGDIR%", "%CURDIR%" and
// "%TOPDIR%" (each only when its argument is not empty); a relative result is
// joined to baseFolder. With create, the folder (date fields expanded for now)
// is made when missing and a failure goes to the error reporter. The returned
// path keeps its date fields.
std::string ZQ_ResolveFolderPath(std::string path, const std::string& defaultPath,
                                 const std::string& baseFolder, const std::string& configFolder,
                                 const std::string& currentFolder, const std::string& topFolder, bool create);
// The folder a path that ZQ_ResolveFolderPath returned names today (its date
// fields expanded), and making it where it is missing: false when it could
// not be made. Making asks its drive, which may not answer.
std::string ZQ_ResolvedFolderOnDisk(const std::string& path);
bool ZQ_CreateResolvedFolder(const std::string& path);

// Joins a base folder and a relative path, applying leading "." and ".."
// components. An absolute path comes back as it is.
std::string ZQ_CombinePaths(std::string relativePath, std::string baseFolder);

// The path without one trailing '/' (or '\'); the root "/" stays.
std::string ZQ_StripPathSeparators(std::string path);

// Full path of a new file from a folder template and a name template with the
// identifier tokens, "%num%" (number -1: none), folder tokens and date fields.
// Tokens and date fields are expanded only in the template texts: the folders
// put in for "%CONFIGDIR%", "%CURDIR%" and "%TOPDIR%", any leading part of a
// template that names an existing folder, and the identifier are taken as
// they are. The identifier is made one safe name component inside
// (ZqIdentifierAsName), so it can never add or climb folders; the unsafe-
// character pass touches only the name template's own text.
// With findUnused the first free numbered name is chosen, and the empty text
// comes back when every numbered name is taken. With reserve the chosen name
// is also created, empty and exclusively, so that nobody else can take it
// before the caller writes it. A name for which taken says true is passed
// over as if a file stood there. With NameFolders::Drop only the last
// component of the expanded name template is used: the file goes into the
// folder template's folder whatever folders the name template writes.
using ZqNameTaken = std::function<bool(const std::string& path)>;
enum class NameFolders { Keep, Drop };
std::string ZQ_BuildFileNameFromTemplate(const std::string& configFolder, const std::string& currentFolder,
                                         const std::string& topFolder, std::string folderTemplate,
                                         std::string extension, std::string nameTemplate,
                                         std::string identifier, int number, bool findUnused,
                                         bool identifierPrefix, bool expandDates, bool reserve = false,
                                         const ZqNameTaken& taken = {},
                                         NameFolders nameFolders = NameFolders::Keep);

// What the identifier becomes in a file name: ZQ_MakeSafeFileName with '/'
// and '\' as '_', and a name of dots only turned into underscores.
std::string ZqIdentifierAsName(const std::string& identifier);

// First name that is not taken among path + ext, path001 + ext ... path998 +
// ext
// ("_NUM_" in path marks where the number goes; for the first candidate a '_'
// right before it goes too). The empty text when all 999 are taken.
std::string ZQ_ReplaceNumToken(const std::string& pathWithoutExtension, const std::string& extension,
                               bool reserve = false, const ZqNameTaken& taken = {});

// First free numbered variant of a file path (name001.ext, ...), or the empty
// text when there is none.
std::string ZQ_FindUnusedNumberedFileName(const std::string& path);

// Tests and fuzzing replace the folder creation of ZQ_ResolveFolderPath and
// ZQ_BuildFileNameFromTemplate (true: the folder exists now); an empty
// function restores ZQ_CreateDirectoryPath.
void ZQ_SetTemplateFolderCreator(std::function<bool(const std::string& folder)> creator);
