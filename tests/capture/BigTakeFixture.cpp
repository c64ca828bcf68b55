/*
 * Makes AVI files shaped like long recordings of several RIFF parts out of one short real take.
 * muxTestTake has GStreamer mux test pictures and sound and returns the bytes; writeBigTake
 * collects the data chunks from such bytes and lays them out anew, starting another part when one
 * is full. It returns where each part and chunk landed. A closed file gets its indexes and header
 * counts, while an open one keeps the zeroed headers written before the first chunk. A positive
 * total size repeats the chunks and leaves their payloads as holes.
 */
#include "tests/capture/BigTakeFixture.h"

#include "platform/capture/GstPtr.h"
#include "tests/capture/CaptureTestSupport.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace orvanta::capture::test {

namespace {

QByteArray le32Bytes(std::uint32_t v)
{
    QByteArray b(4, '\0');
    putLe32(b, 0, v);
    return b;
}

QByteArray le64Bytes(std::uint64_t v)
{
    // The low half comes first, as little-endian order requires.
    return le32Bytes(std::uint32_t(v)) + le32Bytes(std::uint32_t(v >> 32));
}

// The two digits are the stream number: "00dc" and "01wb" pass, while "ix00", "idx1" and "JUNK" do
// not.
bool isDataChunk(const QByteArray& fcc)
{
    return fcc.size() == 4 && fcc[0] >= '0' && fcc[0] <= '9' && fcc[1] >= '0' && fcc[1] <= '9';
}

} // namespace

// Returns empty bytes when the pipeline cannot be built, reports an error or does not end within
// 20 seconds, or when the file cannot be read. The number of sound buffers is rounded up: 30
// frames give (240 + 29) / 30 = 8 buffers, one second, and 31 frames give 9.
QByteArray muxTestTake(const QString& file, int width, int height, int frames)
{
    ensureGstInit();
    // 8 kHz mono in buffers of 1000 samples: as long as the video.
    const int soundBuffers = (frames * 8 + 29) / 30;
    const QString line =
        QStringLiteral("videotestsrc num-buffers=%1 ! video/x-raw,format=I420,width=%2,height=%3,framerate=30/1 "
                       "! queue ! mux. audiotestsrc volume=0.1 samplesperbuffer=1000 num-buffers=%4 "
                       "! audio/x-raw,format=S16LE,rate=8000,channels=1 ! queue ! mux. "
                       "avimux name=mux ! filesink name=sink")
            .arg(frames)
            .arg(width)
            .arg(height)
            .arg(soundBuffers);
    GError* error = nullptr;
    GstElement* launched = gst_parse_launch(line.toUtf8().constData(), &error);
    g_clear_error(&error);
    if (!launched)
        return {};
    // A launched pipeline comes with a floating reference; ref_sink turns it into the one this
    // pointer owns.
    GstPtr<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(launched)));
    GstPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    // Set as a property and not written into the launch line, where spaces or quotes in the path
    // would be parsed.
    g_object_set(sink.get(), "location", QFile::encodeName(file).constData(), nullptr);
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    GstPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
    GstMessagePtr done(gst_bus_timed_pop_filtered(
        bus.get(), 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    // Going to NULL makes filesink close the file, so this has to come before the read.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    QFile f(file);
    // done is null when the wait timed out.
    if (!done || GST_MESSAGE_TYPE(done.get()) != GST_MESSAGE_EOS || !f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A frame counts only when its whole chunk lies at or before end; one that is cut through is left
// out.
int BigTake::framesBefore(std::int64_t end) const
{
    return int(std::count_if(chunks.begin(), chunks.end(),
                             [end](const Chunk& c) { return c.video && c.end() <= end; }));
}

BigTake writeBigTake(const QString& file, const QByteArray& whole, std::int64_t partBytes, bool closed,
                     std::int64_t totalBytes)
{
    BigTake take;
    // The word "movi" follows the LIST id and size, 8 bytes in, so movi0 is the start of the list
    // and its first chunk lies at movi0 + 12.
    const qsizetype movi0 = whole.indexOf("movi") - 8;
    struct Source {
        QByteArray fcc;
        std::uint32_t size;
        qsizetype payload;
    };
    std::vector<Source> source;
    for (qsizetype p = movi0 + 12, end = movi0 + 8 + le32(whole, movi0 + 4); p + 8 <= end;) {
        const std::uint32_t size = le32(whole, p + 4);
        if (isDataChunk(whole.mid(p, 4)))
            source.push_back({whole.mid(p, 4), size, p + 8});
        // Chunks are padded to an even length that the size field does not include: a size of 5
        // takes 8 + 5 + 1 = 14 bytes.
        p += 8 + size + (size & 1);
    }
    QFile out(file);
    // Without a source chunk the sparse loop below would divide by zero when it picks the next
    // one.
    if (source.empty() || !out.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return take;
    auto writeAt = [&out](std::int64_t at, const QByteArray& bytes) {
        // Seeking past the end and writing there leaves a gap that reads as zeros, which the
        // sparse mode depends on.
        out.seek(at);
        out.write(bytes);
    };

    // The headers as the muxer writes them before the first chunk.
    QByteArray header = whole.left(movi0 + 12);
    const qsizetype avih = header.indexOf("avih") + 8;
    putLe32(header, 4, std::uint32_t(movi0 + 12 - 8));
    // 4 covers just the word "movi": the list is still empty at this point.
    putLe32(header, movi0 + 4, 4);
    putLe32(header, avih + 12, 0);
    putLe32(header, avih + 16, 0);
    std::vector<qsizetype> strh, slots;
    std::uint32_t audioSampleSize = 1;
    for (qsizetype at = header.indexOf("strh"); at >= 0; at = header.indexOf("strh", at + 4)) {
        strh.push_back(at + 8);
        // Rate over scale, at offsets 24 and 20 of the stream header: 30 over 1 gives 30 frames a
        // second.
        if (header.mid(at + 8, 4) == "vids")
            take.fps = double(le32(header, at + 8 + 24)) / std::max<std::uint32_t>(1, le32(header, at + 8 + 20));
        else
            audioSampleSize = std::max<std::uint32_t>(1, le32(header, at + 8 + 44));
        putLe32(header, at + 8 + 32, 0);
        putLe32(header, at + 8 + 36, 0);
        // The first JUNK after a stream header is the room kept for that stream's index of
        // indexes. It is -1 when there is none, and closing then skips the stream.
        slots.push_back(header.indexOf("JUNK", at));
    }
    const qsizetype dmlh = header.indexOf("dmlh");
    if (dmlh >= 0)
        putLe32(header, dmlh + 8, 0);
    writeAt(0, header);

    struct Entry {
        QByteArray fcc;
        std::int64_t at;
        std::uint32_t size;
    };
    struct StandardIndex {
        std::int64_t at;
        std::uint32_t size;
        std::uint32_t duration;
    };
    std::vector<std::vector<StandardIndex>> indexes(strh.size());
    std::vector<QByteArray> streamIds(strh.size());
    std::vector<Entry> inPart;
    // p is the next write position. A partStart of 0 marks the first part, which has its sizes in
    // the file header and is closed differently from the others.
    std::int64_t p = movi0 + 12, partStart = 0, inPartBytes = 0, idx1End = 0, idx1At = 0;
    int firstFrames = 0;
    take.parts.push_back(0);
    // Closes a part as the muxer does on its way to the next one or at a stop.
    auto closePart = [&] {
        for (std::size_t s = 0; s < strh.size(); ++s) {
            QByteArray entries;
            std::uint32_t n = 0, duration = 0;
            QByteArray id;
            for (const Entry& e : inPart) {
                if (e.fcc.mid(0, 2).toInt() != int(s))
                    continue;
                const bool video = e.fcc.mid(2) == "db" || e.fcc.mid(2) == "dc";
                // Offsets point at the payload and count from the start of the part, so they fit
                // 32 bits in a huge file: a part at 1000 with a chunk at 1024 gives 32.
                entries += le32Bytes(std::uint32_t(e.at + 8 - partStart)) +
                           le32Bytes(e.size | (video ? 0 : 0x80000000u));
                ++n;
                // Video counts frames and sound counts samples: 2000 bytes at 2 bytes a sample add
                // 1000.
                duration += video ? 1 : e.size / audioSampleSize;
                id = e.fcc;
            }
            // A stream without a chunk in this part gets no index for it.
            if (id.isEmpty())
                continue;
            // 24 is the fixed part after the chunk header: 4 bytes of layout and type, 4 of count,
            // 4 of id, 8 of base offset and 4 reserved.
            QByteArray ix = "ix" + QByteArray::number(int(s)).rightJustified(2, '0') +
                            le32Bytes(24 + entries.size()) + QByteArray("\x02\x00\x00\x01", 4) + le32Bytes(n) + id +
                            le64Bytes(std::uint64_t(partStart)) + le32Bytes(0) + entries;
            writeAt(p, ix);
            indexes[s].push_back({p, std::uint32_t(ix.size()), duration});
            streamIds[s] = id;
            p += ix.size();
        }
        if (partStart == 0) {
            QByteArray idx1 = "idx1" + le32Bytes(std::uint32_t(16 * inPart.size()));
            for (const Entry& e : inPart) {
                const bool video = e.fcc.mid(2) == "db" || e.fcc.mid(2) == "dc";
                idx1 += e.fcc + le32Bytes(video ? 0x12 : 0) + le32Bytes(std::uint32_t(e.at)) + le32Bytes(e.size);
            }
            idx1At = p;
            writeAt(p, idx1);
            p += idx1.size();
            idx1End = p;
        } else {
            // Later parts have their sizes filled in on the spot. The list's size field is at 16
            // and its content starts at 20, so the second size is 12 smaller than the first.
            writeAt(partStart + 4, le32Bytes(std::uint32_t(p - partStart - 8)));
            writeAt(partStart + 16, le32Bytes(std::uint32_t(p - partStart - 20)));
        }
    };

    const bool sparse = totalBytes > 0;
    std::int64_t dataBytes = 0;
    // A sparse take goes round the source chunks until the total is reached, passing it by less
    // than one chunk; otherwise each chunk is used once.
    for (std::size_t i = 0; sparse ? dataBytes < totalBytes : i < source.size(); ++i) {
        const Source& c = source[i % source.size()];
        const std::int64_t bytes = 8 + c.size + (c.size & 1);
        // With 900 bytes in a part of 1000, a chunk of 200 opens the next part. The test for more
        // than 0 lets an oversized chunk have a part of its own without an empty one before it.
        // The old part must be closed first, while partStart and inPart still describe it.
        if (inPartBytes > 0 && inPartBytes + bytes > partBytes) {
            closePart();
            partStart = p;
            take.parts.push_back(p);
            // The explicit length of 24 is needed because the zeros inside would otherwise end the
            // text early.
            writeAt(p, QByteArray("RIFF\x0c\0\0\0AVIXLIST\0\0\0\0movi", 24));
            p += 24;
            inPart.clear();
            inPartBytes = 0;
        }
        const bool video = c.fcc.mid(2) == "db" || c.fcc.mid(2) == "dc";
        writeAt(p, c.fcc + le32Bytes(c.size));
        if (!sparse)
            writeAt(p + 8, whole.mid(c.payload, c.size + (c.size & 1)));
        take.chunks.push_back({p, c.size, video});
        inPart.push_back({c.fcc, p, c.size});
        firstFrames += video && partStart == 0;
        p += bytes;
        inPartBytes += bytes;
        dataBytes += bytes;
    }
    if (closed) {
        closePart();
        putLe32(header, 4, std::uint32_t(idx1End - 8));
        putLe32(header, movi0 + 4, std::uint32_t(idx1At - movi0 - 8));
        putLe32(header, avih + 12, 0x110);
        // This field counts the frames of the first part only; the total over all parts goes into
        // dmlh.
        putLe32(header, avih + 16, std::uint32_t(firstFrames));
        if (dmlh >= 0)
            putLe32(header, dmlh + 8, std::uint32_t(take.framesBefore(p)));
        for (std::size_t s = 0; s < strh.size(); ++s) {
            std::uint32_t length = 0;
            for (const StandardIndex& ix : indexes[s])
                length += ix.duration;
            putLe32(header, strh[s] + 32, length);
            if (indexes[s].empty() || slots[s] < 0)
                continue;
            QByteArray super = QByteArray("\x04\x00\x00\x00", 4) + le32Bytes(std::uint32_t(indexes[s].size())) +
                               streamIds[s] + QByteArray(12, '\0');
            for (const StandardIndex& ix : indexes[s])
                super += le64Bytes(std::uint64_t(ix.at)) + le32Bytes(ix.size) + le32Bytes(ix.duration);
            std::memcpy(header.data() + slots[s], "indx", 4);
            // As many bytes are replaced as are put in, so the later offsets in the header stay
            // valid. The reserved chunk must have room for 24 bytes plus 16 for each part.
            header.replace(slots[s] + 8, super.size(), super);
        }
        writeAt(0, header);
    }
    take.size = p;
    // In a sparse take the last payload was never written, so the file would end right after that
    // chunk's header unless it is stretched to p.
    out.resize(p);
    return take;
}

} // namespace orvanta::capture::test
