#include "platform/ZqDriveLook.h"

#include "foundation/ZqDriveWait.h"

#include <QMetaObject>

#include <deque>
#include <sys/stat.h>

struct ZqDriveLook::Job {
    std::string path;
    std::string drive;
    std::string purpose;
    unsigned long long generation = 0;
    std::function<void()> look;
    std::function<void()> then;
};

struct ZqDriveLook::Shared {
    std::mutex mutex;
    // Cleared when the owner goes; nothing is posted after that.
    QObject* owner = nullptr;
    std::map<std::string, unsigned long long> generations;
    // Drives with a look under way, and the looks that wait for them.
    std::map<std::string, std::deque<std::shared_ptr<Job>>> busy;

    // The outcome of a look the caller did not wait for, on the owner's
    // thread, unless a newer look of its purpose came meanwhile.
    static void Post(const std::shared_ptr<Shared>& self, const std::shared_ptr<Job>& job)
    {
        std::lock_guard lock(self->mutex);
        if (!self->owner)
            return;
        QMetaObject::invokeMethod(
            self->owner,
            [self, job] {
                {
                    std::lock_guard guard(self->mutex);
                    if (!self->owner || self->generations[job->purpose] != job->generation)
                        return;
                }
                job->then();
            },
            Qt::QueuedConnection);
    }
    // On the worker once its drive answered: what waited for it follows.
    static void Drain(const std::shared_ptr<Shared>& self, const std::string& drive)
    {
        for (;;) {
            std::shared_ptr<Job> next;
            {
                std::lock_guard lock(self->mutex);
                auto& queued = self->busy[drive];
                if (queued.empty()) {
                    self->busy.erase(drive);
                    return;
                }
                next = queued.front();
                queued.pop_front();
            }
            next->look();
            Post(self, next);
        }
    }
};

ZqDriveLook::ZqDriveLook(QObject* owner, int boundMs) : m_boundMs(boundMs), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = owner;
}

ZqDriveLook::~ZqDriveLook()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

ZqDriveLook::Path ZqDriveLook::Stat(const std::string& path)
{
    Path p;
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
        p.exists = true;
        p.regularFile = S_ISREG(st.st_mode);
        p.size = st.st_size;
    }
    return p;
}

bool ZqDriveLook::Look(const std::string& path, const std::string& purpose, std::function<void()> look,
                       std::function<void()> then, int boundMs)
{
    auto job = std::make_shared<Job>();
    job->path = path;
    job->drive = ZqDriveOf(path);
    job->purpose = purpose;
    job->look = std::move(look);
    job->then = std::move(then);
    {
        std::lock_guard lock(m_shared->mutex);
        job->generation = ++m_shared->generations[purpose];
        const auto it = m_shared->busy.find(job->drive);
        if (it != m_shared->busy.end()) {
            // Behind the look that has not answered; a queued one of the
            // same purpose is out of date.
            auto& queued = it->second;
            std::erase_if(queued, [&](const std::shared_ptr<Job>& q) { return q->purpose == purpose; });
            queued.push_back(job);
            return false;
        }
        m_shared->busy[job->drive];
    }
    const bool answered = ZqRunOnDrive(path, boundMs < 0 ? m_boundMs : boundMs, job->look, [shared = m_shared, job] {
        Shared::Post(shared, job);
        Shared::Drain(shared, job->drive);
    });
    if (!answered)
        return false;
    {
        // Nothing queued meanwhile: only this thread looks.
        std::lock_guard lock(m_shared->mutex);
        m_shared->busy.erase(job->drive);
    }
    job->then();
    return true;
}

bool ZqDriveLook::LookAt(const std::string& path, const std::string& purpose, std::function<void(const Path&)> then)
{
    auto found = std::make_shared<Path>();
    return Look(
        path, purpose, [path, found] { *found = Stat(path); },
        [found, then = std::move(then)] { then(*found); });
}

bool ZqDriveLook::Hung(const std::string& path) const
{
    return ZqDriveHung(path);
}
