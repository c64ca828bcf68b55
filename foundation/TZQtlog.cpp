#include "foundation/TZQtlog.h"

#include "foundation/ZqAtomicFile.h"
#include "foundation/ZqClock.h"
#include "foundation/ZqFileCopy.h"
#include "foundation/ZqFileIo.h"
#include "foundation/Zqutils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kSessionStart[] = "::: [ Starting ";
constexpr std::size_t kSessionStartLength = sizeof kSessionStart - 1;
constexpr std::size_t kMaxLinePiece = 2022;

bool isSessionStart(const std::string& line)
{
    return line.compare(0, kSessionStartLength, kSessionStart) == 0;
}

struct Piece {
    std::string line;
    std::int64_t offset;
};

// Splits bytes into line pieces as a 2023-byte line buffer reads them: each
// ends after LF or after 2022 bytes. Trailing bytes 0-13 are removed. A last
// piece without a line end that the end of the bytes cuts short is not taken.
std::vector<Piece> readPieces(const std::string& bytes, std::size_t start)
{
    std::vector<Piece> pieces;
    std::size_t pos = start;
    while (pos < bytes.size()) {
        const std::size_t lf = bytes.find('\n', pos);
        std::size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
        if (end - pos > kMaxLinePiece)
            end = pos + kMaxLinePiece;
        else if (lf == std::string::npos)
            break;
        std::string line = bytes.substr(pos, end - pos);
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= 13)
            line.pop_back();
        pieces.push_back({line, static_cast<std::int64_t>(pos)});
        pos = end;
    }
    return pieces;
}

// The archive keeps at most this many times the log's own limit.
constexpr std::int64_t kArchiveLimitFactor = 10;

// Reads the bytes from offset to the end (at most maxBytes) of an open file.
bool readFrom(int fd, std::int64_t offset, std::int64_t maxBytes, std::string& bytes)
{
    bytes.clear();
    char buf[65536];
    while (static_cast<std::int64_t>(bytes.size()) < maxBytes) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::int64_t>(sizeof buf, maxBytes - static_cast<std::int64_t>(bytes.size())));
        const ssize_t n =
            ::pread(fd, buf, want, static_cast<off_t>(offset + static_cast<std::int64_t>(bytes.size())));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// A regular file opened as ZqOpenRegularFile does; size receives its size.
int openRegular(const std::string& path, int flags, std::int64_t& size)
{
    const int fd = ZqOpenRegularFile(path, flags);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    size = st.st_size;
    return fd;
}

// Bytes from a cut to the end, starting at the first whole line after it.
std::string fromFirstWholeLine(std::string bytes)
{
    const std::size_t lf = bytes.find('\n');
    bytes.erase(0, lf == std::string::npos ? bytes.size() : lf + 1);
    return bytes;
}

// Adds the log's bytes to its archive. Where the archive would outgrow limit
// (0: no limit), only its newest part is kept, from a whole line on.
bool appendToArchive(const std::string& log, const std::string& archive, std::int64_t limit)
{
    std::int64_t logSize = 0;
    const int in = openRegular(log, O_RDONLY, logSize);
    if (in < 0)
        return false;
    std::int64_t archiveSize = 0;
    const int out = openRegular(archive, O_RDWR | O_CREAT | O_APPEND, archiveSize);
    bool ok = out >= 0;
    if (ok && (limit <= 0 || archiveSize + logSize <= limit)) {
        std::int64_t copied = 0;
        // The archive holds the old lines on disk before the log loses them.
        ok = ZqCopyAll(in, out, 65536, copied) && ZqSyncFile(out) == 0;
        // A half-written append is taken back, so a later trim never archives
        // the same lines twice.
        if (!ok) {
            const int err = errno;
            [[maybe_unused]] const int rc = ::ftruncate(out, static_cast<off_t>(archiveSize));
            errno = err;
        }
    } else if (ok) {
        // Only the newest limit bytes of archive and log are read and kept.
        const std::int64_t fromLog = std::min(logSize, limit);
        const std::int64_t fromArchive = std::min(archiveSize, limit - fromLog);
        std::string older, newer;
        ok = readFrom(out, archiveSize - fromArchive, fromArchive, older) &&
             readFrom(in, logSize - fromLog, fromLog, newer) &&
             ZQ_WriteFileAtomic(archive, fromFirstWholeLine(older + newer), nullptr, true);
    }
    if (out >= 0)
        ::close(out);
    ::close(in);
    return ok;
}

} // namespace

bool ZQ_CopyFileStd(const std::string& source, const std::string& target)
{
    return ZQ_CopyFile(source, target);
}

bool ZQ_AppendFileStd(const std::string& source, const std::string& target)
{
    return ZQ_AppendFileToFile(source.c_str(), target.c_str());
}

bool ZQ_DeleteFileStd(const std::string& path)
{
    return ZQ_UnlinkFile(path.c_str());
}

TZQtlog::TZQtlog()
{
    Reset();
}

TZQtlog::~TZQtlog()
{
    TZQtlog::Shutdown();
}

void TZQtlog::Reset()
{
    m_shutDown = false;
    m_file = nullptr;
    m_maxSize = 100000;
    m_trimMode = 3;
    m_byteCount = 0;
    m_lastLine.clear();
    m_firstSession = m_secondSession = m_lastSession = m_previousSession = -1;
    OnClearView();
}

void TZQtlog::Shutdown()
{
    if (m_shutDown)
        return;
    OnDetachView();
    LogProgramEnd();
    Close();
    m_shutDown = true;
}

bool TZQtlog::Open(const std::string& path, bool append)
{
    Close();
    m_path = path;
    m_append = append;
    // Only a regular file is a log: a link to a device or a named pipe in its
    // place is refused instead of read for ever. Close-on-exec: programs
    // started from here must not inherit the log.
    const int fd = ZqOpenRegularFile(path, O_RDWR | O_CREAT | (append ? O_APPEND : O_TRUNC));
    if (fd < 0)
        return false;
    m_file = ::fdopen(fd, append ? "a+b" : "w+b");
    if (!m_file) {
        ::close(fd);
        return false;
    }
    return ScanExistingLog();
}

void TZQtlog::Close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool TZQtlog::ScanExistingLog()
{
    if (!m_file)
        return false;
    m_byteCount = 0;
    m_scanStart = 0;
    m_lastLine.clear();
    m_firstSession = m_secondSession = m_lastSession = m_previousSession = -1;
    OnClearView();
    struct stat st {};
    const int fd = ::fileno(m_file);
    std::int64_t size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    // Only the tail that the size limit keeps is read: a log far beyond its
    // limit costs no more than one at its limit.
    std::int64_t start = 0;
    if (m_maxSize > 0 && size > m_maxSize)
        start = size - m_maxSize;
    std::string bytes;
    readFrom(fd, start, size - start, bytes);
    // A crash can leave the last line without its end; end it now, or the
    // next line written would be glued onto it.
    if (!bytes.empty() && bytes.back() != '\n') {
        std::fseek(m_file, 0, SEEK_END);
        if (std::fwrite("\r\n", 1, 2, m_file) == 2 && std::fflush(m_file) == 0) {
            bytes += "\r\n";
            size += 2;
        }
    }
    std::size_t skip = 0;
    if (start > 0) {
        const std::size_t lf = bytes.find('\n');
        skip = lf == std::string::npos ? bytes.size() : lf + 1;
        m_scanStart = start + static_cast<std::int64_t>(skip);
    }
    const std::vector<Piece> pieces = readPieces(bytes, skip);
    for (const Piece& p : pieces) {
        NoteLine(p.line, start + p.offset);
        m_lastLine = p.line;
    }
    // A last line cut short by a crash is not shown, but its bytes are in the
    // file, so they count: later offsets must match the file.
    m_byteCount = size;
    std::fseek(m_file, 0, SEEK_END);
    // A log at its limit is trimmed before anything is shown; the trim opens
    // it again, and that scan fills the view with what was kept.
    if (m_byteCount > 0 && (m_scanStart > 0 || m_byteCount >= m_maxSize) && !m_trimSuppressed) {
        TrimIfNeeded(false, m_trimMode);
        return m_file != nullptr;
    }
    OnBeginFill();
    for (const Piece& p : pieces)
        OnLine(p.line);
    OnEndFill();
    return true;
}

void TZQtlog::SetMaxSize(int bytes)
{
    m_maxSize = bytes;
}

void TZQtlog::SetTrimMode(int mode)
{
    m_trimMode = mode;
}

void TZQtlog::LogProgramStart(const std::string& programName)
{
    NoteSessionStart(m_byteCount);
    WriteLine(kSessionStart + programName + " on " + GetDateText() + " ] :::", true, false);
}

void TZQtlog::LogProgramEnd()
{
    WriteLine("::: [ Program ends on " + GetDateText() + " ] :::\r\n", true, false);
}

void TZQtlog::WriteLine(const std::string& text, bool flush, bool dated)
{
    if (!m_file)
        return;
    const std::string line = dated ? "[" + GetDateText() + "] " + text : text;
    const std::string bytes = line + "\r\n";
    const int fd = ::fileno(m_file);
    struct stat st {};
    // Whatever stdio still holds goes first, then the line in one write.
    const bool flushed = std::fflush(m_file) == 0;
    const bool sized = ::fstat(fd, &st) == 0;
    const bool ok = flushed && sized &&
                    (flush ? ZqWriteAll(fd, bytes.data(), bytes.size())
                           : std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size());
    if (ok) {
        m_byteCount += static_cast<std::int64_t>(bytes.size());
        m_writeFailureReported = false;
    } else {
        const int err = errno;
        // Take back what part of the line reached the file.
        __fpurge(m_file);
        std::clearerr(m_file);
        if (sized) {
            [[maybe_unused]] const int rc = ::ftruncate(fd, st.st_size);
        }
        if (!m_writeFailureReported) {
            m_writeFailureReported = true;
            const std::string reason = std::strerror(err);
            if (OnWriteFailed)
                OnWriteFailed(reason);
            else
                std::fprintf(stderr, "Cannot write the operations log %s: %s\n", m_path.c_str(),
                             reason.c_str());
        }
    }
    OnLine(line);
    if (flush && ok)
        TrimIfNeeded(false, m_trimMode);
}

void TZQtlog::WriteStampLine(const std::string& message)
{
    if (message.empty())
        WriteLine("*** [ " + GetDateText() + " ] ***", true, false);
    else
        WriteLine("*** [ " + GetDateText() + " : " + message + " ] ***", true, false);
}

void TZQtlog::Flush()
{
    if (m_file)
        std::fflush(m_file);
}

void TZQtlog::Reopen()
{
    const bool append = m_append;
    Close();
    Open(m_path, false);
    m_append = append;
}

bool TZQtlog::ClearLog()
{
    return TrimIfNeeded(true, 0);
}

void TZQtlog::NoteLine(const std::string& line, std::int64_t offset)
{
    if (isSessionStart(line))
        NoteSessionStart(offset);
}

void TZQtlog::NoteSessionStart(std::int64_t offset)
{
    m_previousSession = m_lastSession;
    m_lastSession = offset;
    if (m_firstSession != -1 && m_secondSession == -1)
        m_secondSession = offset;
    if (m_firstSession == -1)
        m_firstSession = offset;
}

std::string TZQtlog::GetDateText() const
{
    return ZQ_FormatLocalTimeC("%A %B %d, %Y at %I:%M:%S %p", ZQ_CurrentTime(), 80).value_or(std::string());
}

bool TZQtlog::TrimIfNeeded(bool forced, int mode)
{
    if (!m_file || m_byteCount == 0 || m_trimSuppressed)
        return false;
    if (!forced && m_byteCount < m_maxSize)
        return false;
    Close();
    // The middle of what was read; the whole file unless only its tail was.
    const std::int64_t half = m_scanStart + (m_byteCount - m_scanStart) / 2;
    std::int64_t offset = -1;
    bool dropFirst = false;
    bool wait = false;
    for (bool decided = false; !decided;) {
        decided = true;
        switch (mode) {
        case 0:
            break;
        case 1:
            if (m_secondSession >= 0)
                offset = m_secondSession;
            else
                decided = false, mode = 3;
            break;
        case 3:
            if (half < m_lastSession)
                offset = half, wait = true;
            else
                decided = false, mode = 4;
            break;
        case 4:
            if (half <= m_lastSession)
                offset = m_lastSession;
            else
                decided = false, mode = 5;
            break;
        case 5:
            if (half <= m_previousSession)
                offset = m_previousSession;
            else
                decided = false, mode = 2;
            break;
        default:
            offset = half;
            dropFirst = true;
            break;
        }
    }
    return TrimLogFile(m_path, offset, dropFirst, wait);
}

bool TZQtlog::TrimLogFile(const std::string& path, std::int64_t offset, bool dropFirst, bool waitForSession)
{
    if (path.empty())
        return false;
    const std::string backup = path + ".tmpbak";
    const std::int64_t archiveLimit = m_maxSize > 0 ? kArchiveLimitFactor * m_maxSize : 0;
    // The archive receives the old log (its newest part, where the archive
    // would outgrow its limit) before anything is cut; any failure leaves
    // the log as it was, open.
    std::string bytes;
    std::int64_t backupSize = 0;
    bool ok = ZQ_CopyFileStd(path, backup);
    const int fd = ok ? openRegular(backup, O_RDONLY, backupSize) : -1;
    if (fd >= 0) {
        // Only what is kept is read, never the whole of a large log.
        const std::int64_t from = std::clamp<std::int64_t>(offset, 0, backupSize);
        ok = (offset < 0 || readFrom(fd, from, backupSize - from, bytes)) &&
             appendToArchive(backup, path + ".old", archiveLimit);
        ::close(fd);
    } else {
        ok = false;
    }
    if (!ok) {
        ZQ_DeleteFileStd(backup);
        ReopenAfterFailedTrim();
        return false;
    }
    std::string kept;
    if (offset >= 0) {
        for (const Piece& p : readPieces(bytes, 0)) {
            if (waitForSession) {
                if (!isSessionStart(p.line))
                    continue;
                waitForSession = false;
                dropFirst = false;
            } else if (dropFirst) {
                dropFirst = false;
                continue;
            }
            kept += p.line;
            kept += "\r\n";
        }
    }
    if (!ZQ_WriteFileAtomic(path, kept, nullptr, true)) {
        ZQ_DeleteFileStd(backup);
        ReopenAfterFailedTrim();
        return false;
    }
    ZQ_DeleteFileStd(backup);
    Open(path, m_append);
    return true;
}

void TZQtlog::ReopenAfterFailedTrim()
{
    // Back to appending without a new trim attempt inside this one; the next
    // flushed line tries again.
    const bool append = m_append;
    m_trimSuppressed = true;
    Open(m_path, true);
    m_trimSuppressed = false;
    m_append = append;
}
