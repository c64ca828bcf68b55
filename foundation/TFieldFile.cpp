/*
 * Keeps named text fields in one map and reads and writes them as a text of '@key=value' records.
 * LoadFromFile replaces the fields and remembers the path as a field of its own, which Save later
 * reads to find its target. Setters called with trackChange raise modified when a value differs;
 * loading a file or saving it successfully lowers it. SaveToString picks a plain or an encoded
 * record by checks that mirror what LoadFromFile trims, skips and splits, so a change to either
 * side needs the other.
 */
#include "foundation/TFieldFile.h"

#include "foundation/ZqTextEncoding.h"
#include "foundation/ZqTextLines.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/Zqutils_win.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

const std::string kFileNameKey = "filename";

// A record "@=" + key + "=" + value carries a key and value that the plain
// form would not give back; old readers skip it (its plain key is empty).
const std::string kEncodedRecord = "@=";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Text that reading gives back unchanged as one trimmed line.
bool isPlainLine(std::string_view line)
{
    if (!line.empty() && (isBlank(line.front()) || isBlank(line.back())))
        return false;
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    return line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool isPlainKey(const std::string& key)
{
    // '=' or ':' would end the key early when read, and a quote would hide the delimiter that
    // follows it.
    return !key.empty() && key.find_first_of("=:\"") == std::string::npos && isPlainLine(key) &&
           ZQ_IsValidUtf8(key);
}

// Each line of a value with several must read as one: not empty (the
// reader skips empty lines, the first one too), a continuation line neither a
// record nor a comment, and no line with blanks that trimming would take.
bool isPlainValue(const std::string& value)
{
    if (!ZQ_IsValidUtf8(value))
        return false;
    const bool severalLines = value.find('\n') != std::string::npos;
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        // On the last line find gives npos, which min turns into the end of the value.
        const std::size_t end = std::min(value.find('\n', start), value.size());
        const std::string_view line(value.data() + start, end - start);
        if (!isPlainLine(line) || (severalLines && line.empty()))
            return false;
        // The first line is exempt because it follows "@key=" and so never starts a line of the
        // file. front() has a character here: a later line means several lines, and empty ones
        // were refused above.
        if (!first && (line.front() == '@' || line.starts_with("//")))
            return false;
        if (end == value.size())
            return true;
        start = end + 1;
    }
}

// '%', '=', control bytes, bytes outside UTF-8 characters and blanks at
// either end become %XX; everything else stays readable.
void appendEncoded(std::string& out, const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t n = ZqUtf8SequenceLength(text, i);
        // Blanks inside the text stay as they are: "a b=c " becomes "a b%3Dc%20".
        const bool edgeBlank = isBlank(text[i]) && (i == 0 || i + 1 == text.size());
        // A multi-byte character is copied whole, so its bytes never meet the escape test below.
        if (n > 1) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        if (n == 0 || byte < 0x20 || byte == 0x7F || byte == '%' || byte == '=' || edgeBlank) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += text[i];
        }
        ++i;
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string decoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie within the text. "%3D" gives 3 * 16 + 13 = 61, which is '=', while
        // a cut-off "%3" or a "%zz" is copied as it stands.
        const int high = text[i] == '%' && i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Cuts text at its first unquoted delimiter like ZQ_SplitOffFirstField, but
// from a position on, so that a long list is read in one pass.
std::string nextField(const std::string& text, std::size_t& pos, char delimiter)
{
    // Quotes are kept in the field, and an unclosed one makes it run to the end of the text.
    bool inQuotes = false;
    std::size_t end = pos;
    for (; end < text.size(); ++end) {
        if (text[end] == '"')
            inQuotes = !inQuotes;
        else if (text[end] == delimiter && !inQuotes)
            break;
    }
    std::string field = text.substr(pos, end - pos);
    ZQ_Trim(field);
    // Steps over the delimiter, or stops at the end, which finishes the caller's loop.
    pos = end < text.size() ? end + 1 : end;
    return field;
}

} // namespace

std::string TFieldFile::GetValue(std::string key, std::string def) const
{
    const auto found = fields.find(key);
    return found == fields.end() ? def : found->second;
}

int TFieldFile::GetValueInt(std::string key, int def) const
{
    const auto found = fields.find(key);
    // def covers a missing key alone; a field that is present goes through the conversion even
    // when it is empty.
    return found == fields.end() ? def : ZQ_SafeAtol(found->second);
}

bool TFieldFile::GetValueBool(std::string key, bool def) const
{
    const auto found = fields.find(key);
    return found == fields.end() ? def : ZQ_SafeAtol(found->second) != 0;
}

void TFieldFile::SetValue(std::string key, std::string value, bool trackChange)
{
    auto found = fields.find(key);
    if (trackChange) {
        // An equal value returns before modified is raised. A missing key counts as a change even
        // when the new value is empty.
        if (found != fields.end() && found->second == value)
            return;
        modified = true;
    }
    if (found != fields.end())
        found->second = std::move(value);
    else
        fields.emplace(std::move(key), std::move(value));
}

void TFieldFile::AppendValue(std::string key, std::string text, std::string separator, bool trackChange)
{
    std::string value = GetValue(key);
    // The separator goes in only after existing text, so a first append does not start with one.
    if (!value.empty())
        value += separator;
    value += text;
    SetValue(std::move(key), std::move(value), trackChange);
}

void TFieldFile::SetValueInt(std::string key, std::int32_t value, bool trackChange)
{
    SetValue(std::move(key), ZQ_LongToText(value), trackChange);
}

void TFieldFile::SetValueBool(std::string key, bool value, bool trackChange)
{
    SetValue(std::move(key), value ? "1" : "0", trackChange);
}

bool TFieldFile::HasField(std::string key) const
{
    return fields.count(key) != 0;
}

bool TFieldFile::FieldContains(std::string key, std::string text) const
{
    const auto found = fields.find(key);
    return found != fields.end() && found->second.find(text) != std::string::npos;
}

std::string TFieldFile::GetFileName() const
{
    return GetValue(kFileNameKey);
}

std::string TFieldFile::GetFileFolder() const
{
    const std::string path = GetFileName();
    if (path.empty())
        return std::string();
    std::string folder, name, extension;
    ZQ_SplitPath(path, folder, name, extension);
    return folder;
}

void TFieldFile::SetFileName(std::string path)
{
    // Untracked, so naming the file does not by itself make onlyIfModified saves write it.
    SetValue(kFileNameKey, std::move(path), false);
}

void TFieldFile::Clear()
{
    // The file name is a field too and goes with the rest; modified keeps its state.
    fields.clear();
}

bool TFieldFile::LoadFromFile(std::string path)
{
    Clear();
    // Must follow Clear, which would drop the name. If reading fails, the object is left with the
    // file name alone and unmodified.
    SetFileName(path);
    modified = false;
    std::string text;
    if (!ZQ_ReadTextFile(text, path))
        return false;

    // Lines are cut at every line end, quotes or not: a value with an odd
    // number of quotes must not hide the records that follow it.
    enum class Mode { Assign, Append };
    // A record waits here until the next '@' line, since the lines between may still extend its
    // value.
    std::string pendingKey, pendingValue;
    Mode mode = Mode::Assign;
    std::vector<std::string> lines = ZqSplitTrimmedLines(text);
    lines.push_back("@"); // stores the last record
    for (const std::string& line : lines) {
        if (line.empty() || line.starts_with("//"))
            continue;
        if (line[0] != '@') {
            // "@k=" followed by the lines "a" and "b" gives "a\nb", with no leading line end.
            // Lines outside a record gather here too and are dropped at the next '@', as no key is
            // pending.
            if (!pendingValue.empty())
                pendingValue += '\n';
            pendingValue += line;
            continue;
        }
        // For a repeated key, '=' replaces the earlier value and ':' adds to it on a new line.
        if (!pendingKey.empty()) {
            std::string& stored = fields[pendingKey];
            if (mode == Mode::Assign) {
                stored = std::move(pendingValue);
            } else {
                // In place: a long run of appends stays linear.
                if (!stored.empty())
                    stored += '\n';
                stored += pendingValue;
            }
        }
        pendingKey.clear();
        pendingValue.clear();
        // An encoded record is complete on its line and is stored at once, so nothing is left
        // pending. It must be tested before the plain form, which would split it at its first '='.
        if (line.starts_with(kEncodedRecord)) {
            const std::size_t equals = line.find('=', kEncodedRecord.size());
            if (equals != std::string::npos) {
                std::string key = decoded(std::string_view(line).substr(2, equals - 2));
                if (key != kFileNameKey)
                    fields[std::move(key)] = decoded(std::string_view(line).substr(equals + 1));
            }
            continue;
        }
        std::string rest = line.substr(1);
        if (rest.empty())
            continue;
        const std::size_t colon = rest.find(':');
        const std::size_t equals = rest.find('=');
        // The delimiter that comes first decides: "@k:a=b" appends "a=b", and "@k=a:b" assigns
        // "a:b". Without '=', equals is npos, the largest value, so a colon still wins.
        mode = (colon != std::string::npos && colon < equals) ? Mode::Append : Mode::Assign;
        std::string key;
        ZQ_SplitOffFirstField(rest, key, mode == Mode::Append ? ':' : '=');
        // A file cannot change the path that Save writes to.
        if (key.empty() || key == kFileNameKey)
            continue;
        pendingKey = key;
        pendingValue = rest;
    }
    modified = false;
    return true;
}

bool TFieldFile::Save(bool onlyIfModified)
{
    if (onlyIfModified && !modified)
        return false;
    // Without a file name there is no target, so nothing is written.
    const std::string path = GetFileName();
    if (path.empty())
        return false;
    // On failure modified stays set, so a later onlyIfModified save tries again.
    if (!ZQ_WriteTextFile(SaveToString(), path))
        return false;
    modified = false;
    return true;
}

std::string TFieldFile::SaveToString() const
{
    std::string text;
    for (const auto& [key, value] : fields) {
        if (key == kFileNameKey)
            continue;
        // One unsuitable part encodes both: key "a:b" with value "1" is written as "@=a:b=1", and
        // a value with a line end carries it as %0A.
        if (isPlainKey(key) && isPlainValue(value)) {
            text += '@';
            text += key;
            text += '=';
            text += value;
        } else {
            text += kEncodedRecord;
            appendEncoded(text, key);
            text += '=';
            appendEncoded(text, value);
        }
        text += '\n';
    }
    return text;
}

void TFieldFile::LoadFromString(std::string text)
{
    // This also drops the file name, and modified is not touched here.
    Clear();
    for (std::size_t pos = 0; pos < text.size();) {
        std::string item = nextField(text, pos, '|');
        if (item.empty() || item.starts_with("//"))
            continue;
        std::string key;
        // Leaves the value in item. "a=1|a=2" gives the field a the value "1\n2", and a '|' within
        // quotes does not split.
        ZQ_SplitOffFirstField(item, key, '=');
        // In place: a key repeated many times stays linear.
        std::string& value = fields[key];
        if (!value.empty())
            value += '\n';
        value += item;
    }
}

// Replaces each key found in the text by its value, one key after another in map order. With A set
// to B and B set to C, "xAy" gives "xBy": the inserted B is not searched again. Where keys
// overlap, the one earlier in the map takes the text.
std::string ZQ_ExpandFieldsInText(std::string text, const Tstrstrmap& fields)
{
    // The text as pieces, each either original text (still searched) or an
    // inserted value (never searched again).
    struct Piece {
        std::string text;
        bool inserted;
    };
    std::vector<Piece> pieces{{std::move(text), false}};
    for (const auto& [key, value] : fields) {
        // An empty key would match at every position without moving start, and the search would
        // never end.
        if (key.empty())
            continue;
        std::vector<Piece> next;
        for (Piece& piece : pieces) {
            if (piece.inserted) {
                next.push_back(std::move(piece));
                continue;
            }
            std::size_t start = 0;
            for (std::size_t found; (found = piece.text.find(key, start)) != std::string::npos;
                 start = found + key.size()) {
                if (found > start)
                    next.push_back({piece.text.substr(start, found - start), false});
                next.push_back({value, true});
            }
            // The rest after the last match stays open to later keys; with no match this is the
            // whole piece.
            if (start < piece.text.size())
                next.push_back({piece.text.substr(start), false});
        }
        pieces = std::move(next);
    }
    std::string result;
    for (const Piece& piece : pieces)
        result += piece.text;
    return result;
}
