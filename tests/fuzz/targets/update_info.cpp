// The update-information file beside the program: read in pieces of at most
// 1023 bytes that together are the whole file, each entry taken from one piece.

#include "tests/fuzz/FuzzSupport.h"
#include "update/ZqTagLines.h"
#include "update/Zqutils_kvu.h"

using orvanta::fuzz::Quoted;

ORVANTA_FUZZ_TARGET(update_info)
{
    const std::string path = orvanta::fuzz::ScratchFile("Orvanta.kvupdate", input);

    std::string joined;
    // The callback runs once for each piece, in order, and joined collects them for the comparison
    // after the call.
    const bool opened = ZQ_ForEachTagLine(path, [&](std::string_view piece) {
        FUZZ_CHECK(!piece.empty() && piece.size() <= 1023,
                   "piece of " + std::to_string(piece.size()) + " bytes");
        // A newline may only be the last byte of a piece: in "ab\n" it is found at 2, and 2 + 1
        // equals the size 3. A piece without one passes too, since a line longer than 1023 bytes
        // has to be cut before its end.
        const auto lineEnd = piece.find('\n');
        FUZZ_CHECK(lineEnd == std::string_view::npos || lineEnd + 1 == piece.size(),
                   "piece runs past a line end: " + Quoted(piece));
        joined += piece;
    });
    FUZZ_CHECK(opened, "the update-information file was not opened");
    // Lost, repeated or reordered bytes show up here.
    FUZZ_CHECK(joined == input, "the pieces are not the file");

    std::string webPage, version, versionFileRemote;
    const bool read = ZQ_ParseUpdateInfoFile(path, webPage, version, versionFileRemote);
    for (const std::string* value : {&webPage, &version, &versionFileRemote})
        FUZZ_CHECK(value->size() < 1023 && value->find('\n') == std::string::npos,
                   "an entry longer than its line: " + Quoted(*value));
    // Checked one way only: a file that holds the tag may still fail to parse.
    FUZZ_CHECK(!read || input.find("<WebPage>") != std::string_view::npos,
               "a web page read from a file without one");
}
