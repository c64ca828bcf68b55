// The command-line splitter of the tools and shell commands, and the text
// helpers that cut item lists. Input: command line, NUL, search text, NUL,
// replacement.

#include "foundation/ZqCommandParse.h"
#include "tests/fuzz/FuzzSupport.h"

using orvanta::fuzz::Quoted;

ORVANTA_FUZZ_TARGET(command_line)
{
    const auto parts = orvanta::fuzz::SplitInput(input, 3);
    const std::string& line = parts[0];

    std::string folder, name, extension, arguments;
    ZQ_SplitCommandLine(line, folder, name, extension, arguments);
    // Arguments must be a strictly shorter tail of the line: for "a b", "b" passes but the whole
    // line does not.
    FUZZ_CHECK(arguments.empty() || (arguments.size() < line.size() && line.ends_with(arguments)),
               "arguments " + Quoted(arguments) + " are not the end of " + Quoted(line));
    FUZZ_CHECK(folder.size() + name.size() + extension.size() <= line.size() + 1,
               "the program parts are longer than " + Quoted(line));
    FUZZ_CHECK(name.find('/') == std::string::npos, "a program name with a folder: " + Quoted(name));

    // The replacement works in place, so it gets a copy; the line itself is needed for the size
    // check and the later steps.
    std::string text = line;
    const int count = ZQ_ReplaceAllText(text, parts[1], parts[2]);
    FUZZ_CHECK(count >= 0, "negative count");
    // Replacing X by "yy" in "aXbX" counts 2 and must give 4 + 2*2 - 2*1 = 6 bytes. An empty
    // search text is left out of this sum.
    if (!parts[1].empty())
        FUZZ_CHECK(text.size() == line.size() + std::size_t(count) * parts[2].size() -
                                      std::size_t(count) * parts[1].size(),
                   "replacing " + Quoted(parts[1]) + " in " + Quoted(line) + " gave " + Quoted(text));

    std::vector<std::string> lines;
    ZQ_TextToLines(lines, line);
    for (const std::string& piece : lines)
        FUZZ_CHECK(!piece.empty() && piece.find('\n') == std::string::npos, "a line piece " + Quoted(piece));
    // The result is dropped: this call and the token splits below only have to return for any
    // input.
    ZQ_CleanItemText(line);

    std::string rest = line, token;
    ZQ_SplitOffFirstToken(rest, token, parts[1].empty() ? std::string(",") : parts[1], true);
    // The first split may have changed rest, so the second starts from the full line again.
    rest = line;
    ZQ_SplitOffLastToken(rest, token, parts[1].empty() ? std::string(" ") : parts[1], false);
}
