// The repair of an interrupted recording, on a file of any content: it stays
// inside the file's own bytes (plus the index), and a second repair finds
// nothing left to do.

#include "platform/capture/AviRepair.h"
#include "tests/fuzz/FuzzSupport.h"

#include <fstream>
#include <iterator>
#include <string>

using orvanta::capture::AviRepair;

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

ORVANTA_FUZZ_TARGET(avi_repair)
{
    const std::string path = orvanta::fuzz::ScratchFile("take.avi", input);
    const AviRepair::Result first = AviRepair::repair(path);
    const std::string after = readAll(path);
    FUZZ_CHECK(first.outcome != AviRepair::Outcome::Failed, "a readable file failed: " + first.error);
    if (first.outcome != AviRepair::Outcome::Repaired) {
        FUZZ_CHECK(after == input, "a file that was not repaired was changed");
        return;
    }
    FUZZ_CHECK(first.usable(), "a repaired take without frames");
    const std::size_t index = first.indexWritten ? 8 + 16 * std::size_t(first.chunks) : 0;
    FUZZ_CHECK(after.size() <= input.size() + index, "the file grew beyond its index");
    FUZZ_CHECK(first.chunks >= first.videoFrames, "more frames than chunks");
    FUZZ_CHECK(after.compare(0, 4, "RIFF") == 0 && after.compare(8, 4, "AVI ") == 0,
               "the RIFF header was lost");
    const AviRepair::Result second = AviRepair::repair(path);
    const std::string again = readAll(path);
    FUZZ_CHECK(second.videoFrames == first.videoFrames && second.audioBytes == first.audioBytes,
               "a second repair counted differently");
    FUZZ_CHECK(again == after, "a second repair changed the repaired file");
    if (first.indexWritten)
        FUZZ_CHECK(second.outcome == AviRepair::Outcome::AlreadyWhole, "an indexed repair was not whole");
}
