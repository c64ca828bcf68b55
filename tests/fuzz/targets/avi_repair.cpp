// The repair of an interrupted recording, on a file of any content: it stays
// inside the file's own bytes (plus the index), keeps every data chunk that
// was complete, and a second repair finds nothing left to do.

#include "platform/capture/AviRepair.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using orvanta::capture::AviRepair;

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes, lowest first: 10 01 00 00 in hex gives 0x110, or 272. The caller must ensure
// that at + 4 is within the text. The 64-bit result keeps sums of offset and size from wrapping at
// 32 bits.
std::uint64_t le32(std::string_view b, std::uint64_t at)
{
    std::uint64_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + std::uint64_t(i)]);
    return v;
}

bool fourcc(std::string_view b, std::uint64_t at, std::string_view what)
{
    return at + 4 <= b.size() && b.substr(at, 4) == what;
}

// The data chunks ("00db", "01wb"...) that are complete in the muxer's
// layout: the first data list, and past its idx1 (or wherever one starts) each
// further RIFF 'AVIX' part, up to the first bytes that are not a chunk.
std::vector<std::pair<std::uint64_t, std::uint64_t>> completeDataChunks(std::string_view b)
{
    // Each pair holds a chunk's start and its end, with the header and any padding byte included.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;
    // The first 12 bytes are the RIFF tag, its size and the form type. From there whole chunks are
    // skipped until the movi list; a chunk of size 5 takes 8 + 5 + 1 = 14 bytes.
    std::uint64_t p = 12;
    while (p + 12 <= b.size() && !(fourcc(b, p, "LIST") && fourcc(b, p + 8, "movi")))
        p += 8 + le32(b, p + 4) + (le32(b, p + 4) & 1);
    if (p + 12 > b.size())
        return chunks;
    // A further part has RIFF at 0, AVIX at 8, LIST at 12 and movi at 20, so its first chunk
    // starts at 24, which is the step taken below.
    auto partAt = [&](std::uint64_t at) {
        return fourcc(b, at, "RIFF") && fourcc(b, at + 8, "AVIX") && fourcc(b, at + 12, "LIST") &&
               fourcc(b, at + 20, "movi");
    };
    bool firstPart = true;
    for (p += 12; p + 8 <= b.size();) {
        const std::uint64_t size = le32(b, p + 4);
        if (fourcc(b, p, "idx1") || fourcc(b, p, "RIFF")) {
            const std::uint64_t next = fourcc(b, p, "idx1") ? p + 8 + size : p;
            // An idx1 may be stepped over only once, after the first data list; later parts must
            // begin exactly where the previous chunks ended.
            if ((firstPart || next == p) && partAt(next)) {
                firstPart = false;
                p = next + 24;
                continue;
            }
            break;
        }
        const std::string_view id = b.substr(p, 4);
        if (id == "LIST" || !std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
            break;
        const std::uint64_t end = p + 8 + size + (size & 1);
        // A chunk whose body or padding byte runs past the end of the file is not complete, and
        // nothing after it can be located.
        if (end > b.size())
            break;
        // Other chunks with a printable id are walked over but not listed, so the repair is not
        // required to keep them.
        const bool digits = id[0] >= '0' && id[0] <= '9' && id[1] >= '0' && id[1] <= '9';
        const std::string_view kind = id.substr(2);
        if (digits && (kind == "db" || kind == "dc" || kind == "wb" || kind == "pc"))
            chunks.emplace_back(p, end);
        p = end;
    }
    return chunks;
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
    // An index takes an 8-byte header and 16 bytes per chunk, so 3 chunks allow 56 bytes of
    // growth. The file may also shrink.
    const std::size_t index = first.indexWritten ? 8 + 16 * std::size_t(first.chunks) : 0;
    FUZZ_CHECK(after.size() <= input.size() + index, "the file grew beyond its index");
    FUZZ_CHECK(first.chunks >= first.videoFrames, "more frames than chunks");
    FUZZ_CHECK(after.compare(0, 4, "RIFF") == 0 && after.compare(8, 4, "AVI ") == 0,
               "the RIFF header was lost");
    // The chunks are found in the original input and must stand at the same offsets afterwards, so
    // a repair may not move data.
    for (const auto& [at, end] : completeDataChunks(input))
        FUZZ_CHECK(end <= after.size() && std::string_view(after).substr(at, end - at) == input.substr(at, end - at),
                   "a complete chunk was lost at " + std::to_string(at));
    const AviRepair::Result second = AviRepair::repair(path);
    const std::string again = readAll(path);
    FUZZ_CHECK(second.videoFrames == first.videoFrames && second.audioBytes == first.audioBytes,
               "a second repair counted differently");
    FUZZ_CHECK(again == after, "a second repair changed the repaired file");
    // Without a written index only equal counts and unchanged bytes are required of the second
    // repair, not a particular outcome.
    if (first.indexWritten)
        FUZZ_CHECK(second.outcome == AviRepair::Outcome::AlreadyWhole, "an indexed repair was not whole");
}
