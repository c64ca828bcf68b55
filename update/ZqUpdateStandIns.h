/*
 * Small text, path and file helpers, defined inline so that several sources can include them. They
 * live in a namespace of their own, and the using lines at the end make them callable without a
 * qualifier; ZQ_Trim is left out there and serves only the helpers here. File system calls take an
 * error_code, so trouble shows up as an empty or false result instead of an exception.
 */
#pragma once

// Temporary stand-ins for foundation helpers that have not landed yet; each one
// goes as soon as the real helper is on main.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace orvanta::update_standin {

inline void ZQ_Trim(std::string& t)
{
    const char* ws = " \t\r\n";
    auto b = t.find_first_not_of(ws);
    if (b == std::string::npos) {
        t.clear();
        return;
    }
    // Both ends are inclusive, hence the + 1: "  a b \r\n" has b = 2 and e = 4, which keeps three
    // characters, "a b".
    auto e = t.find_last_not_of(ws);
    t = t.substr(b, e - b + 1);
}

// Moves the first field out of text, so repeated calls walk a list until text is empty and false
// comes back. Delimiters inside double quotes do not split, and the quotes stay in the field:
// "a,b", c split at a comma gives the field "a,b" with its quotes and leaves c.
inline bool ZQ_SplitOffFirstField(std::string& text, std::string& field, char delimiter)
{
    if (text.empty()) {
        field.clear();
        return false;
    }
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == delimiter && !quoted) {
            field = text.substr(0, i);
            text = text.substr(i + 1);
            ZQ_Trim(field);
            ZQ_Trim(text);
            return true;
        }
    }
    // No delimiter outside quotes remains, so the rest is the last field; an unclosed quote ends
    // up here too.
    field = text;
    ZQ_Trim(field);
    text.clear();
    return true;
}

inline int ZQ_SafeTextToInt(const char* s)
{
    if (!s)
        return 0;
    // strtoll stops at the first non-digit and gives 0 when there is no number, so "12abc" is 12.
    // It saturates on overflow, so the clamping below also holds for longer numbers: "3000000000"
    // gives INT_MAX.
    long long v = std::strtoll(s, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

inline bool ZQ_FileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

inline void ZQ_StripTrailingSlash(std::string& path)
{
    // Takes off one separator at most; the size test keeps a lone "/" intact.
    if (path.size() >= 2 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
}

inline std::string ZQ_GetParentFolder(const std::string& path)
{
    // Skips a separator at the very end and never looks at index 0: "/opt/app/" gives "/opt",
    // while "/opt" comes back unchanged.
    for (std::size_t i = path.size(); i-- > 1;) {
        if ((path[i] == '/' || path[i] == '\\') && i != path.size() - 1)
            return path.substr(0, i);
    }
    return path;
}

inline std::string ZQ_GetProgramFolder(const char* sub = nullptr)
{
    std::error_code ec;
    std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    std::string dir = exe.substr(0, exe.rfind('/'));
    if (sub && *sub)
        dir += std::string("/") + sub;
    // A non-empty result ends in a slash, so callers can append a name directly.
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

inline void ZQ_LaunchFileReplaceEnvVars(std::string& text)
{
    const std::string token = "%COMMONAPPDATA%";
    auto p = text.find(token);
    if (p == std::string::npos)
        return;
    std::string v;
    // A relative XDG_DATA_HOME is ignored in favour of HOME. With neither usable, the token is
    // replaced by nothing, and "%COMMONAPPDATA%/x" becomes "/x".
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
        v = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        v = std::string(h) + "/.local/share";
    text.replace(p, token.size(), v);
}

inline bool ZQ_CreateDirectoryPath(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Tests the outcome because create_directories returns false for a folder that already exists.
    return std::filesystem::is_directory(path, ec);
}

inline bool ZQ_DeleteFile(const std::string& path)
{
    // Removes a symbolic link itself, not its target, and fails on a folder.
    return ::unlink(path.c_str()) == 0;
}

// Looks the value up in an ini-style file whose section names are the registry keys. Names must
// match exactly, the first match wins, and an unreadable file gives an empty string like a missing
// value.
inline std::string ZQ_ReadRegistryStringHKLM(const std::string& key, const std::string& value)
{
    const char* f = std::getenv("ORVANTA_REGISTRY_FILE");
    std::ifstream in(f && *f ? f : "/etc/xdg/Kelvane/registry.ini");
    std::string line, section;
    while (std::getline(in, line)) {
        ZQ_Trim(line);
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos || section != key)
            continue;
        // Split at the first equals sign, so the value may contain more of them.
        std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        ZQ_Trim(k);
        ZQ_Trim(v);
        if (k == value)
            return v;
    }
    return {};
}

} // namespace orvanta::update_standin

using orvanta::update_standin::ZQ_CreateDirectoryPath;
using orvanta::update_standin::ZQ_DeleteFile;
using orvanta::update_standin::ZQ_FileExists;
using orvanta::update_standin::ZQ_GetParentFolder;
using orvanta::update_standin::ZQ_GetProgramFolder;
using orvanta::update_standin::ZQ_LaunchFileReplaceEnvVars;
using orvanta::update_standin::ZQ_ReadRegistryStringHKLM;
using orvanta::update_standin::ZQ_SafeTextToInt;
using orvanta::update_standin::ZQ_SplitOffFirstField;
using orvanta::update_standin::ZQ_StripTrailingSlash;
