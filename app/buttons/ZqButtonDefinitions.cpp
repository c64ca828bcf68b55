/*
 * Reads the button text in two stages: it is first cut into lines, then captions and action names
 * are drawn from lines already parsed by the caller. The functions keep no state between calls.
 */
#include "app/buttons/ZqButtonDefinitions.h"

#include "app/settings/ZqWindowsShortCut.h"
#include "foundation/TFieldFile.h"
#include "foundation/Zqutils_mini.h"

#include <QKeySequence>

#include <algorithm>

std::vector<std::string> ZQ_SplitButtonDefinitionLines(std::string text)
{
    std::vector<std::string> lines;
    std::string line;
    while (ZQ_SplitOffFirstField(text, line, '\n')) {
        if (line.empty() || line.rfind("//", 0) == 0)
            continue;
        lines.push_back(line);
    }
    return lines;
}

std::string ZQ_ButtonCaption(const TFieldFile& line)
{
    const std::string label = line.GetValue("label");
    const std::string hotkey = line.GetValue("hotkey");
    if (hotkey.empty())
        return label;
    // Tested first, so a line with both options gets the one-line caption.
    if (line.HasField("option.showhotkey"))
        return hotkey + ": " + label;
    if (line.HasField("option.showhotkeytop"))
        return hotkey + "\r\n" + label;
    return label;
}

int ZQ_TextToHotKey(const std::string& text)
{
    const QString trimmed = QString::fromStdString(text).trimmed();
    if (trimmed.isEmpty())
        return 0;
    const QKeySequence sequence = QKeySequence::fromString(trimmed, QKeySequence::PortableText);
    // A text with several chords, such as "Ctrl+K, Ctrl+C", has a count of 2 and gives 0, since a
    // code stands for one key combination.
    if (sequence.count() != 1)
        return 0;
    return ZQ_QtKeyToWindowsShortCut(sequence[0]);
}

std::vector<std::string> ZQ_ButtonActionNames(const TFieldFile& line)
{
    std::vector<std::string> names;
    std::string current;
    // Skipping empty names lets separators follow one another: "Start, Stop" gives two names
    // although a comma and a blank divide them.
    auto flush = [&] {
        if (!current.empty())
            names.push_back(current);
        current.clear();
    };
    for (char c : line.GetValue("action")) {
        if (c == '\n' || c == '\r' || c == ',' || c == ' ' || c == '\t')
            flush();
        else if (c != '"')
            current += c;
    }
    // The last name has no separator after it and would be lost without this call.
    flush();
    return names;
}

bool ZQ_HasButtonAction(const TFieldFile& line, const std::string& name)
{
    const std::vector<std::string> names = ZQ_ButtonActionNames(line);
    return std::find(names.begin(), names.end(), name) != names.end();
}
