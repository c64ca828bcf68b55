#pragma once

#include <cstdint>
#include <string>

class ConfigEntry;

// File-name and file helpers on '/'-separated paths. None keeps state, none
// throws; failure shows in the result.

// The name of a listed path below base folder, without extension: mode 0 the
// part after the base, mode 1 the same with '/' appended, mode 2 with the
// base's last folder name in front. With an empty base, the file name alone.
std::string ZQ_GetRelativeNameNoExt(std::string path, std::string baseFolder, int namingMode);

// -1, 0 or 1 as a's last-write time is earlier than, equal to or later than b's.
int ZQ_CompareEntryWriteTimes(const ConfigEntry& a, const ConfigEntry& b);

// Removes a file; true when the removal succeeded.
bool ZQ_Unlink(const char* path);
bool ZQ_UnlinkFile(const char* path);

// Control bytes 0-13 and "*;<=>?[]^| become '_', blanks too when
// replaceSpaces, '\' and '/' become slash.
std::string ZQ_MakeSafeFileName(std::string name, bool replaceSpaces, char slash);

// Size in bytes of a regular file; 0 when it cannot be opened.
std::int64_t ZQ_GetFileSize(const char* path);

// Splits at the last '/' and then at the last '.' of the name; no trimming,
// no quote handling. "/media/clip.avi" gives "/media", "clip", "avi"; a file
// in the root has the folder "/"; a name without a dot, or whose only dot is
// its first byte (".hidden"), has no extension.
void ZQ_SplitPath(std::string path, std::string& folder, std::string& name, std::string& extension);

// Turns every '\' into '/' and drops one trailing '/' (the root "/" stays).
void ZQ_NormalizeFolderPath(std::string& path);

// Path text from settings, templates or Windows-written files with every '\'
// turned into '/'.
std::string ZqForwardSlashes(std::string path);

// path with suffix inserted before its last '.' when that file exists,
// otherwise fallback ("/b/play.png" with "_down" tries "/b/play_down.png").
std::string ZQ_FindSuffixVariantFile(std::string path, std::string suffix, std::string fallback);

// True when folder, normalised, equals one normalised item of the '|' list.
// Names compare exactly: "/Media" and "/media" are different folders.
bool ZQ_IsFolderInList(std::string list, std::string folder);

// True for a path that does not start with '/' (the empty one included).
bool ZQ_IsRelativePath(const char* path);

// Appends all bytes of source to destination (created when missing); true
// when every byte was written and both files closed cleanly.
bool ZQ_AppendFileToFile(const char* source, const char* destination);
