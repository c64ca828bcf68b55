#pragma once

#include "media/viewer/ZqUnsavedNotes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QObject;

// Writes notes on threads of their own, so that a drive that does not answer
// (a hung stick or network mount) never holds the window: a save is waited
// for only up to a bound, and each kept note is tried again on a thread of
// its own, never while an attempt of its file is still out, so a drive that
// hangs holds only the notes of its own files. What comes back later is
// applied to the kept notes on the owner's thread, then reported through
// applied. A text is forgotten only once that very text was written.
class ZqNotesSaver {
public:
    using Applied = std::function<void(const ZqUnsavedNotes::Retried&)>;

    ZqNotesSaver(ZqUnsavedNotes& notes, QObject* owner, Applied applied, ZqUnsavedNotes::Save save,
                 ZqUnsavedNotes::Look look = ZqUnsavedNotes::LookOnDisk);
    // Lets go of what is still out, as finish(0) does.
    ~ZqNotesSaver();
    ZqNotesSaver(const ZqNotesSaver&) = delete;
    ZqNotesSaver& operator=(const ZqNotesSaver&) = delete;

    enum class Result { Saved, Failed, Waiting };
    // Saves text to file, waiting up to waitMs from when the write began on
    // its thread (and so for a save of the same file still out, unless that
    // one is already late). Saved forgets
    // what was kept for file. Failed, or Waiting when the drive has not
    // answered in time: the text is kept and why says why; a save that ends
    // later is applied then.
    Result save(const std::string& file, const std::string& text, int waitMs, std::string& why);
    // Tries the kept notes again but skip's and those of a file with an
    // attempt out; false when nothing was started.
    bool retry(const std::string& skip = std::string());
    bool retrying() const;
    // At exit: waits up to waitMs for what is out, applies what came back and
    // then nothing more; a save still hanging is let go, its text kept.
    void finish(int waitMs);
    // For a worker about to move or rename files: waits, for as long as it
    // takes, until no write of any of their notes is out, so the notes are
    // in place to go along. Callable on any thread, after the saver is gone too.
    std::function<void(const std::vector<std::string>& notes)> writesDone() const;
    // Whether a write of any of these notes is out.
    bool writing(const std::vector<std::string>& notes) const;

private:
    struct State;
    struct Job;
    void start(Job job);
    // Waits for done while file is out, up to waitMs from when its write
    // began; false when it did not come in time.
    bool waitOut(std::unique_lock<std::mutex>& lock, const std::string& file, int waitMs,
                 const std::function<bool()>& done);
    void collect();
    ZqUnsavedNotes& m_notes;
    Applied m_applied;
    std::shared_ptr<State> m_state;
};
