#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

// Produces thumbnails on a pool of worker threads and keeps them in a cache
// by path, last-write time and size. Requests come in order of need (visible
// items first); a new request list replaces the waiting one, so items that
// scrolled away or belong to a previous folder are never decoded.
class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    struct Cached {
        QImage image;
        QSize box;             // the box it was decoded for
        std::int64_t time = 0; // last-write time of what was decoded
        std::int64_t size = -1;
    };

    explicit ThumbnailLoader(int threads, QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    // Replaces the waiting requests by these paths, decoded to fit box.
    void Request(const QStringList& paths, QSize box);
    void DropPending();
    // The cached thumbnail of path, or nullptr.
    const Cached* Find(const QString& path);
    void Forget(const QString& path);
    void ForgetAll();
    // Requests waiting, being decoded, or decoded and not yet delivered.
    int Busy() const;
    void SetCacheBudget(std::int64_t bytes) { m_budget = bytes; }

Q_SIGNALS:
    // Thumbnails (or the failures to make them: null images) have arrived;
    // what the workers finished meanwhile comes in one batch per event-loop turn.
    void LoadedBatch(const QStringList& paths);
    // The same, one path at a time, after the batch.
    void Loaded(const QString& path);

private:
    struct Job {
        QString path;
        QSize box;
    };
    struct Done {
        QString path;
        Cached cached;
    };
    void Work();
    void Deliver();
    void Store(const QString& path, Cached cached);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    QSet<QString> m_inFlight;
    int m_working = 0;
    // Finished work waiting for the GUI thread, and whether it was woken for it.
    std::vector<Done> m_done;
    bool m_deliveryPosted = false;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;

    // GUI-thread side: the cache with its least-recently-used order.
    struct Slot {
        Cached cached;
        std::list<QString>::iterator use;
    };
    QHash<QString, Slot> m_cache;
    std::list<QString> m_uses;
    std::int64_t m_bytes = 0;
    std::int64_t m_budget = 192LL * 1024 * 1024;
};
