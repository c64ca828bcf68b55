/*
 * Cuts a text into trimmed lines in one forward pass; a blank line stays as an empty entry, so
 * positions still match the text's lines.
 */
#include "foundation/ZqTextLines.h"

#include "foundation/Zqutils_mini.h"

std::vector<std::string> ZqSplitTrimmedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        ZQ_Trim(line);
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}
