#pragma once

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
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
    // A take whose file is still being made (its drive may be slow): what is
    // recorded meanwhile is held until the file made for it is handed over.
    static std::shared_ptr<TakeFile> pending();
    // Hands the file made for a pending take over to it (any thread): false
    // when the take was given up meanwhile, and made is left as it was.
    bool adopt(TakeFile& made);
    // No file will come for a pending take.
    void fail();
    bool isPending() const { return m_stage.load(std::memory_order_acquire) == Stage::Pending; }
    bool isOpen() const { return m_stage.load(std::memory_order_acquire) == Stage::Open; }
    // Waits until the take has its file (true) or never will, or until
    // woken with stop set (false).
    bool awaitOpen(const std::atomic<bool>& stop);
    // Wakes a wait of awaitOpen to look at its stop flag.
    void wake();

    // -1 once closed, and while pending.
    int fd() const { return m_fd; }
    // Empty while pending; set once, before the take is open.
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
    // file (a sync under way is waited for). Nothing may write it any more;
    // a pending take gets no file any more.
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
    enum class Stage { Pending, Open, Failed };
    TakeFile(int fd, std::string path, bool created)
        : m_fd(fd), m_path(std::move(path)), m_created(created), m_stage(fd >= 0 ? Stage::Open : Stage::Pending)
    {
    }
    std::atomic<int> m_fd;
    std::mutex m_syncMutex;
    std::string m_path;
    bool m_created;
    std::atomic<Stage> m_stage;
    std::mutex m_openMutex;
    std::condition_variable m_opened;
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
