#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace orvanta::capture::test {

// A closed take of the test pattern (I420 at 30 fps) and a quiet tone, muxed
// without the engine; empty when it failed.
QByteArray muxTestTake(const QString& file, int width, int height, int frames);

// A take past the muxer's part size, laid out as the muxer writes one: the
// chunks of the closed take `whole` in a first part ('AVI ', closed with its
// standard indexes and idx1) and 'AVIX' parts of at most partBytes of data.
// Crashed, the headers keep what the muxer writes at the start and the last
// part has neither sizes nor indexes; closed, it is what a proper stop leaves,
// super indexes included. With totalBytes, the chunks of `whole` repeat up to
// that much data, their payloads left as holes of a sparse file.
struct BigTake {
    struct Chunk {
        std::int64_t at = 0; // offset of the chunk header
        std::uint32_t size = 0;
        bool video = false;
        std::int64_t end() const { return at + 8 + size + (size & 1); }
    };
    std::vector<Chunk> chunks;     // the data chunks, in file order
    std::vector<std::int64_t> parts; // offset of each RIFF
    std::int64_t size = 0;
    double fps = 30;

    // Video frames in the chunks that are complete before end.
    int framesBefore(std::int64_t end) const;
};
BigTake writeBigTake(const QString& file, const QByteArray& whole, std::int64_t partBytes, bool closed,
                     std::int64_t totalBytes = 0);

} // namespace orvanta::capture::test
