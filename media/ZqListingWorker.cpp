/*
 * Runs posted jobs on one thread, started by the first accepted Post, and brings their results
 * back to the owner's thread as queued calls. Both sides meet in State, whose mutex guards the
 * single waiting job, the flags and the count of results on the way. RunJobs loops until Stop sets
 * stop, which is never reset, so a stopped worker takes no further jobs.
 */
#include "media/ZqListingWorker.h"

#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Shared with the thread, which may outlive the worker when it is let go.
struct ZqListingWorker::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    Job next;
    bool running = false;
    bool stop = false;
    bool threadEnded = false;
    // Results posted to the owner and not yet taken.
    int inFlight = 0;
    // Cleared under the mutex at shutdown, so nothing is posted to it after.
    ZqListingWorker* owner = nullptr;
    std::thread thread;
};

ZqListingWorker::ZqListingWorker(QObject* parent) : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->owner = this;
}

ZqListingWorker::~ZqListingWorker()
{
    Shutdown(0);
}

void ZqListingWorker::Post(Job job)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->stop)
        return;
    m_state->next = std::move(job);
    if (!m_state->thread.joinable()) {
        // The thread holds State itself and not the worker, since a detached thread still uses the
        // mutex after the worker is gone.
        std::shared_ptr<State> state = m_state;
        m_state->thread = std::thread([state] { RunJobs(state); });
    }
    m_state->wake.notify_one();
}

bool ZqListingWorker::Busy() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->running || m_state->next || m_state->inFlight > 0;
}

void ZqListingWorker::Stop()
{
    std::lock_guard lock(m_state->mutex);
    m_state->stop = true;
    m_state->owner = nullptr;
    m_state->next = nullptr;
    m_state->wake.notify_one();
}

bool ZqListingWorker::Shutdown(int waitMs)
{
    Stop();
    std::unique_lock lock(m_state->mutex);
    if (!m_state->thread.joinable())
        return true;
    const bool ended = m_state->ended.wait_for(lock, std::chrono::milliseconds(waitMs),
                                               [this] { return m_state->threadEnded; });
    // Moving the handle out leaves nothing joinable, so the destructor's Shutdown(0) returns at
    // once after an explicit Shutdown.
    std::thread thread = std::move(m_state->thread);
    lock.unlock();
    if (ended)
        thread.join();
    else
        thread.detach();
    return ended;
}

void ZqListingWorker::RunJobs(const std::shared_ptr<State>& state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stop || state->next; });
        if (state->stop)
            break;
        ZqListingWorker::Job job = std::move(state->next);
        // A moved-from std::function may still test true, and the wait would then take the same
        // job again.
        state->next = nullptr;
        state->running = true;
        lock.unlock();
        ZqListingWorker::Delivery delivery = job();
        job = nullptr;
        lock.lock();
        // Cleared under the same lock that raises inFlight, so Busy sees no idle gap between a job
        // and its result.
        state->running = false;
        if (state->owner && delivery) {
            ++state->inFlight;
            // Posted while the owner is known alive; a posted call dies with it.
            QMetaObject::invokeMethod(
                state->owner,
                [state, delivery = std::move(delivery)] {
                    {
                        std::lock_guard taken(state->mutex);
                        --state->inFlight;
                        if (state->stop)
                            return;
                    }
                    // Runs with the mutex released, as a delivery that calls Post or Busy would
                    // otherwise deadlock.
                    delivery();
                },
                Qt::QueuedConnection);
        }
    }
    state->threadEnded = true;
    state->ended.notify_all();
}
