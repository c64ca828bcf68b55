#pragma once

#include <functional>
#include <string>

// Chooses the configuration folder. programFolder empty means the folder of the
// running program; subFolder is the per-user part below the documents folder
// ("Kelvane/Orvanta"). configFolder always ends with '/'. The result is true
// when the chosen folder passed the write test. ConfigDir.ini (or, when it is
// missing, ConfigDir_Default.ini) beside the program may set PORTABLE and
// CONFIGDIR.
bool ZQ_GetConfigDirectory(std::string programFolder, std::string& configFolder, bool create,
                           const std::string& subFolder, bool& portable);

// First KEY=VALUE line with this key ("//" lines are comments; the last line is
// read also without a line end). False when no line has the key or the file
// cannot be opened; value is then empty.
bool ZQ_ReadKeyValueFile(const std::string& fileName, const std::string& key, std::string& value);

// Creates every missing level of a path; true when all of them exist afterwards.
bool ZQ_CreateDirectoryPath(const std::string& path);

// True when a scratch file can be created (exclusively, under a unique name) in
// the folder.
bool ZQ_IsFolderWritable(const std::string& folder);

// Tests replace the write probe (for instance to simulate a read-only folder,
// since they run as root); an empty function restores the real probe.
void ZQ_SetFolderWritableProbe(std::function<bool(const std::string& folder)> probe);

// The per-user configuration folder is the default on every system this
// program runs on, so this is always true.
bool ZQ_IsVistaOrLater();

// Removes the shadow copy that file virtualisation keeps of a file below the
// program folder. Linux has no such copies, so there is nothing to remove.
void ZQ_RemoveVirtualStoreCopy(const std::string& path);

// Copies one shipped file into the configuration folder when it is missing
// there; an existing file is never replaced. sourceFolder empty means the
// program folder.
void ZQ_CopyDefaultFileToConfigDir(std::string sourceFolder, const std::string& fileName,
                                   std::string configFolder, bool create);

// Gives the configuration folder a sub-folder of that name and, only when it had
// none, fills it from the same sub-folder of sourceBase.
void ZQ_CopyDefaultFolderToConfigDir(const std::string& folderName, const std::string& configFolder,
                                     const std::string& sourceBase);

// Copies the files and sub-folders missing at the target. Symbolic links in the
// source are skipped, never followed.
void ZQ_CopyFolderTreeMissingFiles(const std::string& source, const std::string& target);
