/*
 * Connects the program to the POSIX system: file times, text files, the shell hook, a
 * registry-like ini store and program folders. The text functions keep LF in memory and CR LF on
 * disk, and the registry lookup reads its file through the same reader as other text, on every
 * call. The shell hook is the one piece of shared state, guarded by a mutex. Opening a path before
 * a hook is installed yields an error code.
 */
#include "foundation/Zqutils_win.h"

#include "foundation/ZqAtomicFile.h"
#include "foundation/ZqFileIo.h"
#include "foundation/ZqTextEncoding.h"
#include "foundation/ZqTextLines.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000LL;

std::mutex& hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Touch this only with hookMutex held. Both statics are built on first use, so static
// initialisation order does not matter.
ZqShellOpenHook& shellOpenHook()
{
    static ZqShellOpenHook hook;
    return hook;
}

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    return ZQ_LowerCase(a) == ZQ_LowerCase(b);
}

// Brings both spellings of a key to one form: "/SOFTWARE/Vendor/" becomes "SOFTWARE\Vendor".
// Blanks go first, because they would hide the outer separators from the two loops.
std::string normalizedKeyPath(std::string key)
{
    std::replace(key.begin(), key.end(), '/', '\\');
    ZQ_Trim(key);
    while (!key.empty() && key.front() == '\\')
        key.erase(0, 1);
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    return key;
}

} // namespace

bool ZQ_GetFileLastWriteTime(std::string path, ZqFileTime& time)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    time = ZqFileTimeFromTimespec(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    return true;
}

// Digits below 100 ns are dropped: 1 s and 550 ns give 10000000 + 5 ticks past the 1970 offset.
ZqFileTime ZqFileTimeFromTimespec(std::int64_t seconds, long nanoseconds)
{
    return seconds * 10000000LL + nanoseconds / 100 + kUnixEpochInFileTime;
}

// The offset comes off before the division, so times before 1970 turn negative: 15000000 ticks
// before it give -1.
std::int64_t ZQ_FileTimeToTime(ZqFileTime time)
{
    return (time - kUnixEpochInFileTime) / 10000000LL;
}

void ZQ_SetShellOpenHook(ZqShellOpenHook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex());
    shellOpenHook() = std::move(hook);
}

int ZQ_ShellOpen(std::string path)
{
    ZqShellOpenHook hook;
    {
        // The hook is copied under the lock but called outside it. A hook that installs another
        // one would otherwise deadlock on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(hookMutex());
        hook = shellOpenHook();
    }
    if (!hook)
        return ZQ_SHELL_ERR_NOASSOC;
    return hook(path, {}, {});
}

bool ZQ_ReadTextFile(std::string& text, std::string path)
{
    text.clear();
    std::string bytes;
    if (!ZqReadWholeFile(path, bytes))
        return false;
    bytes = ZQ_DecodeTextToUtf8(bytes);
    text.reserve(bytes.size() + 1);
    // Only a CR directly before LF is dropped; a lone CR stays. "a\r\nb" becomes "a\nb\n", while
    // an empty file stays empty and still counts as success.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text += bytes[i];
    }
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    return true;
}

bool ZQ_WriteTextFile(std::string text, std::string path, bool sync)
{
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.erase(nul);
    std::string bytes;
    // Room for about one added CR per 16 bytes; more line ends merely make the string grow.
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    return ZQ_WriteFileAtomic(path, bytes, nullptr, false, sync);
}

int ZQ_WindowStateToShowCmd(std::string word)
{
    if (word == "minimize")
        return ZQ_SW_SHOWMINNOACTIVE;
    if (word == "maximize")
        return ZQ_SW_SHOWMAXIMIZED;
    if (word == "hidden")
        return ZQ_SW_HIDE;
    return ZQ_SW_SHOWNORMAL;
}

std::string ZQ_ReadRegistryStringHKLM(std::string keyPath, std::string valueName)
{
    // An empty variable counts as unset.
    const char* overridden = std::getenv("ORVANTA_REGISTRY_FILE");
    const std::string file =
        (overridden != nullptr && *overridden != '\0') ? overridden : "/etc/xdg/Kelvane/registry.ini";
    std::string text;
    if (!ZQ_ReadTextFile(text, file))
        return std::string();

    const std::string wantedKey = normalizedKeyPath(keyPath);
    ZQ_Trim(valueName);
    // Tracks whether the current section is the wanted one. A key may have several sections: the
    // search goes on through all of them, and the first matching name decides.
    bool inKey = false;
    for (const std::string& line : ZqSplitTrimmedLines(text)) {
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            inKey = equalsIgnoringAsciiCase(normalizedKeyPath(line.substr(1, line.size() - 2)), wantedKey);
            continue;
        }
        // The first '=' splits the line, so a value may itself contain '=': Path=a=b gives "a=b".
        const std::size_t equals = line.find('=');
        if (!inKey || equals == std::string::npos)
            continue;
        std::string name = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        ZQ_Trim(name);
        ZQ_Trim(value);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        if (!equalsIgnoringAsciiCase(name, valueName))
            continue;
        // Quoted values return before the type check below, so "dword:1" in quotes is an ordinary
        // string. The quotes also keep outer blanks that trimming would remove.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            return value.substr(1, value.size() - 2);
        // Typed values, as in the registry's own export files, are no strings.
        const std::string lower = ZQ_LowerCase(value);
        if (lower.starts_with("dword:") || lower.starts_with("qword:") || lower.starts_with("hex"))
            return std::string();
        return value;
    }
    return std::string();
}

std::string ZQ_GetParentFolder(std::string path)
{
    // The separator at index 0 is the root: it is kept, never cut away.
    for (std::size_t i = path.size(); i-- > 0;) {
        if (path[i] == '/' && i + 1 < path.size())
            return i == 0 ? std::string("/") : path.substr(0, i);
    }
    return path;
}

void ZQ_AddTrailingBackslash(std::string& text)
{
    if (!text.empty() && text.back() != '/')
        text += '/';
}

std::string ZQ_GetProgramFolder(const char* subfolder)
{
    std::string exe;
    char buffer[4096];
    // readlink writes no terminating NUL, so the length comes from its result.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0)
        exe.assign(buffer, static_cast<std::size_t>(n));
    // If the link cannot be read, folder stays empty and the result is the bare subfolder,
    // relative to the current directory.
    std::string folder = exe.substr(0, exe.empty() ? 0 : exe.rfind('/') + 1);
    if (subfolder != nullptr && *subfolder != '\0') {
        ZQ_AddTrailingBackslash(folder);
        folder += ZqForwardSlashes(subfolder);
    }
    ZQ_AddTrailingBackslash(folder);
    return folder;
}

void ZQ_SetCurrentDirToProgramFolder(const char* subfolder)
{
    const std::string folder = ZQ_GetProgramFolder(subfolder);
    // The current directory belongs to the whole process, so relative paths in other threads
    // change too.
    if (::chdir(folder.c_str()) != 0) {
        // Not reported: callers go on in the current folder.
    }
}
