/*
 * Each save() and each kept note that retry() picks becomes a job, which start() runs on a
 * detached thread reporting into a State held by shared_ptr. The thread marks its file in out,
 * calls attempt(), stores the outcome and posts collect() to the owner's thread, where outcomes
 * are applied to the kept notes. save() normally takes its own outcome before that and leaves it
 * to collect() only when its wait runs out. State::mutex guards what the threads share; the kept
 * notes have no lock, and the threads started here never touch them.
 */
#include "media/viewer/ZqNotesSaver.h"

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const char* const DriveDoesNotAnswer = "its drive does not answer";

// How long a save's thread may take to begin on a busy machine.
constexpr int kStartWaitMs = 2000;

} // namespace

struct ZqNotesSaver::Job {
    std::uint64_t id = 0;
    std::vector<ZqUnsavedNotes::Attempt> attempts;
    // Whether attempt() first looks for the media file: retry() asks for it, save() does not.
    bool look = false;
};

// Shared with the threads, which may outlive the saver when let go.
struct ZqNotesSaver::State {
    std::mutex mutex;
    std::condition_variable changed;
    ZqUnsavedNotes::Save save;
    ZqUnsavedNotes::Look look;
    // Files being written or looked at, and since when their drive was
    // called: a thread that the machine is slow to run is not yet a drive
    // that does not answer.
    struct Out {
        bool begun = false;
        Clock::time_point since;
    };
    // At most one attempt per file: save() waits for an entry to go and retry() passes its file
    // over, so two threads never write the same file at once.
    std::map<std::string, Out> out;
    // outcomes grows as each attempt ends; ended is set once the thread has none left, and
    // collect() removes a job only then.
    struct Done {
        std::vector<ZqUnsavedNotes::Outcome> outcomes;
        bool ended = false;
    };
    std::map<std::uint64_t, Done> jobs;
    std::uint64_t nextId = 1;
    // The retry's attempts, one job per file so that a drive that hangs holds
    // only its own files; each stays here until its outcome is applied.
    std::set<std::uint64_t> retries;
    // Threads started and not yet ended; finish() waits for this to reach 0.
    int running = 0;
    // Cleared under the mutex when the saver lets go: nothing is posted after.
    QObject* owner = nullptr;
    ZqNotesSaver* saver = nullptr;
};

ZqNotesSaver::ZqNotesSaver(ZqUnsavedNotes& notes, QObject* owner, Applied applied, ZqUnsavedNotes::Save save,
                           ZqUnsavedNotes::Look look)
    : m_notes(notes), m_applied(std::move(applied)), m_state(std::make_shared<State>())
{
    m_state->save = std::move(save);
    m_state->look = std::move(look);
    m_state->owner = owner;
    m_state->saver = this;
}

ZqNotesSaver::~ZqNotesSaver()
{
    // With the mutex held no thread can be between its check of owner and its post. Threads still
    // running go on with their own reference to State.
    std::lock_guard lock(m_state->mutex);
    m_state->owner = nullptr;
    m_state->saver = nullptr;
}

bool ZqNotesSaver::waitOut(std::unique_lock<std::mutex>& lock, const std::string& file, int waitMs,
                           const std::function<bool()>& done)
{
    // The bound counts from when the drive was called, once the thread began.
    const auto begun = [&] {
        // No entry means that the attempt is over or that its thread could not be started, so
        // there is no beginning left to wait for.
        const auto it = m_state->out.find(file);
        return it == m_state->out.end() || it->second.begun;
    };
    if (!m_state->changed.wait_for(lock, std::chrono::milliseconds(kStartWaitMs), [&] { return done() || begun(); }))
        return false;
    const auto it = m_state->out.find(file);
    if (done() || it == m_state->out.end())
        return true;
    // The deadline is a fixed moment: for a write begun 5 s ago and a waitMs of 3000 it has
    // already passed, and the call returns without waiting.
    return m_state->changed.wait_until(lock, it->second.since + std::chrono::milliseconds(waitMs), done);
}

ZqNotesSaver::Result ZqNotesSaver::save(const std::string& file, const std::string& text, int waitMs,
                                        std::string& why)
{
    std::unique_lock lock(m_state->mutex);
    const auto late = [&] {
        m_notes.keep(file, text, DriveDoesNotAnswer);
        why = DriveDoesNotAnswer;
        return Result::Waiting;
    };
    // A save of the same file still out is waited for first; one that is
    // already late is not waited for again.
    if (m_state->out.count(file) != 0 &&
        !waitOut(lock, file, waitMs, [&] { return m_state->out.count(file) == 0; }))
        return late();
    if (m_state->saver == nullptr) {
        m_notes.keep(file, text, "the program is ending");
        why = m_notes.find(file)->why;
        return Result::Failed;
    }
    const std::uint64_t id = m_state->nextId++;
    // start() locks this same mutex, which is not recursive.
    lock.unlock();
    start(Job{id, {ZqUnsavedNotes::Attempt{file, text}}, false});
    lock.lock();
    // A job that is absent counts as ended, because start() erases it when no thread can be made.
    const auto ended = [&] {
        const auto it = m_state->jobs.find(id);
        return it == m_state->jobs.end() || it->second.ended;
    };
    if (!waitOut(lock, file, waitMs, ended))
        return late();
    const auto it = m_state->jobs.find(id);
    // The thread clears the file from out and stores its outcome under one lock, so the wait may
    // end before ended is set and the outcome is still found here.
    ZqUnsavedNotes::Outcome outcome =
        it == m_state->jobs.end() || it->second.outcomes.empty()
            ? ZqUnsavedNotes::Outcome{file, text, {}, "no thread could be started"}
            : it->second.outcomes.front();
    // Taken out here so that collect() does not apply the same outcome again.
    if (it != m_state->jobs.end())
        m_state->jobs.erase(it);
    lock.unlock();
    if (outcome.kind == ZqUnsavedNotes::Outcome::Kind::Saved) {
        m_notes.forget(file);
        return Result::Saved;
    }
    m_notes.keep(file, text, outcome.why);
    why = outcome.why;
    return Result::Failed;
}

bool ZqNotesSaver::retry(const std::string& skip)
{
    // Jobs are gathered under the lock but started after it, because start() locks the mutex
    // itself.
    std::vector<Job> jobs;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->saver == nullptr)
            return false;
        for (ZqUnsavedNotes::Attempt& a : m_notes.pending(skip)) {
            if (m_state->out.count(a.file) != 0)
                continue;
            Job job{m_state->nextId++, {std::move(a)}, true};
            // Entered before the thread exists, so retrying() holds from now until collect()
            // removes the ended job or start() fails.
            m_state->retries.insert(job.id);
            jobs.push_back(std::move(job));
        }
    }
    for (Job& job : jobs)
        start(std::move(job));
    return !jobs.empty();
}

bool ZqNotesSaver::retrying() const
{
    std::lock_guard lock(m_state->mutex);
    return !m_state->retries.empty();
}

void ZqNotesSaver::start(Job job)
{
    std::shared_ptr<State> state = m_state;
    const std::uint64_t id = job.id;
    // The names are copied because job is moved into the thread, and the catch below still needs
    // them.
    std::vector<std::string> files;
    for (const ZqUnsavedNotes::Attempt& a : job.attempts)
        files.push_back(a.file);
    {
        std::lock_guard lock(state->mutex);
        // Marked before the thread runs, so writing() and writesDone() count the file from here
        // on; begun stays false until the thread gets its turn.
        for (const std::string& file : files)
            state->out[file] = State::Out{};
        state->jobs[job.id];
        ++state->running;
    }
    const auto run = [state](const Job& j) {
        // An empty Look makes attempt() skip its check for the media file and go straight to the
        // save.
        const ZqUnsavedNotes::Look noLook;
        for (const ZqUnsavedNotes::Attempt& a : j.attempts) {
            {
                std::lock_guard lock(state->mutex);
                state->out[a.file] = State::Out{true, Clock::now()};
                state->changed.notify_all();
            }
            // Runs without the mutex: a drive that hangs in here would otherwise block the owner's
            // thread at its next lock.
            ZqUnsavedNotes::Outcome outcome =
                ZqUnsavedNotes::attempt(a, state->save, j.look ? state->look : noLook);
            std::lock_guard lock(state->mutex);
            state->out.erase(a.file);
            state->jobs[j.id].outcomes.push_back(std::move(outcome));
            state->changed.notify_all();
        }
        std::lock_guard lock(state->mutex);
        // The lookup makes the entry anew if save() has already taken the outcome and erased the
        // job; collect() then removes the empty entry.
        state->jobs[j.id].ended = true;
        --state->running;
        state->changed.notify_all();
        // Posted with the mutex held, so owner cannot be cleared between the check and the call.
        // The connection has to be queued: run directly, the lambda would lock the same mutex
        // again on this thread.
        if (state->owner)
            QMetaObject::invokeMethod(
                state->owner,
                [state] {
                    ZqNotesSaver* saver = nullptr;
                    {
                        std::lock_guard taken(state->mutex);
                        saver = state->saver;
                    }
                    if (saver)
                        saver->collect();
                },
                Qt::QueuedConnection);
    };
    try {
        std::thread(run, std::move(job)).detach();
    } catch (const std::system_error&) {
        // Nothing was tried: what was kept stays kept.
        std::lock_guard lock(state->mutex);
        for (const std::string& file : files)
            state->out.erase(file);
        state->jobs.erase(id);
        state->retries.erase(id);
        --state->running;
        state->changed.notify_all();
    }
}

void ZqNotesSaver::collect()
{
    // What a job still hanging did before it hung counts too.
    std::vector<ZqUnsavedNotes::Outcome> outcomes;
    bool retryEnded = false;
    {
        std::lock_guard lock(m_state->mutex);
        for (auto it = m_state->jobs.begin(); it != m_state->jobs.end();) {
            for (ZqUnsavedNotes::Outcome& o : it->second.outcomes)
                outcomes.push_back(std::move(o));
            // Emptied because a job that has not ended stays in the map and would hand over the
            // same outcomes next time.
            it->second.outcomes.clear();
            if (!it->second.ended) {
                ++it;
                continue;
            }
            if (m_state->retries.erase(it->first) != 0)
                retryEnded = true;
            it = m_state->jobs.erase(it);
        }
    }
    // The usual case after a save() that took its own outcome: its posted call finds nothing, and
    // applied is not called.
    if (outcomes.empty() && !retryEnded)
        return;
    const ZqUnsavedNotes::Retried retried = m_notes.apply(std::move(outcomes));
    // The mutex is free here, so the callback may call save() or retry().
    if (m_applied)
        m_applied(retried);
}

void ZqNotesSaver::finish(int waitMs)
{
    {
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                                  [&] { return m_state->running == 0; });
    }
    // collect() locks the mutex itself, so the lock used for the wait has to be released first.
    collect();
    std::lock_guard lock(m_state->mutex);
    m_state->owner = nullptr;
    m_state->saver = nullptr;
    // The last word on what is let go, for the log.
    for (const auto& entry : m_state->out)
        if (const ZqUnsavedNotes::Kept* kept = m_notes.find(entry.first))
            m_notes.keep(entry.first, kept->text, DriveDoesNotAnswer);
}

std::function<void(const std::vector<std::string>& notes)> ZqNotesSaver::writesDone() const
{
    // Captures the shared state rather than this, so the function does not depend on the saver's
    // lifetime.
    return [state = m_state](const std::vector<std::string>& notes) {
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] {
            for (const std::string& file : notes)
                if (state->out.count(file) != 0)
                    return false;
            return true;
        });
    };
}

bool ZqNotesSaver::writing(const std::vector<std::string>& notes) const
{
    std::lock_guard lock(m_state->mutex);
    for (const std::string& file : notes)
        if (m_state->out.count(file) != 0)
            return true;
    return false;
}
