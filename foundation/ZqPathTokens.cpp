/*
 * Replaces %NAME% tokens in text by environment values, user folders and the program folder, and
 * fills in date fields as a separate step. ZQ_ExpandEnvVars resolves the pairs it knows, then
 * hands the text to the folder table, whose last step is the scan for %APPDIR% and %APPDRIVE%.
 * Variable lookup can fall back on the special folders, while those read the environment by exact
 * name, so the two never call each other in a circle. Folder lookups answer a failure with the
 * empty text. Environment values are not cached, so a change shows at the next call.
 */
#include "foundation/ZqPathTokens.h"

#include "foundation/ZqClock.h"
#include "foundation/ZqFileIo.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/Zqutils_win.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

// Limits of the byte buffers that these expansions were designed around.
constexpr std::size_t kEnvExpansionMax = 4094;
// A longer value is dropped whole, not cut, so its token vanishes from the text.
constexpr std::size_t kEnvValueMax = 2022;
constexpr std::size_t kTokenMax = 2023;
constexpr std::size_t kDateBuffer = 2048;
// Bounds a scan that restarts at the front each time: a program folder whose own name held
// "%APPDIR%" would otherwise be expanded forever.
constexpr int kMaxSpecialReplacements = 26;

// b need not end at blen: the environment scan passes a pointer into "NAME=value" and the length
// of the name. Only ASCII letters are folded, so the locale has no influence.
bool equalsNoCase(const std::string& a, const char* b, std::size_t blen)
{
    if (a.size() != blen)
        return false;
    for (std::size_t i = 0; i < blen; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// "/a//" becomes "/a"; the size test keeps "/" from becoming empty.
std::string stripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string envOrEmpty(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string homeFolder()
{
    std::string home = envOrEmpty("HOME");
    if (home.empty()) {
        struct passwd pw {};
        struct passwd* found = nullptr;
        char buf[4096];
        // getpwuid_r also returns 0 when the user has no entry, leaving found null, so both are
        // tested. pw_dir points into buf and must be copied before buf goes out of scope.
        if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    return stripTrailingSlashes(home);
}

// An XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
std::string xdgBase(const char* variable, const char* homeRelative)
{
    const std::string v = envOrEmpty(variable);
    if (!v.empty() && v[0] == '/')
        return stripTrailingSlashes(v);
    // Without a home the result is empty; the bare fallback would name a folder under the root,
    // such as "/.config".
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + homeRelative;
}

// A user folder such as DOCUMENTS from user-dirs.dirs, else HOME + fallback.
std::string xdgUserDir(const std::string& key, const char* fallbackName)
{
    const std::string home = homeFolder();
    const std::string config = xdgBase("XDG_CONFIG_HOME", "/.config");
    if (!config.empty()) {
        std::string bytes;
        ZqReadWholeFile(config + "/user-dirs.dirs", bytes);
        std::istringstream in(bytes);
        std::string line;
        const std::string wanted = "XDG_" + key + "_DIR";
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::string value = line;
            std::string lineKey;
            if (!ZQ_SplitOffFirstField(value, lineKey, '=') || lineKey != wanted)
                continue;
            // The file's form: XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute path.
            std::string v = value;
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            // The test of the sixth character keeps "$HOMEWORK/x" from matching. With home
            // "/home/ann", "$HOME/Documents" becomes "/home/ann" + "/Documents".
            if (v.rfind("$HOME", 0) == 0 && (v.size() == 5 || v[5] == '/')) {
                if (home.empty())
                    break;
                v = home + v.substr(5);
            } else if (v.empty() || v[0] != '/') {
                // The first line with the wanted key decides: an unusable value leads to the
                // fallback name, not to a later line with the same key.
                break;
            }
            return stripTrailingSlashes(v);
        }
    }
    return home.empty() ? std::string() : home + "/" + fallbackName;
}

std::string tempFolder()
{
    const std::string t = envOrEmpty("TMPDIR");
    return t.empty() ? std::string("/tmp") : stripTrailingSlashes(t);
}

// Windows variables that a Linux environment lacks, standing for their folders.
bool windowsVariable(const std::string& name, std::string& value)
{
    struct Row {
        const char* name;
        int folder;
    };
    static const Row rows[] = {{"APPDATA", ZQ_CSIDL_APPDATA},
                               {"LOCALAPPDATA", ZQ_CSIDL_LOCAL_APPDATA},
                               {"USERPROFILE", ZQ_CSIDL_PROFILE}};
    // A matching name counts as known even when its folder comes back empty; ZQ_ExpandEnvVars then
    // removes the token instead of keeping it as written.
    for (const Row& r : rows) {
        if (equalsNoCase(name, r.name, std::strlen(r.name))) {
            value = ZQ_GetSpecialFolderPath(r.folder);
            return true;
        }
    }
    if (equalsNoCase(name, "TEMP", 4) || equalsNoCase(name, "TMP", 3)) {
        value = tempFolder();
        return true;
    }
    return false;
}

} // namespace

std::string ZQ_GetMountPoint(const std::string& path)
{
    std::string current = stripTrailingSlashes(path);
    struct stat st {};
    if (current.empty() || current[0] != '/' || ::stat(current.c_str(), &st) != 0)
        return std::string();
    // Climbs while the parent lies on the same device. If "/mnt/usb" is a file system of its own,
    // "/mnt/usb/a" climbs to "/mnt/usb" and stops there, because "/mnt" reports another st_dev.
    while (current != "/") {
        const std::size_t slash = current.rfind('/');
        // For "/mnt" the slash is at 0 and the cut would be empty, which stat refuses, so the root
        // is named outright.
        const std::string parent = slash == 0 ? std::string("/") : current.substr(0, slash);
        struct stat pst {};
        if (::stat(parent.c_str(), &pst) != 0 || pst.st_dev != st.st_dev)
            break;
        current = parent;
    }
    return current;
}

bool ZQ_GetEnvironmentValue(const std::string& name, std::string& value)
{
    value.clear();
    if (name.empty())
        return false;
    // A variable that is set but empty is still found and returns true with an empty value.
    if (const char* exact = std::getenv(name.c_str())) {
        value = exact;
        return true;
    }
    // environ itself can be null, for instance after clearenv. Among names that differ only in
    // case, the first entry wins.
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq && equalsNoCase(name, *e, static_cast<std::size_t>(eq - *e))) {
            value = eq + 1;
            return true;
        }
    }
    return windowsVariable(name, value);
}

std::string ZQ_GetSpecialFolderPath(int folderId)
{
    switch (folderId) {
    case ZQ_CSIDL_PERSONAL:
        return xdgUserDir("DOCUMENTS", "Documents");
    case ZQ_CSIDL_MYPICTURES:
        return xdgUserDir("PICTURES", "Pictures");
    case ZQ_CSIDL_APPDATA:
        return xdgBase("XDG_CONFIG_HOME", "/.config");
    case ZQ_CSIDL_LOCAL_APPDATA:
    case ZQ_CSIDL_COMMON_APPDATA:
        return xdgBase("XDG_DATA_HOME", "/.local/share");
    case ZQ_CSIDL_STARTMENU: {
        // An empty base stays empty, so the result never turns into "/applications".
        const std::string data = xdgBase("XDG_DATA_HOME", "/.local/share");
        return data.empty() ? data : data + "/applications";
    }
    case ZQ_CSIDL_PROFILE:
        return homeFolder();
    default:
        return std::string();
    }
}

bool ZQ_ReplaceEnvVarToken(std::string& text, const std::string& token)
{
    if (text.find(token) == std::string::npos)
        return false;
    // Below three characters there is no name between the two '%'.
    if (token.size() < 3 || token.size() > kTokenMax)
        return false;
    std::string value;
    // The result can be ignored: the lookup clears value first, so an unknown variable replaces
    // the token by nothing.
    ZQ_GetEnvironmentValue(token.substr(1, token.size() - 2), value);
    if (value.size() > kEnvValueMax)
        value.clear();
    ZQ_ReplaceAll(text, token, value, false);
    return true;
}

bool ZQ_ReplaceSpecialFolderToken(std::string& text, const std::string& token, int folderId, int fallbackId)
{
    if (text.find(token) == std::string::npos)
        return false;
    std::string path = ZQ_GetSpecialFolderPath(folderId);
    if (path.empty() && fallbackId != -1)
        path = ZQ_GetSpecialFolderPath(fallbackId);
    ZQ_ReplaceAll(text, token, path, false);
    return true;
}

// Each row works on the text the earlier rows left. Through ZQ_ExpandEnvVars, "%APPDATA%" has
// normally been replaced already, so its row and fallback matter mainly to direct callers.
void ZQ_LaunchFileReplaceEnvVars(std::string& text)
{
    if (text.find('%') == std::string::npos)
        return;
    ZQ_ReplaceEnvVarToken(text, "%SystemRoot%");
    ZQ_ReplaceEnvVarToken(text, "%WinDir%");
    struct Row {
        const char* token;
        int folder;
        int fallback;
    };
    // Ids without a case in ZQ_GetSpecialFolderPath, such as ZQ_CSIDL_SYSTEM, give an empty path;
    // with fallback -1 their token is simply removed.
    static const Row rows[] = {
        {"%SystemDirectory%", ZQ_CSIDL_SYSTEM, -1},
        {"%MyDocuments%", ZQ_CSIDL_PERSONAL, -1},
        {"%MyPictures%", ZQ_CSIDL_MYPICTURES, -1},
        {"%ProgramFiles%", ZQ_CSIDL_PROGRAM_FILES, -1},
        {"%ProgramFilesX86%", ZQ_CSIDL_PROGRAM_FILESX86, -1},
        {"%StartMenu%", ZQ_CSIDL_STARTMENU, -1},
        {"%Favorites%", ZQ_CSIDL_FAVORITES, -1},
        {"%MYDOCUMENTS%", ZQ_CSIDL_PERSONAL, -1},
        {"%MYPICTURES%", ZQ_CSIDL_MYPICTURES, -1},
        {"%APPDATA%", ZQ_CSIDL_APPDATA, ZQ_CSIDL_PERSONAL},
        {"%PROFILE%", ZQ_CSIDL_PROFILE, ZQ_CSIDL_PERSONAL},
        {"%COMMONAPPDATA%", ZQ_CSIDL_COMMON_APPDATA, ZQ_CSIDL_PERSONAL},
        {"%Drives%", ZQ_CSIDL_DRIVES, -1},
    };
    for (const Row& r : rows)
        ZQ_ReplaceSpecialFolderToken(text, r.token, r.folder, r.fallback);
    // Must come last: this scan stops at the first pair it does not know, so a folder token still
    // standing in front would hide "%APPDIR%".
    ZQ_LaunchFileReplace_Specials(text);
}

void ZQ_LaunchFileReplace_Specials(std::string& text)
{
    if (text.empty() || text.find('%') == std::string::npos)
        return;
    for (int count = 0; count < kMaxSpecialReplacements; ++count) {
        const std::size_t first = text.find('%');
        if (first == std::string::npos)
            return;
        const std::size_t second = text.find('%', first + 1);
        if (second == std::string::npos)
            return;
        const std::string token = text.substr(first, second - first + 1);
        std::string value;
        if (token == "%APPDIR%") {
            value = ZQ_GetProgramFolder(nullptr);
            if (value.size() > 1 && value.back() == '/')
                value.pop_back();
        } else if (token == "%APPDRIVE%") {
            value = ZQ_GetMountPoint(ZQ_GetProgramFolder(nullptr));
            // The root already ends in '/'. "%APPDRIVE%data" thus gives "/mnt/usb/data" on a
            // mounted drive and "/data" on the root file system.
            if (!value.empty() && value != "/")
                value += '/';
        }
        // Covers unknown pairs as well as a folder that could not be found; unlike in the folder
        // table, the token stays in the text.
        if (value.empty())
            return;
        text.replace(first, token.size(), value);
    }
}

std::string ZQ_ExpandEnvVars(const std::string& text)
{
    if (text.find('%') == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    // One pass from left to right; inserted values are not searched by this loop. With x
    // undefined, "5%x%HOME%" first tries the pair "%x%", keeps "5%x", then reads "%HOME%" from the
    // second '%'. An empty pair "%%" likewise leaves one '%' and goes on at the other.
    while (i < text.size()) {
        const std::size_t open = text.find('%', i);
        if (open == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        out.append(text, i, open - i);
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string::npos) {
            out.append(text, open, std::string::npos);
            break;
        }
        std::string value;
        if (close > open + 1 && ZQ_GetEnvironmentValue(text.substr(open + 1, close - open - 1), value)) {
            out += value;
            i = close + 1;
        } else {
            // Unknown: keep "%NAME" and let the closing '%' open the next pair.
            out.append(text, open, close - open);
            i = close;
        }
    }
    // An oversized result is given up as a whole; the folder tokens are then replaced in the text
    // as it came in.
    if (out.size() > kEnvExpansionMax)
        out = text;
    ZQ_LaunchFileReplaceEnvVars(out);
    return out;
}

std::string ZQ_ExpandDateTokensAt(const std::string& text, std::time_t when)
{
    if (text.find('%') == std::string::npos)
        return text;
    std::tm tmv{};
    if (!localtime_r(&when, &tmv))
        return text;
    // Hour 0 and hour 12 both give 12, and 13 gives 1.
    const int hour12 = tmv.tm_hour % 12 == 0 ? 12 : tmv.tm_hour % 12;
    std::string format = text;
    // Done before strftime sees the text, because its own %l, where it exists, pads with a space.
    ZQ_ReplaceAll(format, "%l", std::to_string(hour12), false);
    const auto formatted = ZQ_FormatLocalTimeC(format, when, kDateBuffer);
    // On failure the caller's text returns untouched, with "%l" still in it.
    return formatted ? *formatted : text;
}

std::string ZQ_ExpandDateTokens(const std::string& text)
{
    return ZQ_ExpandDateTokensAt(text, ZQ_CurrentTime());
}

std::string ZQ_GetShortPathLower(const std::string& path)
{
    return path;
}

bool ZQ_DirectoryExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
