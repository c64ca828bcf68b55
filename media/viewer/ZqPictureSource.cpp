/*
 * Presents a picture file as a read-only, seekable device whose bytes may differ from those on
 * disk. Open() checks the file and lets SkipJpegMetadata() walk the JPEG header, collecting the
 * segments to keep in m_head. Reads then see m_head followed by the file from m_restAt on, and
 * size() and readData() both translate by that rule. For other files m_head stays empty and
 * m_restAt 0, which passes the file through unchanged.
 */
#include "media/viewer/ZqPictureSource.h"

#include "foundation/qt/ZqPathText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A kept head beyond this is no picture worth the trouble: passed on as it is.
constexpr qint64 kMaxHead = 16 * 1024 * 1024;

} // namespace

ZqPictureSource::~ZqPictureSource()
{
    close();
}

bool ZqPictureSource::Open(const QString& path, QString* error)
{
    const std::string name = ZqPathFromQString(path);
    // O_NONBLOCK keeps the open itself from waiting for a writer when path is a pipe; the file
    // type can only be checked on the descriptor afterwards.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        SetError(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetError(error, QStringLiteral("not a file"));
        return false;
    }
    // Once this succeeds m_file owns fd and closes it; until then each failing path has to close
    // it by hand.
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        SetError(error, m_file.errorString());
        return false;
    }
    // Comes before the device opens, so that size() and the mapping of positions are settled by
    // the first read.
    SkipJpegMetadata();
    return QIODevice::open(QIODevice::ReadOnly);
}

void ZqPictureSource::SkipJpegMetadata()
{
    const auto bytesAt = [this](qint64 at, qint64 count) {
        return m_file.seek(at) ? m_file.read(count) : QByteArray();
    };
    QByteArray head = bytesAt(0, 2);
    if (head != QByteArray("\xFF\xD8", 2))
        return;
    qint64 at = 2, skipped = 0, profile = 0;
    bool exifKept = false;
    for (;;) {
        const QByteArray mark = bytesAt(at, 4);
        if (mark.size() < 2 || uchar(mark[0]) != 0xFF)
            break;
        const uchar kind = uchar(mark[1]);
        // Any number of 0xFF bytes may precede a marker's code: one is kept and the walk moves on
        // by a single byte.
        if (kind == 0xFF) { // fill byte
            head.append(char(0xFF));
            ++at;
            continue;
        }
        // The scan and markers without a length end the header.
        if (mark.size() < 4 || kind == 0xDA || kind == 0xD9 || kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7))
            break;
        // The length is big-endian and counts its own two bytes but not the marker. FF FE 00 10
        // gives 16, so the segment takes 18 bytes.
        const qint64 length = (qint64(uchar(mark[2])) << 8) | uchar(mark[3]);
        if (length < 2)
            break;
        bool keep = true;
        if (kind == 0xFE || (kind >= 0xE0 && kind <= 0xEF)) {
            const QByteArray id = bytesAt(at + 4, 12);
            if (kind == 0xE0)
                keep = id.startsWith("JFIF") || id.startsWith("JFXX");
            else if (kind == 0xE1)
                keep = !exifKept && id.startsWith(QByteArray("Exif\0\0", 6));
            else if (kind == 0xE2)
                keep = id.startsWith(QByteArray("ICC_PROFILE\0", 12)) && profile + length <= MaxProfileBytes;
            else
                keep = kind == 0xEE && id.startsWith("Adobe");
            exifKept = exifKept || (keep && kind == 0xE1);
            if (keep && kind == 0xE2)
                profile += length;
        }
        if (keep)
            head.append(bytesAt(at, 2 + length));
        else
            skipped += 2 + length;
        at += 2 + length;
        if (head.size() > kMaxHead)
            return; // passed on whole
    }
    if (skipped == 0)
        return;
    // Set together and only here; the earlier returns leave the plain pass-through in place.
    m_head = head;
    m_restAt = at;
    m_skipped = skipped;
}

qint64 ZqPictureSource::size() const
{
    // With a single 18-byte comment dropped after the first 2 bytes of a 1000-byte file, m_head
    // has 2 bytes and m_restAt is 20: 2 + 1000 - 20 = 982.
    return m_head.size() + m_file.size() - m_restAt;
}

qint64 ZqPictureSource::readData(char* data, qint64 maxSize)
{
    const qint64 at = pos();
    qint64 done = 0;
    if (at < m_head.size()) {
        done = std::min<qint64>(maxSize, m_head.size() - at);
        std::memcpy(data, m_head.constData() + at, std::size_t(done));
    }
    if (done == maxSize)
        return done;
    // One read may span the kept head and the file; done is what the head supplied, so position
    // m_head.size() maps to m_restAt.
    const qint64 fileAt = m_restAt + (at + done - m_head.size());
    if (m_file.pos() != fileAt && !m_file.seek(fileAt))
        return done > 0 ? done : -1;
    const qint64 got = m_file.read(data + done, maxSize - done);
    if (got < 0)
        return done > 0 ? done : -1;
    return done + got;
}
