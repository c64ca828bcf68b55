#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace orvanta::capture {

// The file of one take. The engine creates it itself, exclusively and without
// following a link at its name, and writes it only through this descriptor:
// a link planted at the name later cannot redirect the take anywhere.
class TakeFile {
public:
    ~TakeFile();
    TakeFile(const TakeFile&) = delete;
    TakeFile& operator=(const TakeFile&) = delete;

    // A new file at path, or the empty file of ours that reserved the name;
    // nullptr with error (and errno) when anything else is there.
    static std::shared_ptr<TakeFile> create(const std::string& path, std::string& error);

    // -1 once closed.
    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    bool createdHere() const { return m_created; }
    // Whether the name still leads to this file (a drive that went away, or
    // a file moved or replaced meanwhile, does not).
    bool stillAtItsName() const;
    // The file's size through the descriptor; -1 when it cannot be read.
    std::int64_t size() const;
    // Puts what was written on the disk; the first failure is kept.
    bool sync();
    // Gives the descriptor back at the take's end, whoever still holds the
    // file (a sync under way is waited for). Nothing may write it any more.
    void close();

    // Kept by the sink and the syncs; read from any thread.
    std::atomic<std::int64_t> bytesWritten{0};
    std::atomic<std::int64_t> buffersWritten{0};
    std::atomic<int> writeError{0};
    std::atomic<int> syncError{0};
    // The drive's answers to the sink: since when the write under way waits
    // (monotonic ms, 0 when none), and the writes that waited a second or
    // more, in all.
    std::atomic<std::int64_t> writeWaitingSinceMs{0};
    std::atomic<std::int64_t> stalledMs{0};
    std::atomic<int> stalls{0};
    // How long the write under way has waited so far; 0 when none does.
    std::int64_t waitingMs() const;

private:
    TakeFile(int fd, std::string path, bool created) : m_fd(fd), m_path(std::move(path)), m_created(created) {}
    std::atomic<int> m_fd;
    std::mutex m_syncMutex;
    std::string m_path;
    bool m_created;
};

// An error of a write or a sync that means the drive itself is gone or no
// longer takes data (pulled out, failed, remounted read-only, server lost).
bool driveGoneError(int err);

// What an error of the program's own means (out of descriptors or memory),
// said as the operator should hear it; empty for any other error. Such an
// error is never the disk's.
std::string resourceShortage(int err);

// A sink that writes what the muxer sends into the take's file, at the
// positions its byte segments name (the muxer goes back to rewrite its
// headers at the end). A write error is posted with the system's text.
GstElement* makeTakeSink(std::shared_ptr<TakeFile> file);

} // namespace orvanta::capture
