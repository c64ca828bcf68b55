/*
 * Holds the file of a recording and the GStreamer sink that writes into it. A TakeFile can start
 * pending, so the pipeline may run before the file exists: the sink's streaming thread blocks in
 * awaitOpen until adopt hands over a descriptor, fail gives up, or an unlock interrupts it. The
 * stage leaves Pending once, under m_openMutex, and m_syncMutex keeps close from pulling the
 * descriptor away during a sync. The sink records progress, stalls and the first write error in
 * the TakeFile, where other threads can read them through atomics.
 */
#include "platform/capture/TakeFile.h"

#include "foundation/ZqFileIo.h"
#include "foundation/ZqWriteFaults.h"

#include <gst/base/gstbasesink.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvanta::capture {

TakeFile::~TakeFile()
{
    close();
}

void TakeFile::close()
{
    // Releases a writer still waiting for a pending file; an open file keeps its stage. The
    // exchange below makes a second close do nothing.
    fail();
    std::lock_guard lock(m_syncMutex);
    if (const int fd = m_fd.exchange(-1); fd >= 0)
        ::close(fd);
}

std::shared_ptr<TakeFile> TakeFile::pending()
{
    return std::shared_ptr<TakeFile>(new TakeFile(-1, std::string(), false));
}

// Moves the descriptor out of made, which is left with -1, so just one object closes it. If this
// file is no longer pending, or made has no descriptor, it returns false and made keeps what it
// has.
bool TakeFile::adopt(TakeFile& made)
{
    {
        std::lock_guard lock(m_openMutex);
        if (m_stage.load() != Stage::Pending || made.m_fd < 0)
            return false;
        m_path = made.m_path;
        m_created = made.m_created;
        m_fd = made.m_fd.exchange(-1);
        // Stored last, with release order, so that a thread which sees Open through an acquiring
        // load also sees the path and descriptor set above.
        m_stage.store(Stage::Open, std::memory_order_release);
    }
    m_opened.notify_all();
    return true;
}

void TakeFile::fail()
{
    {
        std::lock_guard lock(m_openMutex);
        Stage pendingStage = Stage::Pending;
        // Changes the stage only from Pending, so a call after adopt, or a repeated one, has no
        // effect on it.
        m_stage.compare_exchange_strong(pendingStage, Stage::Failed);
    }
    m_opened.notify_all();
}

// Blocks until the stage is settled or stop is set, and returns true only for an open file.
// Whoever sets stop must call wake afterwards, as the condition is not rechecked by itself.
bool TakeFile::awaitOpen(const std::atomic<bool>& stop)
{
    if (isOpen())
        return true;
    std::unique_lock lock(m_openMutex);
    m_opened.wait(lock, [&] { return m_stage.load() != Stage::Pending || stop.load(); });
    return m_stage.load() == Stage::Open;
}

void TakeFile::wake()
{
    {
        // The empty locked block matters: stop is set without the mutex, so a waiter could have
        // just tested it and not yet be asleep. Taking the mutex waits until it sleeps, and the
        // notify then reaches it.
        std::lock_guard lock(m_openMutex);
    }
    m_opened.notify_all();
}

std::shared_ptr<TakeFile> TakeFile::create(const std::string& path, std::string& error)
{
    // A nonzero value makes creation fail as if the open had returned that error.
    if (const int err = ZqWriteFaults::Take(ZqWriteStep::Create)) {
        error = g_strerror(err);
        errno = err;
        return nullptr;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0)
        return std::shared_ptr<TakeFile>(new TakeFile(fd, path, true));
    if (errno != EEXIST) {
        const int err = errno;
        error = resourceShortage(err);
        if (error.empty())
            error = g_strerror(err);
        // Set again last, because building the message may have changed errno and callers can read
        // it after a null result.
        errno = err;
        return nullptr;
    }
    // Only the empty file that reserved the name for us is taken over: never
    // a link, a file of someone else's, one with data or a second name.
    fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // The tests use the open descriptor, not the path, so they describe the very file that will be
    // written.
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_nlink != 1 || st.st_size != 0) {
        if (fd >= 0)
            ::close(fd);
        error = "another file already has its name";
        errno = EEXIST;
        return nullptr;
    }
    // Non-blocking mode was for the open alone, in case the name belonged to a special file;
    // writes should block again.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::shared_ptr<TakeFile>(new TakeFile(fd, path, false));
}

// Compares device and inode of the open file with those now found under the path. A deleted,
// renamed or replaced file gives false, and so does a symbolic link, because lstat does not follow
// it.
bool TakeFile::stillAtItsName() const
{
    struct stat mine {}, named {};
    return ::fstat(m_fd, &mine) == 0 && mine.st_nlink > 0 && ::lstat(m_path.c_str(), &named) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

std::int64_t TakeFile::size() const
{
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 ? std::int64_t(st.st_size) : -1;
}

// Tells how long the write now in progress has taken; 0 means none is waiting. A start at 5000 ms
// read at 6200 ms gives 1200.
std::int64_t TakeFile::waitingMs() const
{
    const std::int64_t since = writeWaitingSinceMs.load();
    return since > 0 ? std::max<std::int64_t>(0, g_get_monotonic_time() / 1000 - since) : 0;
}

bool TakeFile::sync()
{
    std::lock_guard lock(m_syncMutex);
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (ZqSyncFile(m_fd) == 0)
        return true;
    // Only the first sync error is kept; later ones leave it alone.
    int none = 0;
    syncError.compare_exchange_strong(none, errno != 0 ? errno : EIO);
    return false;
}

// Returns an empty string for errors that are not a shortage, which create takes as the sign to
// use the system's text.
std::string resourceShortage(int err)
{
    switch (err) {
    case EMFILE:
        return "the program has too many files open";
    case ENFILE:
        return "the system has too many files open";
    case ENOMEM:
        return "the system is out of memory";
    default:
        return {};
    }
}

bool driveGoneError(int err)
{
    switch (err) {
    case EIO:
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
    case ENOTCONN:
    case ESTALE:
    case EROFS:
        return true;
    default:
        return false;
    }
}

} // namespace orvanta::capture

// ---------------------------------------------------------------- the sink

namespace {

using orvanta::capture::TakeFile;

struct TakeSinkState {
    std::shared_ptr<TakeFile> file;
    std::atomic<bool> unlocked{false};
};

// The parent must stay the first member, as GObject casts between the two types by address. State
// is a pointer because GObject allocates the instance without running C++ constructors.
struct OrvantaTakeSink {
    GstBaseSink parent;
    TakeSinkState* state;
};

struct OrvantaTakeSinkClass {
    GstBaseSinkClass parent_class;
};

GType orvanta_take_sink_get_type();

// Also defines orvanta_take_sink_parent_class, through which the event and finalize functions
// below chain up.
G_DEFINE_TYPE(OrvantaTakeSink, orvanta_take_sink, GST_TYPE_BASE_SINK)

OrvantaTakeSink* asTakeSink(gpointer p)
{
    return G_TYPE_CHECK_INSTANCE_CAST(p, orvanta_take_sink_get_type(), OrvantaTakeSink);
}

// Large frames go out in pieces, so that a stop can end between them.
constexpr gsize kWritePiece = 1 << 20;
// A write that waits this long is the drive not answering, not a busy one.
constexpr std::int64_t kStallMs = 1000;

// Keeps the first error in the file but posts every one on the bus, with a full disk told apart
// from other failures.
GstFlowReturn writeFailed(GstBaseSink* sink, TakeFile& file, int err)
{
    int none = 0;
    file.writeError.compare_exchange_strong(none, err);
    if (err == ENOSPC)
        GST_ELEMENT_ERROR(sink, RESOURCE, NO_SPACE_LEFT, ("No space left on the recording's disk."),
                          ("%s", g_strerror(err)));
    else
        GST_ELEMENT_ERROR(sink, RESOURCE, WRITE, ("Could not write to the recording file."),
                          ("%s", g_strerror(err)));
    return GST_FLOW_ERROR;
}

GstFlowReturn takeSinkRender(GstBaseSink* sink, GstBuffer* buffer)
{
    TakeSinkState& s = *asTakeSink(sink)->state;
    TakeFile& file = *s.file;
    // A take whose file is still being made holds what comes meanwhile; one
    // that gets none ends here, with nothing written and nothing to report.
    if (!file.awaitOpen(s.unlocked))
        return s.unlocked.load() ? GST_FLOW_FLUSHING : GST_FLOW_EOS;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_FLOW_ERROR;
    GstFlowReturn result = GST_FLOW_OK;
    // A buffer of 2.5 MiB goes out as 1, 1 and 0.5 MiB, with the unlock flag tested before each
    // piece.
    for (gsize at = 0; at < map.size;) {
        if (s.unlocked.load()) {
            result = GST_FLOW_FLUSHING;
            break;
        }
        const gsize n = std::min(kWritePiece, map.size - at);
        errno = 0;
        // At least 1, because 0 in writeWaitingSinceMs means that no write is waiting.
        const std::int64_t began = std::max<std::int64_t>(1, g_get_monotonic_time() / 1000);
        file.writeWaitingSinceMs = began;
        const bool written = ZqWriteAll(file.fd(), reinterpret_cast<const char*>(map.data) + at, n);
        // Saved at once, before later calls can change errno.
        const int err = errno;
        file.writeWaitingSinceMs = 0;
        // Counted before the result is looked at, so a slow write that fails is a stall too.
        if (const std::int64_t took = g_get_monotonic_time() / 1000 - began; took >= kStallMs) {
            file.stalledMs += took;
            ++file.stalls;
        }
        if (!written) {
            result = writeFailed(sink, file, err != 0 ? err : EIO);
            break;
        }
        at += n;
        file.bytesWritten += std::int64_t(n);
    }
    gst_buffer_unmap(buffer, &map);
    // Counts whole buffers only; one broken off midway still has its finished pieces in
    // bytesWritten.
    if (result == GST_FLOW_OK)
        ++file.buffersWritten;
    return result;
}

gboolean takeSinkEvent(GstBaseSink* sink, GstEvent* event)
{
    // A segment in bytes moves the write position, which lets a muxer go back and patch its
    // header: start 0 returns to the beginning. Other formats cause no seek. The early returns
    // must unref the event, since only the parent's handler would otherwise consume it.
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        TakeSinkState& s = *asTakeSink(sink)->state;
        TakeFile& file = *s.file;
        if (segment->format == GST_FORMAT_BYTES && !file.awaitOpen(s.unlocked)) {
            gst_event_unref(event);
            return FALSE;
        }
        if (segment->format == GST_FORMAT_BYTES &&
            ::lseek(file.fd(), off_t(segment->start), SEEK_SET) == off_t(-1)) {
            writeFailed(sink, file, errno);
            gst_event_unref(event);
            return FALSE;
        }
    }
    return GST_BASE_SINK_CLASS(orvanta_take_sink_parent_class)->event(sink, event);
}

// Called from another thread to get render out of its wait. The flag is set before wake, or the
// waiter would find nothing changed and sleep on.
gboolean takeSinkUnlock(GstBaseSink* sink)
{
    asTakeSink(sink)->state->unlocked = true;
    asTakeSink(sink)->state->file->wake();
    return TRUE;
}

gboolean takeSinkUnlockStop(GstBaseSink* sink)
{
    asTakeSink(sink)->state->unlocked = false;
    return TRUE;
}

void takeSinkFinalize(GObject* object)
{
    // Drops the sink's share of the file, which closes if this was the last one. The parent's
    // finalize comes after, as the instance is still needed here.
    delete asTakeSink(object)->state;
    G_OBJECT_CLASS(orvanta_take_sink_parent_class)->finalize(object);
}

GstStaticPadTemplate takeSinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                                                GST_STATIC_CAPS_ANY);

void orvanta_take_sink_class_init(OrvantaTakeSinkClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = takeSinkFinalize;
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &takeSinkTemplate);
    gst_element_class_set_static_metadata(element, "Take sink", "Sink/File",
                                          "Writes a recording into the file created for it", "Orvanta");
    auto* base = GST_BASE_SINK_CLASS(klass);
    base->render = takeSinkRender;
    base->event = takeSinkEvent;
    base->unlock = takeSinkUnlock;
    base->unlock_stop = takeSinkUnlockStop;
}

void orvanta_take_sink_init(OrvantaTakeSink* self)
{
    self->state = new TakeSinkState;
    auto* base = GST_BASE_SINK(self);
    // Buffers are written as they arrive, not at their clock time. Without async state changes,
    // the pipeline need not wait for a first buffer here, and no last sample is kept in memory.
    gst_base_sink_set_sync(base, FALSE);
    gst_base_sink_set_async_enabled(base, FALSE);
    gst_base_sink_set_last_sample_enabled(base, FALSE);
}

} // namespace

namespace orvanta::capture {

// The file must not be null, since render uses it unchecked. The element comes back with a
// floating reference, which the bin it is added to takes over.
GstElement* makeTakeSink(std::shared_ptr<TakeFile> file)
{
    auto* sink = asTakeSink(g_object_new(orvanta_take_sink_get_type(), nullptr));
    sink->state->file = std::move(file);
    return GST_ELEMENT(sink);
}

} // namespace orvanta::capture
