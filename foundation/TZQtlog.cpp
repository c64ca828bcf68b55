#include "foundation/TZQtlog.h"

#include "foundation/ZqAtomicFile.h"
#include "foundation/ZqClock.h"
#include "foundation/ZqFileCopy.h"
#include "foundation/ZqFileIo.h"
#include "foundation/Zqutils.h"

#include <fcntl.h>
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

bool readWhole(std::FILE* f, std::string& bytes)
{
    bytes.clear();
    if (std::fseek(f, 0, SEEK_SET) != 0)
        return false;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    return !std::ferror(f);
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
    // Close-on-exec: programs started from here must not inherit the log.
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
    m_lastLine.clear();
    m_firstSession = m_secondSession = m_lastSession = m_previousSession = -1;
    OnClearView();
    OnBeginFill();
    std::string bytes;
    readWhole(m_file, bytes);
    // A crash can leave the last line without its end; end it now, or the
    // next line written would be glued onto it.
    if (!bytes.empty() && bytes.back() != '\n') {
        std::fseek(m_file, 0, SEEK_END);
        if (std::fwrite("\r\n", 1, 2, m_file) == 2 && std::fflush(m_file) == 0)
            bytes += "\r\n";
    }
    for (const Piece& p : readPieces(bytes, 0)) {
        NoteLine(p.line, p.offset);
        OnLine(p.line);
        m_lastLine = p.line;
    }
    // A last line cut short by a crash is not shown, but its bytes are in the
    // file, so they count: later offsets must match the file.
    m_byteCount = static_cast<std::int64_t>(bytes.size());
    std::fseek(m_file, 0, SEEK_END);
    OnEndFill();
    TrimIfNeeded(false, m_trimMode);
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
    std::fwrite(line.data(), 1, line.size(), m_file);
    std::fwrite("\r\n", 1, 2, m_file);
    m_byteCount += static_cast<std::int64_t>(line.size()) + 2;
    if (flush)
        std::fflush(m_file);
    OnLine(line);
    if (flush)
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
    const std::int64_t half = m_byteCount / 2;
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
    std::string bytes;
    // The archive receives the whole old log before anything is cut, so no
    // trimmed byte can be lost; any failure leaves the log as it was, open.
    if (!ZQ_CopyFileStd(path, backup) || !ZqReadWholeFile(backup, bytes) ||
        !ZQ_AppendFileStd(backup, path + ".old")) {
        ZQ_DeleteFileStd(backup);
        ReopenAfterFailedTrim();
        return false;
    }
    std::string kept;
    if (offset >= 0) {
        for (const Piece& p : readPieces(bytes, static_cast<std::size_t>(offset))) {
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
    if (!ZQ_WriteFileAtomic(path, kept)) {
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
