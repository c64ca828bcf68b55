#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// The operations log: a text file that grows across runs, with session-start
// and program-end markers, kept near a size limit by cutting its oldest part
// away at a session boundary (or in its middle). Everything cut away is first
// appended to the archive beside it (log path + ".old"), which keeps its
// newest ten times the log's limit. A log found far beyond its limit is read
// from its tail only and trimmed before its lines reach the view.
// Lines end in CR LF; dates are English whatever the user's locale.
class TZQtlog {
public:
    TZQtlog();
    virtual ~TZQtlog();
    TZQtlog(const TZQtlog&) = delete;
    TZQtlog& operator=(const TZQtlog&) = delete;

    virtual void Reset();
    virtual void Shutdown();
    virtual bool Open(const std::string& path, bool append);
    virtual void Close();
    virtual bool ScanExistingLog();
    virtual void SetMaxSize(int bytes);
    virtual void SetTrimMode(int mode);
    virtual void LogProgramStart(const std::string& programName);
    virtual void LogProgramEnd();
    virtual void WriteLine(const std::string& text, bool flush = true, bool dated = false);
    virtual void WriteStampLine(const std::string& message);
    virtual void Flush();
    virtual void Reopen();
    virtual bool ClearLog();

    std::string GetLastLine() const { return m_lastLine; }

    // Told once when a line cannot be written (a full disk, say), with the
    // reason; again only after a line was written since. The line is taken
    // back whole, so the file never holds part of one. Unset: stderr.
    std::function<void(const std::string& reason)> OnWriteFailed;

    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Path() const { return m_path; }
    std::int64_t ByteCount() const { return m_byteCount; }
    std::int64_t FirstSessionStart() const { return m_firstSession; }
    std::int64_t SecondSessionStart() const { return m_secondSession; }
    std::int64_t LastSessionStart() const { return m_lastSession; }
    std::int64_t PreviousSessionStart() const { return m_previousSession; }

protected:
    // View hooks: nothing here; the variant with text views mirrors the lines.
    virtual void OnBeginFill() {}
    virtual void OnLine(const std::string& line) { (void)line; }
    virtual void OnEndFill() {}
    virtual void OnClearView() {}
    virtual void OnDetachView() {}
    virtual void NoteLine(const std::string& line, std::int64_t offset);
    virtual void NoteSessionStart(std::int64_t offset);

private:
    std::string GetDateText() const;
    bool TrimIfNeeded(bool forced, int mode);
    bool TrimLogFile(const std::string& path, std::int64_t offset, bool dropFirst, bool waitForSession);
    void ReopenAfterFailedTrim();

    std::FILE* m_file = nullptr;
    int m_maxSize = 100000;
    std::string m_lastLine;
    bool m_append = true;
    std::string m_path;
    std::int64_t m_byteCount = 0;
    // Where the last scan began reading (0 unless only the log's tail was read).
    std::int64_t m_scanStart = 0;
    std::int64_t m_firstSession = -1;
    std::int64_t m_secondSession = -1;
    std::int64_t m_lastSession = -1;
    std::int64_t m_previousSession = -1;
    int m_trimMode = 3;
    bool m_shutDown = false;
    bool m_trimSuppressed = false;
    bool m_writeFailureReported = false;
};

// File helpers of the log.
bool ZQ_CopyFileStd(const std::string& source, const std::string& target);
bool ZQ_AppendFileStd(const std::string& source, const std::string& target);
bool ZQ_DeleteFileStd(const std::string& path);
