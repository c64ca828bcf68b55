#include "media/ThumbnailLoader.h"

#include "foundation/qt/ZqPathText.h"
#include "media/ThumbnailDecoder.h"

#include <QMetaObject>
#include <QPointer>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Nice value of the decoding threads (the GUI thread keeps its own).
constexpr int kWorkerNice = 10;

} // namespace

ThumbnailLoader::ThumbnailLoader(int threads, QObject* parent) : QObject(parent)
{
    for (int i = 0; i < std::max(1, threads); ++i)
        m_threads.emplace_back([this] { Work(); });
}

ThumbnailLoader::~ThumbnailLoader()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void ThumbnailLoader::Request(const QStringList& paths, QSize box)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
        for (const QString& path : paths)
            if (!m_inFlight.contains(path))
                m_queue.push_back(Job{path, box});
    }
    m_wake.notify_all();
}

void ThumbnailLoader::DropPending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

int ThumbnailLoader::Busy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // What is finished but not yet in the cache is still under way for the
    // GUI: until it arrives the view would not know to wait for it.
    return int(m_queue.size()) + m_working + int(m_done.size());
}

const ThumbnailLoader::Cached* ThumbnailLoader::Find(const QString& path)
{
    auto it = m_cache.find(path);
    if (it == m_cache.end())
        return nullptr;
    m_uses.splice(m_uses.end(), m_uses, it->use);
    return &it->cached;
}

void ThumbnailLoader::Forget(const QString& path)
{
    auto it = m_cache.find(path);
    if (it == m_cache.end())
        return;
    m_bytes -= it->cached.image.sizeInBytes();
    m_uses.erase(it->use);
    m_cache.erase(it);
}

void ThumbnailLoader::ForgetAll()
{
    m_cache.clear();
    m_uses.clear();
    m_bytes = 0;
}

void ThumbnailLoader::Store(const QString& path, Cached cached)
{
    Forget(path);
    m_bytes += cached.image.sizeInBytes();
    m_uses.push_back(path);
    m_cache.insert(path, Slot{std::move(cached), std::prev(m_uses.end())});
    while (m_bytes > m_budget && m_uses.size() > 1)
        Forget(m_uses.front());
}

void ThumbnailLoader::Work()
{
    // Background work: decoding gives way to the GUI thread whenever it wants
    // the processor, so the window stays responsive while a folder fills.
    ::setpriority(PRIO_PROCESS, pid_t(::gettid()), kWorkerNice);
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_working;
            m_inFlight.insert(job.path);
        }
        ThumbnailDecoder::Stamp stamp;
        Cached cached;
        cached.image = ThumbnailDecoder::Decode(ZqPathFromQString(job.path), job.box, &stamp);
        cached.box = job.box;
        cached.time = stamp.time;
        cached.size = stamp.size;
        // Out of flight before the result is posted: a request made once the
        // GUI has seen it must not be skipped as already under way.
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_working;
            m_inFlight.remove(job.path);
            m_done.push_back(Done{job.path, std::move(cached)});
            post = !m_deliveryPosted;
            m_deliveryPosted = true;
        }
        // One wake-up of the GUI thread for whatever finishes until it runs;
        // dropped there when the loader is gone.
        if (post)
            QMetaObject::invokeMethod(this, &ThumbnailLoader::Deliver, Qt::QueuedConnection);
    }
}

void ThumbnailLoader::Deliver()
{
    std::vector<Done> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        done.swap(m_done);
        m_deliveryPosted = false;
    }
    QStringList paths;
    paths.reserve(qsizetype(done.size()));
    for (Done& d : done) {
        Store(d.path, std::move(d.cached));
        paths.append(d.path);
    }
    if (paths.isEmpty())
        return;
    Q_EMIT LoadedBatch(paths);
    for (const QString& path : paths)
        Q_EMIT Loaded(path);
}
