#include "platform/capture/AviRepair.h"

#include "foundation/ZqFileIo.h"
#include "foundation/ZqUniqueFd.h"
#include "foundation/ZqWriteFaults.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvanta::capture {

namespace {

using Outcome = AviRepair::Outcome;

constexpr std::uint32_t AvifHasIndex = 0x10;
constexpr std::uint32_t IndexKeyFrame = 0x12; // as the muxer marks video frames
// RIFF sizes are 32 bits; the first RIFF of a big file stays far below.
constexpr std::int64_t MaxRiffEnd = 0xFFFFFFF0LL;

std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void putLe32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool is(const unsigned char* p, const char* fourcc)
{
    return std::memcmp(p, fourcc, 4) == 0;
}

bool readAt(int fd, std::int64_t at, void* out, std::size_t n)
{
    auto* p = static_cast<unsigned char*>(out);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, at);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        at += r;
        n -= std::size_t(r);
    }
    return true;
}

bool writeAt(int fd, std::int64_t at, const void* data, std::size_t n)
{
    if (const int err = ZqWriteFaults::Take(ZqWriteStep::Write)) {
        errno = err;
        return false;
    }
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        p += w;
        at += w;
        n -= std::size_t(w);
    }
    return true;
}

bool writeLe32At(int fd, std::int64_t at, std::uint32_t v)
{
    unsigned char b[4];
    putLe32(b, v);
    return writeAt(fd, at, b, 4);
}

struct Stream {
    bool video = false;
    std::int64_t strh = -1; // offset of the strh data
    std::uint32_t scale = 0, rate = 0, sampleSize = 0;
    std::uint32_t blockAlign = 0, avgBytesPerSec = 0;
    std::int64_t chunks = 0, bytes = 0;
    std::uint32_t largest = 0;
    std::int64_t indx = -1; // offset of its super index chunk, when it has one
    std::uint32_t indexedParts = 0;
};

struct Layout {
    std::int64_t avih = -1; // offset of the avih data
    std::int64_t dmlh = -1;
    std::vector<Stream> streams;
    std::int64_t movi = -1; // offset of the movi LIST header
    std::uint32_t riffSize = 0, moviSize = 0;
};

// The header list: the main header, one list per stream, the extended header.
bool parseHeaders(int fd, std::int64_t from, std::int64_t end, Layout& l)
{
    std::int64_t p = from;
    while (p + 8 <= end) {
        unsigned char h[12];
        if (!readAt(fd, p, h, 8))
            return false;
        const std::uint32_t size = le32(h + 4);
        const std::int64_t dataEnd = p + 8 + std::int64_t(size);
        if (dataEnd > end)
            return false;
        if (is(h, "avih") && size >= 56 && l.avih < 0) {
            l.avih = p + 8;
        } else if (is(h, "LIST") && size >= 4) {
            if (!readAt(fd, p + 8, h + 8, 4))
                return false;
            if (is(h + 8, "strl")) {
                if (l.streams.size() >= 2)
                    return false;
                Stream s;
                std::int64_t q = p + 12;
                while (q + 8 <= dataEnd) {
                    unsigned char c[8];
                    if (!readAt(fd, q, c, 8))
                        return false;
                    const std::uint32_t csize = le32(c + 4);
                    if (q + 8 + std::int64_t(csize) > dataEnd)
                        break;
                    if (is(c, "strh") && csize >= 56 && s.strh < 0) {
                        unsigned char d[36];
                        if (!readAt(fd, q + 8, d, sizeof d))
                            return false;
                        if (!is(d, "vids") && !is(d, "auds"))
                            return false;
                        s.video = is(d, "vids");
                        s.strh = q + 8;
                        s.scale = le32(d + 20);
                        s.rate = le32(d + 24);
                        // sampleSize sits at 44, past what was read
                        unsigned char ss[4];
                        if (!readAt(fd, q + 8 + 44, ss, 4))
                            return false;
                        s.sampleSize = le32(ss);
                    } else if (is(c, "strf") && csize >= 14) {
                        unsigned char f[14];
                        if (!readAt(fd, q + 8, f, sizeof f))
                            return false;
                        s.avgBytesPerSec = le32(f + 8);
                        s.blockAlign = std::uint32_t(f[12]) | std::uint32_t(f[13]) << 8;
                    } else if (is(c, "indx") && csize >= 8 && s.indx < 0) {
                        unsigned char x[8];
                        if (!readAt(fd, q + 8, x, sizeof x))
                            return false;
                        s.indx = q;
                        s.indexedParts = le32(x + 4);
                    }
                    q += 8 + std::int64_t(csize) + (csize & 1);
                }
                if (s.strh < 0)
                    return false;
                l.streams.push_back(s);
            } else if (is(h + 8, "odml")) {
                unsigned char c[8];
                if (size >= 12 && readAt(fd, p + 12, c, 8) && is(c, "dmlh") && le32(c + 4) >= 4 &&
                    p + 20 + 4 <= dataEnd)
                    l.dmlh = p + 20;
            }
        }
        p = dataEnd + (size & 1);
    }
    if (l.avih < 0 || l.streams.empty())
        return false;
    const auto videos =
        std::count_if(l.streams.begin(), l.streams.end(), [](const Stream& s) { return s.video; });
    return videos <= 1 && l.streams.size() - std::size_t(videos) <= 1;
}

// Which stream a data chunk belongs to: "00db", "01wb" and the like; -1 for
// other chunks, which are kept but not indexed (index pieces, padding, a
// name damaged in place); -2 for bytes that are no chunk at all.
int chunkStream(const unsigned char* fcc, std::size_t streams)
{
    if (is(fcc, "RIFF") || is(fcc, "LIST") || is(fcc, "idx1"))
        return -2;
    const bool digits = fcc[0] >= '0' && fcc[0] <= '9' && fcc[1] >= '0' && fcc[1] <= '9';
    if (digits && std::size_t((fcc[0] - '0') * 10 + (fcc[1] - '0')) < streams &&
        ((fcc[2] == 'd' && (fcc[3] == 'b' || fcc[3] == 'c')) || (fcc[2] == 'w' && fcc[3] == 'b') ||
         (fcc[2] == 'p' && fcc[3] == 'c')))
        return (fcc[0] - '0') * 10 + (fcc[1] - '0');
    const bool printable = std::all_of(fcc, fcc + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
    return printable ? -1 : -2;
}

enum class Stop { EndOfFile, Index, Truncated, Garbage };

// One RIFF of the file: the first ('AVI ') or one that the muxer adds past a
// gigabyte ('AVIX'), each with its own data list.
struct Part {
    std::int64_t riff = 0;      // offset of its RIFF header
    std::int64_t movi = 0;      // offset of its movi LIST header
    std::int64_t moviEnd = 0;   // end of its data list
    std::int64_t end = 0;       // end of the part
    std::int64_t index = -1;    // the first part of a big file: its idx1 (moviEnd)
    std::uint32_t indexSize = 0;
    std::uint32_t riffSize = 0; // the sizes its headers claim
    std::uint32_t moviSize = 0;
    std::int64_t entries = 0;   // data chunks
    std::int64_t videoChunks = 0;
};

struct Walk {
    std::vector<Part> parts;    // the first part and each complete-headed one after it
    std::int64_t dataEnd = 0;   // end of the last complete chunk of the last part
    std::int64_t entries = 0;   // data chunks in all parts
    Stop stop = Stop::EndOfFile;
    std::uint32_t indexSize = 0; // the claim of an idx1 found at dataEnd
};

constexpr std::size_t PartHeaderSize = 24; // RIFF size AVIX LIST size movi

// Whether a next part starts at `at`: 1 yes, 0 no, -1 cannot read.
int partAt(int fd, std::int64_t at, std::int64_t fileSize, Part& part)
{
    unsigned char h[PartHeaderSize];
    if (at + std::int64_t(PartHeaderSize) > fileSize)
        return 0;
    if (!readAt(fd, at, h, sizeof h))
        return -1;
    if (!is(h, "RIFF") || !is(h + 8, "AVIX") || !is(h + 12, "LIST") || !is(h + 20, "movi"))
        return 0;
    part = Part{};
    part.riff = at;
    part.movi = at + 12;
    part.riffSize = le32(h + 4);
    part.moviSize = le32(h + 16);
    return 1;
}

// Walks the data lists up to the first chunk that is incomplete or not ours.
// Past the first gigabyte the muxer closes the first part with its idx1 and
// goes on in further parts: those are followed whatever sizes their headers
// claim (a crash leaves them stale), and a last part that holds no chunk is
// dropped. With onEntry, hands every data chunk (stream, offset, size) to it.
template <typename F>
bool walkMovi(int fd, const Layout& l, std::int64_t fileSize, Walk& w, F&& onEntry)
{
    w = Walk{};
    Part part;
    part.movi = l.movi;
    part.riffSize = l.riffSize;
    part.moviSize = l.moviSize;
    std::int64_t p = l.movi + 12;
    auto nextPart = [&](std::int64_t moviEnd, std::int64_t at) {
        part.moviEnd = moviEnd;
        part.end = at;
        w.parts.push_back(part);
        p = at + std::int64_t(PartHeaderSize);
    };
    while (true) {
        // A RIFF's sizes are 32 bits: no part reaches past that.
        const std::int64_t limit = std::min(fileSize, part.riff + MaxRiffEnd);
        if (p + 8 > limit) {
            w.stop = p == fileSize ? Stop::EndOfFile : Stop::Truncated;
            break;
        }
        unsigned char h[8];
        if (!readAt(fd, p, h, 8))
            return false;
        const std::uint32_t size = le32(h + 4);
        if (is(h, "idx1")) {
            Part next;
            const int found = w.parts.empty() ? partAt(fd, p + 8 + std::int64_t(size), fileSize, next) : 0;
            if (found < 0)
                return false;
            if (found == 0) {
                w.stop = Stop::Index;
                w.indexSize = size;
                break;
            }
            part.index = p;
            part.indexSize = size;
            nextPart(p, next.riff);
            part = next;
            continue;
        }
        if (is(h, "RIFF")) {
            Part next;
            const int found = partAt(fd, p, fileSize, next);
            if (found < 0)
                return false;
            if (found == 0) {
                // A part header cut short is a tail like any other.
                w.stop = p + std::int64_t(PartHeaderSize) > fileSize ? Stop::Truncated : Stop::Garbage;
                break;
            }
            nextPart(p, p);
            part = next;
            continue;
        }
        const int stream = chunkStream(h, l.streams.size());
        if (stream == -2) {
            w.stop = Stop::Garbage;
            break;
        }
        const std::int64_t end = p + 8 + std::int64_t(size) + (size & 1);
        if (end > limit) {
            w.stop = Stop::Truncated;
            break;
        }
        if (stream >= 0) {
            ++w.entries;
            ++part.entries;
            if (l.streams[std::size_t(stream)].video)
                ++part.videoChunks;
            if (!onEntry(stream, h, p, size))
                return false;
        }
        p = end;
    }
    // A part whose header is all there is holds nothing: the tail starts
    // where it does, or at the index that closed the part before it.
    while (!w.parts.empty() && p == part.movi + 12) {
        const std::int64_t at = part.riff;
        part = w.parts.back();
        w.parts.pop_back();
        if (part.index >= 0) {
            p = part.index;
            w.stop = Stop::Index;
            w.indexSize = part.indexSize;
            part.index = -1;
        } else {
            p = at;
            w.stop = Stop::Truncated;
        }
    }
    part.moviEnd = part.end = p;
    w.parts.push_back(part);
    w.dataEnd = p;
    return true;
}

bool allZero(int fd, std::int64_t from, std::int64_t to)
{
    std::array<unsigned char, 65536> buf{};
    while (from < to) {
        const std::size_t n = std::size_t(std::min<std::int64_t>(to - from, buf.size()));
        if (!readAt(fd, from, buf.data(), n))
            return false;
        if (std::any_of(buf.begin(), buf.begin() + std::ptrdiff_t(n), [](unsigned char c) { return c != 0; }))
            return false;
        from += std::int64_t(n);
    }
    return true;
}

// How much of each stream the index keeps, so that picture and sound end
// together: a drive that stopped taking data leaves the muxer's output with
// sound well past the last frame (or the other way round).
struct CommonEnd {
    std::int64_t videoFrames = INT64_MAX;
    std::int64_t audioBytes = INT64_MAX;
};

CommonEnd commonEnd(const Layout& l)
{
    CommonEnd c;
    const Stream* v = nullptr;
    const Stream* a = nullptr;
    for (const Stream& s : l.streams)
        (s.video ? v : a) = &s;
    if (!v || !a || v->rate == 0 || v->scale == 0 || a->avgBytesPerSec == 0)
        return c;
    const double end = std::min(double(v->chunks) * v->scale / v->rate, double(a->bytes) / a->avgBytesPerSec);
    c.videoFrames = std::llround(std::ceil(end * v->rate / v->scale - 1e-6));
    c.audioBytes = std::llround(end * a->avgBytesPerSec);
    return c;
}

// Writes idx1 at w.dataEnd by walking the chunks a second time, of each
// stream only what ends no later than the other (kept gets those streams'
// counts). That walk ends at w.dataEnd: past the index it writes lie the old
// bytes, which must not count as a further part (a second repair would not
// find them).
bool writeIndex(int fd, const Layout& l, const Walk& w, std::vector<Stream>& kept, std::int64_t& entries)
{
    const CommonEnd end = commonEnd(l);
    kept = l.streams;
    for (Stream& s : kept)
        s.chunks = s.bytes = s.largest = 0;
    entries = 0;
    std::vector<unsigned char> buf;
    buf.reserve(16 * 4096);
    std::int64_t at = w.dataEnd + 8;
    auto flush = [&] {
        if (!writeAt(fd, at, buf.data(), buf.size()))
            return false;
        at += std::int64_t(buf.size());
        buf.clear();
        return true;
    };
    Walk again;
    const bool walked =
        walkMovi(fd, l, w.dataEnd, again,
                 [&](int stream, const unsigned char* fcc, std::int64_t offset, std::uint32_t size) {
                     Stream& s = kept[std::size_t(stream)];
                     if (s.video ? s.chunks >= end.videoFrames : s.bytes >= end.audioBytes)
                         return true;
                     ++s.chunks;
                     s.bytes += size;
                     s.largest = std::max(s.largest, size);
                     ++entries;
                     unsigned char e[16];
                     std::memcpy(e, fcc, 4);
                     putLe32(e + 4, l.streams[std::size_t(stream)].video ? IndexKeyFrame : 0);
                     putLe32(e + 8, std::uint32_t(offset));
                     putLe32(e + 12, size);
                     buf.insert(buf.end(), e, e + 16);
                     return buf.size() < 16 * 4096 || flush();
                 });
    // The index overwrote the tail only: the chunks before it read the same.
    unsigned char head[8];
    std::memcpy(head, "idx1", 4);
    putLe32(head + 4, std::uint32_t(entries * 16));
    return walked && again.parts.size() == 1 && again.dataEnd == w.dataEnd && again.entries == w.entries &&
           flush() && writeAt(fd, w.dataEnd, head, 8);
}

std::uint32_t clamp32(std::int64_t v)
{
    return std::uint32_t(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFF));
}

// Closed as the muxer closes a file: every part's sizes match its chunks, the
// first part's idx1 lists them, and a big file has a super index per stream
// for all its parts (or, as a repair leaves it, no index but the first).
bool isWhole(const Walk& w, const Layout& l, std::int64_t fileSize, std::uint32_t flags)
{
    const Part& first = w.parts.front();
    if (w.parts.size() == 1) {
        const std::int64_t indexEnd = w.dataEnd + 8 + std::int64_t(w.indexSize);
        // An index of ours may leave out the end of a stream that ran past the other.
        return w.stop == Stop::Index && w.indexSize % 16 == 0 && std::int64_t(w.indexSize) <= 16 * w.entries &&
               w.indexSize > 0 && indexEnd <= fileSize &&
               std::int64_t(first.riffSize) + 8 == indexEnd && first.movi + 8 + first.moviSize == w.dataEnd;
    }
    if (w.stop != Stop::EndOfFile)
        return false;
    for (const Part& p : w.parts)
        if (p.riff + 8 + p.riffSize != p.end || p.movi + 8 + p.moviSize != p.moviEnd)
            return false;
    const bool superIndexes = std::all_of(l.streams.begin(), l.streams.end(), [&](const Stream& s) {
        return s.indx >= 0 && s.indexedParts == w.parts.size();
    });
    const bool noSuperIndex =
        std::none_of(l.streams.begin(), l.streams.end(), [](const Stream& s) { return s.indx >= 0; });
    if (flags & AvifHasIndex)
        return first.index >= 0 && std::int64_t(first.indexSize) == 16 * first.entries && superIndexes;
    return noSuperIndex;
}

AviRepair::Result fail(AviRepair::Result r, const std::string& what)
{
    r.outcome = Outcome::Failed;
    r.error = what + ": " + std::strerror(errno);
    return r;
}

// The streams' counts and the take's length in the result.
void countStreams(const Layout& l, AviRepair::Result& r)
{
    for (const Stream& s : l.streams) {
        if (s.video) {
            r.videoFrames = s.chunks;
            if (s.rate > 0 && s.scale > 0)
                r.seconds = double(s.chunks) * s.scale / s.rate;
        } else {
            r.audioBytes = s.bytes;
            if (!r.hasVideoStream && s.avgBytesPerSec > 0)
                r.seconds = double(s.bytes) / s.avgBytesPerSec;
        }
    }
}

} // namespace

AviRepair::Result AviRepair::repair(const std::string& path, const FileIdentity& expected)
{
    Result r;
    // No link is followed and nothing but a plain file is opened (a pipe would block).
    const ZqUniqueFd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return fail(r, "cannot open the file");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(r, "cannot read the file");
    if (!S_ISREG(st.st_mode)) {
        r.outcome = Outcome::NotOurs;
        r.error = "not a plain file";
        return r;
    }
    if (expected.known() && !expected.is(st)) {
        r.outcome = Outcome::OtherFile;
        r.error = "another file stands at its name";
        return r;
    }
    const std::int64_t size = st.st_size;
    auto notOurs = [&r] {
        r.outcome = Outcome::NotOurs;
        r.error = "not an AVI file recorded by this program";
        return r;
    };
    unsigned char h[12];
    if (size < 12 || !readAt(fd.get(), 0, h, 12) || !is(h, "RIFF") || !is(h + 8, "AVI "))
        return notOurs();

    Layout l;
    l.riffSize = le32(h + 4);
    bool headers = false;
    for (std::int64_t p = 12; p + 12 <= size;) {
        if (!readAt(fd.get(), p, h, 12))
            return notOurs();
        const std::uint32_t csize = le32(h + 4);
        if (is(h, "LIST") && is(h + 8, "hdrl")) {
            if (headers || !parseHeaders(fd.get(), p + 12, std::min(size, p + 8 + std::int64_t(csize)), l))
                return notOurs();
            headers = true;
        } else if (is(h, "LIST") && is(h + 8, "movi")) {
            l.movi = p;
            l.moviSize = csize;
            break;
        } else if (!is(h, "JUNK") && !is(h, "LIST")) {
            return notOurs();
        }
        p += 8 + std::int64_t(csize) + (csize & 1);
    }
    if (!headers || l.movi < 0)
        return notOurs();
    for (const Stream& s : l.streams)
        r.hasVideoStream = r.hasVideoStream || s.video;

    Walk w;
    if (!walkMovi(fd.get(), l, size, w,
                  [&l](int stream, const unsigned char*, std::int64_t, std::uint32_t csize) {
                      Stream& s = l.streams[std::size_t(stream)];
                      ++s.chunks;
                      s.bytes += csize;
                      s.largest = std::max(s.largest, csize);
                      return true;
                  }))
        return fail(r, "cannot read the file");
    r.chunks = w.entries;
    countStreams(l, r);
    unsigned char avih[16];
    if (!readAt(fd.get(), l.avih, avih, sizeof avih))
        return fail(r, "cannot read the file");
    const std::uint32_t flags = le32(avih + 12);
    if (isWhole(w, l, size, flags)) {
        // An index of ours that ended a stream early: the take is what it plays.
        if (w.parts.size() == 1 && std::int64_t(w.indexSize) < 16 * w.entries) {
            const CommonEnd end = commonEnd(l);
            for (Stream& s : l.streams)
                (s.video ? s.chunks : s.bytes) = std::min(s.video ? s.chunks : s.bytes,
                                                           s.video ? end.videoFrames : end.audioBytes);
            countStreams(l, r);
        }
        r.outcome = Outcome::AlreadyWhole;
        return r;
    }
    if (r.hasVideoStream ? r.videoFrames == 0 : r.audioBytes == 0) {
        // Nothing to save: the caller removes such a take, so leave it as it is.
        r.outcome = Outcome::NothingUsable;
        return r;
    }

    // What follows the last complete chunk: a chunk cut short, an index of an
    // earlier repair, zeros a crash left. Anything else stays, unindexed.
    const bool tailIsWaste = w.stop != Stop::Garbage || allZero(fd.get(), w.dataEnd, size);
    Part& last = w.parts.back();
    if (tailIsWaste) {
        // A big file keeps the index of its first part and has none for the
        // others: players find their chunks by reading the file through.
        std::vector<Stream> kept;
        std::int64_t entries = 0;
        if (w.parts.size() == 1 && w.dataEnd + 8 + 16 * w.entries <= MaxRiffEnd &&
            writeIndex(fd.get(), l, w, kept, entries) &&
            ZqTruncateFile(fd.get(), w.dataEnd + 8 + 16 * entries) == 0) {
            r.indexWritten = true;
            last.end = w.dataEnd + 8 + 16 * entries;
            // What plays is what the index holds.
            l.streams = kept;
            r.chunks = entries;
            countStreams(l, r);
        } else if (ZqTruncateFile(fd.get(), w.dataEnd) != 0) {
            // Several parts, or a full disk: the sizes alone make the take play.
            return fail(r, "cannot shorten the file");
        }
        r.bytesCut = std::max<std::int64_t>(0, size - w.dataEnd);
    }

    // The counts first and the sizes last, which a later run checks.
    const std::int64_t firstFrames = w.parts.size() == 1 ? r.videoFrames : w.parts.front().videoChunks;
    bool ok =
        writeLe32At(fd.get(), l.avih + 12, r.indexWritten ? flags | AvifHasIndex : flags & ~AvifHasIndex) &&
        writeLe32At(fd.get(), l.avih + 16, clamp32(firstFrames));
    for (const Stream& s : l.streams) {
        if (!ok)
            break;
        std::int64_t length = s.chunks;
        if (!s.video && s.sampleSize > 0)
            length = s.bytes / s.sampleSize;
        ok = writeLe32At(fd.get(), s.strh + 32, clamp32(length)) &&
             writeLe32At(fd.get(), s.strh + 36, s.largest);
        if (ok && s.video && s.rate > 0 && s.scale > 0)
            ok =
                writeLe32At(fd.get(), l.avih,
                            std::uint32_t(std::llround(1e6 * double(s.scale) / double(s.rate)) & 0xFFFFFFFF));
        // A super index would point players at indexes of parts that are cut
        // or never written: it becomes padding.
        if (ok && s.indx >= 0)
            ok = writeAt(fd.get(), s.indx, "JUNK", 4);
    }
    if (ok && l.dmlh >= 0)
        ok = writeLe32At(fd.get(), l.dmlh, clamp32(r.videoFrames));
    for (auto p = w.parts.rbegin(); ok && p != w.parts.rend(); ++p)
        ok = writeLe32At(fd.get(), p->movi + 4, std::uint32_t(p->moviEnd - p->movi - 8)) &&
             writeLe32At(fd.get(), p->riff + 4, std::uint32_t(p->end - p->riff - 8));
    if (!ok)
        return fail(r, "cannot rewrite the headers");
    if (ZqDataSyncFile(fd.get()) != 0)
        return fail(r, "cannot write the file to the disk");
    r.outcome = Outcome::Repaired;
    return r;
}

} // namespace orvanta::capture
