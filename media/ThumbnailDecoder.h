#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <string>

// Decodes a picture file into a thumbnail that fits a box, safe for files
// from anywhere: only regular files are opened (never blocking on a pipe or
// device), sizes and allocations are bounded, and JPEGs are decoded with DCT
// scaling so a camera picture is never decoded at full size.
class ThumbnailDecoder {
public:
    struct Stamp {
        std::int64_t time = 0; // last-write time, file-time units
        std::int64_t size = -1;
    };

    // Pictures claiming more pixels than this are refused.
    static constexpr std::int64_t MaxPixels = 400LL * 1000 * 1000;
    // Files larger than this are refused.
    static constexpr std::int64_t MaxFileBytes = 512LL * 1024 * 1024;
    // Working memory a decoder may take.
    static constexpr std::int64_t MaxDecoderMemory = 512LL * 1024 * 1024;

    // A null image when the file cannot be read as a picture; stamp (when
    // given) receives the time and size of the file, also of one refused.
    static QImage Decode(const std::string& path, QSize box, Stamp* stamp = nullptr);
    // The size that fits a box keeping the proportions (at least 1 by 1).
    static QSize FitSize(QSize picture, QSize box);
};
