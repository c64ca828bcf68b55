#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Small helpers between the program and the operating system: file times,
// opening files with the desktop, whole text files, window-state words, the
// system-wide key/value store, parent and program folders.

// Last-write time as a count of 100 ns since 1 January 1601 (UTC).
using ZqFileTime = std::int64_t;

// Last-write time of a file or folder; false when it cannot be read.
bool ZQ_GetFileLastWriteTime(std::string path, ZqFileTime& time);

// The file time of a POSIX time stamp.
ZqFileTime ZqFileTimeFromTimespec(std::int64_t seconds, long nanoseconds);

// Seconds since 1 January 1970 (UTC), truncated towards zero.
std::int64_t ZQ_FileTimeToTime(ZqFileTime time);

// Result values of ZQ_ShellOpen: greater than 32 means success.
constexpr int ZQ_SHELL_OPEN_OK = 42;
constexpr int ZQ_SHELL_ERR_FILE_NOT_FOUND = 2;
constexpr int ZQ_SHELL_ERR_NOASSOC = 31;

// Opens a document or folder with the desktop, or starts a program with its
// arguments in folder (empty: keep the current one). Installed once at
// start-up by the platform layer, which knows the desktop.
using ZqShellOpenHook = std::function<int(const std::string& file, const std::vector<std::string>& arguments,
                                          const std::string& folder)>;
void ZQ_SetShellOpenHook(ZqShellOpenHook hook);

// Opens path with the desktop; without an installed hook it fails with
// ZQ_SHELL_ERR_NOASSOC.
int ZQ_ShellOpen(std::string path);

// Reads a whole text file: CR LF becomes LF, every line (the last one too)
// ends with LF, and text that is not valid UTF-8 is read as Windows-1252.
// A missing or unreadable file gives false and the empty text.
bool ZQ_ReadTextFile(std::string& text, std::string path);

// Writes text up to its first NUL byte with every LF as CR LF. The file is
// replaced through a temporary file, so a failed write (a full disk, say)
// leaves the old file and returns false with errno set.
bool ZQ_WriteTextFile(std::string text, std::string path, bool sync = true);

// Show commands handed on to program starts.
constexpr int ZQ_SW_HIDE = 0;
constexpr int ZQ_SW_SHOWNORMAL = 1;
constexpr int ZQ_SW_SHOWMAXIMIZED = 3;
constexpr int ZQ_SW_SHOWMINNOACTIVE = 7;

// "minimize", "maximize" and "hidden" (exact, case-sensitive) to their show
// command; every other word to ZQ_SW_SHOWNORMAL.
int ZQ_WindowStateToShowCmd(std::string word);

// A string value of the system-wide key/value store: an ini-style file whose
// sections are key paths ("[SOFTWARE\Vendor\Product]") holding name=value
// lines. The file is /etc/xdg/Kelvane/registry.ini unless the environment
// variable ORVANTA_REGISTRY_FILE names another. Key paths and value names
// match without regard to ASCII case. A missing file, key or value, and a
// value written as a number ("dword:..."), give the empty text.
std::string ZQ_ReadRegistryStringHKLM(std::string keyPath, std::string valueName);

// The folder above path: "/a/b" and "/a/b/" give "/a", "/a" gives "/", "/"
// stays "/", a bare name stays as it is.
std::string ZQ_GetParentFolder(std::string path);

// Appends '/' unless text is empty or already ends with one.
void ZQ_AddTrailingBackslash(std::string& text);

// The folder of the running executable, with subfolder appended when given,
// always ending in '/'.
std::string ZQ_GetProgramFolder(const char* subfolder = nullptr);

// Makes ZQ_GetProgramFolder(subfolder) the current directory; the outcome is
// not reported.
void ZQ_SetCurrentDirToProgramFolder(const char* subfolder = nullptr);
