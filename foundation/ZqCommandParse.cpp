/*
 * Cuts text at delimiters, cleans it, and writes sizes, durations and frame counts as short
 * display text. Both split functions go through splitAt, which shortens the caller's text in
 * place, so a loop can run until nothing is left. ZQ_TextToLines takes pieces off the front that
 * way, while ZQ_SplitCommandLine takes words off the back until the rest names an existing file.
 */
#include "foundation/ZqCommandParse.h"

#include "foundation/Zqutils_mini.h"

#include <cmath>

namespace {

std::string trimBlanks(const std::string& text)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    // Compared as unsigned: where char is signed, the bytes of UTF-8 letters are negative and
    // would be trimmed as blanks.
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    return text.substr(b, e - b);
}

bool splitAt(std::string& text, std::string& token, const std::string& delimiter, bool trim, bool last)
{
    if (text.empty()) {
        token.clear();
        return false;
    }
    // An empty delimiter would match without cutting anything off, and a loop over the text would
    // never end; it counts as not found instead.
    const std::size_t pos = delimiter.empty() ? std::string::npos
                            : last            ? text.rfind(delimiter)
                                              : text.find(delimiter);
    if (pos == std::string::npos) {
        token = text;
        text.clear();
    } else if (last) {
        token = text.substr(pos + delimiter.size());
        text.erase(pos);
    } else {
        token = text.substr(0, pos);
        text.erase(0, pos + delimiter.size());
    }
    if (trim) {
        token = trimBlanks(token);
        text = trimBlanks(text);
    }
    return true;
}

} // namespace

bool ZQ_SplitOffLastToken(std::string& text, std::string& token, const std::string& delimiter, bool trim)
{
    return splitAt(text, token, delimiter, trim, true);
}

bool ZQ_SplitOffFirstToken(std::string& text, std::string& token, const std::string& delimiter, bool trim)
{
    return splitAt(text, token, delimiter, trim, false);
}

int ZQ_ReplaceAllText(std::string& text, const std::string& search, const std::string& replacement)
{
    return ZQ_ReplaceAll(text, search, replacement, false);
}

std::string ZQ_StripOuterSlashes(std::string path)
{
    ZQ_StripTrailingSlash(path);
    return path;
}

void ZQ_TextToLines(std::vector<std::string>& list, std::string text)
{
    std::string line;
    while (ZQ_SplitOffFirstToken(text, line, "\n", false))
        if (!line.empty())
            list.push_back(line);
}

std::string ZQ_CleanItemText(std::string text)
{
    text = trimBlanks(text);
    // The dot is looked for before the quotes go, so a text ending in a dot and then a quote keeps
    // its dot.
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    std::string out;
    for (char c : text)
        if (c != '"' && c != '\'')
            out += c;
    return trimBlanks(out);
}

void ZQ_SplitCommandLine(const std::string& commandLine, std::string& folder, std::string& name,
                         std::string& extension, std::string& arguments)
{
    arguments.clear();
    std::string candidate = commandLine;
    std::string word;
    // For "/opt/my app/run -x" the whole line is tried first, then "/opt/my app/run", so spaces in
    // folder names survive. If nothing matches, the last cut empties candidate and ends the loop.
    while (!candidate.empty() && !ZQ_FileExists(candidate))
        ZQ_SplitOffLastToken(candidate, word, " ", false);

    std::string program = candidate;
    if (!candidate.empty()) {
        // The candidate is still a prefix of the line, followed by the space last cut at; the 1
        // skips that space.
        if (candidate.size() < commandLine.size())
            arguments = commandLine.substr(candidate.size() + 1);
    } else {
        program = commandLine;
    }
    // Both "/run" and "run" leave program empty after the split; this remembers which of them was
    // in the root folder.
    const bool rooted = !program.empty() && program[0] == '/';
    ZQ_SplitOffLastToken(program, name, "/", false);
    folder = program.empty() && rooted ? std::string("/") : program;

    extension.clear();
    // ".a.b" gives an empty name and the extension "a.b"; elsewhere the last dot decides.
    if (!name.empty() && name[0] == '.') {
        extension = name.substr(1);
        name.clear();
    } else {
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos) {
            extension = name.substr(dot + 1);
            name.erase(dot);
        }
    }
}

std::string ZQ_FileSizeToText(double size, bool inParentheses)
{
    std::string text;
    if (size < 0)
        text = ">2gb";
    else if (size >= 1073741824.0)
        text = ZQ_FloatToText(size / 1073741824.0) + "gb";
    else if (size >= 1048576.0)
        text = ZQ_FloatToText(size / 1048576.0) + "mb";
    else if (size >= 1024.0)
        text = ZQ_FloatToText(size / 1024.0) + "kb";
    else
        text = ZqFixedPointText(size, 0) + "b";
    return inParentheses ? " (" + text + ")" : text;
}

std::string ZQ_DurationToShortText(double seconds)
{
    // Written as a negation so that a NaN ends here too. 1.5 gives "1500ms", and exactly 2 already
    // counts as seconds.
    if (!(seconds >= 2))
        return ZqFixedPointText(seconds * 1000, 0) + "ms";
    if (seconds < 120)
        return ZQ_FloatToText(seconds) + "s";
    if (seconds < 7200)
        return ZQ_FloatToText(seconds / 60) + "min";
    return ZQ_FloatToText(seconds / 3600) + "hr";
}

std::string ZQ_FrameCountText(int frames, double framesPerSecond, bool withRate)
{
    std::string text = std::to_string(frames) + " frames";
    // A rate of 0 would make the duration infinite.
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond))
        return text;
    text += " (" + ZQ_DurationToShortText(frames / framesPerSecond);
    if (withRate)
        text += " at " + ZQ_FloatToText(framesPerSecond) + " frames/sec";
    return text + ")";
}
