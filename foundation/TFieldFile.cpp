#include "foundation/TFieldFile.h"

#include "foundation/ZqTextLines.h"
#include "foundation/Zqutils.h"
#include "foundation/Zqutils_mini.h"
#include "foundation/Zqutils_win.h"

#include <vector>

namespace {

const std::string kFileNameKey = "filename";

} // namespace

std::string TFieldFile::GetValue(std::string key, std::string def) const
{
    const auto found = fields.find(key);
    return found == fields.end() ? def : found->second;
}

int TFieldFile::GetValueInt(std::string key, int def) const
{
    const auto found = fields.find(key);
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
    SetValue(kFileNameKey, std::move(path), false);
}

void TFieldFile::Clear()
{
    fields.clear();
}

bool TFieldFile::LoadFromFile(std::string path)
{
    Clear();
    SetFileName(path);
    modified = false;
    std::string text;
    if (!ZQ_ReadTextFile(text, path))
        return false;

    // Lines are cut at every line end, quotes or not: a value with an odd
    // number of quotes must not hide the records that follow it.
    enum class Mode { Assign, Append };
    std::string pendingKey, pendingValue;
    Mode mode = Mode::Assign;
    std::vector<std::string> lines = ZqSplitTrimmedLines(text);
    lines.push_back("@"); // stores the last record
    for (const std::string& line : lines) {
        if (line.empty() || line.starts_with("//"))
            continue;
        if (line[0] != '@') {
            if (!pendingValue.empty())
                pendingValue += '\n';
            pendingValue += line;
            continue;
        }
        if (!pendingKey.empty()) {
            if (mode == Mode::Assign)
                SetValue(pendingKey, pendingValue, false);
            else
                AppendValue(pendingKey, pendingValue, "\n", false);
        }
        pendingKey.clear();
        pendingValue.clear();
        std::string rest = line.substr(1);
        if (rest.empty())
            continue;
        const std::size_t colon = rest.find(':');
        const std::size_t equals = rest.find('=');
        mode = (colon != std::string::npos && colon < equals) ? Mode::Append : Mode::Assign;
        std::string key;
        ZQ_SplitOffFirstField(rest, key, mode == Mode::Append ? ':' : '=');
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
    const std::string path = GetFileName();
    if (path.empty())
        return false;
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
        text += '@';
        text += key;
        text += '=';
        text += value;
        text += '\n';
    }
    return text;
}

void TFieldFile::LoadFromString(std::string text)
{
    Clear();
    std::string item;
    while (ZQ_SplitOffFirstField(text, item, '|')) {
        if (item.empty() || item.starts_with("//"))
            continue;
        std::string key;
        ZQ_SplitOffFirstField(item, key, '=');
        std::string value = GetValue(key);
        if (!value.empty()) {
            value += '\n';
            value += item;
        } else {
            value = item;
        }
        SetValue(key, value, false);
    }
}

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
