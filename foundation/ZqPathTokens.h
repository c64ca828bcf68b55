#pragma once

#include <ctime>
#include <string>

// Special-folder ids of the token table. On Linux they map to the XDG folders;
// folders that only Windows has give the empty text.
enum ZqSpecialFolder : int {
    ZQ_CSIDL_PERSONAL = 0x05,
    ZQ_CSIDL_FAVORITES = 0x06,
    ZQ_CSIDL_STARTMENU = 0x0B,
    ZQ_CSIDL_DRIVES = 0x11,
    ZQ_CSIDL_APPDATA = 0x1A,
    ZQ_CSIDL_LOCAL_APPDATA = 0x1C,
    ZQ_CSIDL_COMMON_APPDATA = 0x23,
    ZQ_CSIDL_WINDOWS = 0x24,
    ZQ_CSIDL_SYSTEM = 0x25,
    ZQ_CSIDL_PROGRAM_FILES = 0x26,
    ZQ_CSIDL_MYPICTURES = 0x27,
    ZQ_CSIDL_PROFILE = 0x28,
    ZQ_CSIDL_PROGRAM_FILESX86 = 0x2A,
};

// Replaces the special-folder tokens ("%MyDocuments%", "%APPDATA%", ...) in
// their fixed order, then "%APPDIR%" and "%APPDRIVE%".
void ZQ_LaunchFileReplaceEnvVars(std::string& text);

// Environment expansion with the Windows rules (names match without regard to
// case, an exact match wins, an unknown %NAME% stays as written), then the
// special-folder tokens. The Windows variables TEMP, TMP, APPDATA, LOCALAPPDATA
// and USERPROFILE are known even when the environment lacks them.
std::string ZQ_ExpandEnvVars(const std::string& text);

// "%APPDIR%" (program folder without its trailing '/') and "%APPDRIVE%" (mount
// point of the program folder, with its '/'), scanning %...% pairs from the
// start; the first pair that is neither ends the scan. At most 26 replacements.
void ZQ_LaunchFileReplace_Specials(std::string& text);

// "%l" (hour 1-12) and strftime fields of the current local time (see
// ZQ_SetCurrentTimeSource), in the "C" locale. A result longer than 2047 bytes
// gives back the text unchanged.
std::string ZQ_ExpandDateTokens(const std::string& text);
std::string ZQ_ExpandDateTokensAt(const std::string& text, std::time_t when);

// Path of a special folder, without a trailing '/', or the empty text.
std::string ZQ_GetSpecialFolderPath(int folderId);

// One environment row of the token table: true when the token occurs; an
// undefined variable removes it.
bool ZQ_ReplaceEnvVarToken(std::string& text, const std::string& token);

// One special-folder row: true when the token occurs. fallbackId -1 means none.
bool ZQ_ReplaceSpecialFolderToken(std::string& text, const std::string& token, int folderId, int fallbackId);

// Linux has no short names, so the path comes back as it is.
std::string ZQ_GetShortPathLower(const std::string& path);

// True for an existing folder (a link to one counts).
bool ZQ_DirectoryExists(const std::string& path);

// Mount point of the file system that holds path ("/" or a folder without a
// trailing '/'); the empty text when path cannot be examined.
std::string ZQ_GetMountPoint(const std::string& path);

// Value of an environment variable looked up as Windows does; false when unknown.
bool ZQ_GetEnvironmentValue(const std::string& name, std::string& value);
