#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Runs listings one at a time on a thread of its own, so a big folder or a
// slow mount never holds the window. A job runs on that thread and returns
// what is to be done with its result; that runs later on the owner's thread
// (queued), and never once the owner is gone or shut down. A job posted while
// another waits replaces the waiting one; the running one finishes.
class ZqListingWorker : public QObject {
    Q_OBJECT
public:
    using Delivery = std::function<void()>;
    using Job = std::function<Delivery()>;

    explicit ZqListingWorker(QObject* parent = nullptr);
    ~ZqListingWorker() override;
    ZqListingWorker(const ZqListingWorker&) = delete;
    ZqListingWorker& operator=(const ZqListingWorker&) = delete;

    void Post(Job job);
    // A job waits or runs, or its result is on the way.
    bool Busy() const;
    // Takes no more jobs and delivers no more results; returns at once.
    void Stop();
    // Stops and waits up to waitMs for the running one; a job
    // stuck in a hung mount is let go (it runs on, its result unused).
    // True when the thread ended in time.
    bool Shutdown(int waitMs);

private:
    struct State;
    static void RunJobs(const std::shared_ptr<State>& state);
    std::shared_ptr<State> m_state;
};
