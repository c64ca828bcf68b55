/*
 * Inline helpers that trim and split text, format numbers, and handle paths and files through
 * POSIX calls. Several text helpers edit the caller's string in place. The two splitters can be
 * called in a loop: each call cuts one field off and leaves the rest for the next. Splitting a
 * path into folder, name and extension is built on the last-field splitter, so its trimming
 * applies to those parts as well.
 */
#pragma once
// TEMPORARY stand-ins until the shared string/path/file helpers land; removed before landing.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

inline void ZQ_Trim(std::string& t)
{
    const char* ws = " \t\r\n";
    size_t b = t.find_first_not_of(ws);
    if (b == std::string::npos) {
        t.clear();
        return;
    }
    size_t e = t.find_last_not_of(ws);
    t = t.substr(b, e - b + 1);
}
// Quotes only hide delimiters and stay in the field. With ',' the text a, "b,c" gives a and leaves
// "b,c" with its quotes; the next call finds no free comma, hands over the whole rest and empties
// text, and the one after that returns false.
inline bool ZQ_SplitOffFirstField(std::string& text, std::string& field, char d)
{
    if (text.empty()) {
        field.clear();
        return false;
    }
    bool q = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            q = !q;
        else if (text[i] == d && !q) {
            field = text.substr(0, i);
            text = text.substr(i + 1);
            ZQ_Trim(field);
            ZQ_Trim(text);
            return true;
        }
    }
    field = text;
    ZQ_Trim(field);
    text.clear();
    return true;
}
inline bool ZQ_SplitOffLastField(std::string& text, std::string& field, char d)
{
    if (text.empty()) {
        field.clear();
        return false;
    }
    bool q = false;
    // Testing before the decrement lets the body see index 0 but never a wrapped unsigned index.
    // Balanced quotes hide the same delimiters from the right as from the left.
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == '"')
            q = !q;
        else if (text[i] == d && !q) {
            field = text.substr(i + 1);
            text = text.substr(0, i);
            ZQ_Trim(field);
            ZQ_Trim(text);
            return true;
        }
    }
    field = text;
    ZQ_Trim(field);
    text.clear();
    return true;
}
inline bool ZQ_FileExists(std::string path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
inline void ZQ_StripTrailingSlash(std::string& p)
{
    // A lone "/" stays, since without it the root would become an empty path.
    if (p.size() >= 2 && (p.back() == '/' || p.back() == '\\'))
        p.pop_back();
}
inline std::string ZQ_LowerCase(std::string t)
{
    for (char& c : t)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return t;
}
inline std::string ZQ_IntToText(int v) { return std::to_string(v); }
inline std::string ZQ_FloatToText(double v)
{
    char b[512];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}
inline std::string ZQ_IntToZeroPaddedText(int v, int w)
{
    char b[64];
    std::snprintf(b, sizeof b, "%0*d", w, v);
    return b;
}
inline int ZQ_ReplaceAll(std::string& text, std::string s, std::string r, bool = false)
{
    if (s.empty())
        return 0;
    int n = 0;
    size_t pos = 0;
    while ((pos = text.find(s, pos)) != std::string::npos) {
        text.replace(pos, s.size(), r);
        // The search resumes behind the inserted text, so replacing "a" with "aa" ends instead of
        // matching its own output.
        pos += r.size();
        ++n;
    }
    return n;
}
inline void ZQ_AddTrailingBackslash(std::string& t)
{
    if (!t.empty() && t.back() != '/' && t.back() != '\\')
        t += '/';
}
inline std::string ZQ_GetProgramFolder(const char* sub = nullptr)
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p = n > 0 ? std::string(buf, size_t(n)) : std::string();
    p = p.substr(0, p.rfind('/'));
    if (sub && *sub)
        p += std::string("/") + sub;
    ZQ_AddTrailingBackslash(p);
    return p;
}
inline bool ZQ_IsRelativePath(const char* p) { return !p || p[0] != '/'; }
inline bool ZQ_UnlinkFile(const char* p) { return ::unlink(p) == 0; }
inline std::string ZQ_MakeSafeFileName(std::string name, bool replaceSpaces, char slash)
{
    for (char& c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 13 || std::string("\"*;<=>?[]^|").find(c) != std::string::npos)
            c = '_';
        else if (c == ' ' && replaceSpaces)
            c = '_';
        else if (c == '\\' || c == '/')
            c = slash;
    }
    return name;
}
inline void ZQ_SplitPath(std::string path, std::string& folder, std::string& name, std::string& ext)
{
    folder = path;
    ZQ_SplitOffLastField(folder, name, '/');
    std::string n = name;
    ZQ_SplitOffLastField(n, ext, '.');
    name = n;
    // Without a dot the splitter puts the whole name into ext and empties n, so "readme" is moved
    // back to name here and has no extension.
    if (name.empty()) {
        name = ext;
        ext.clear();
    }
}
inline bool ZQ_AppendFileToFile(const char* src, const char* dst)
{
    FILE* in = std::fopen(src, "rb");
    if (!in)
        return false;
    FILE* out = std::fopen(dst, "ab");
    if (!out) {
        std::fclose(in);
        return false;
    }
    char buf[4096];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        if (std::fwrite(buf, 1, n, out) != n) {
            ok = false;
            break;
        }
    std::fclose(in);
    // Buffered bytes may reach the file only in fclose, so its result counts. It stands before ok
    // so that the stream is closed after a failed write too.
    ok = std::fclose(out) == 0 && ok;
    return ok;
}
