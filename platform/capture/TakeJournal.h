#pragma once

#include "foundation/ZqUniqueFd.h"
#include "platform/capture/FileIdentity.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvanta::capture {

// A note for each take being recorded, kept in a folder of the program's own
// (the settings folder): written when the recording starts, removed once the
// take is saved or dropped. A note found at the next start names a take that
// a crash, a kill or a power cut interrupted.
//
// The process that records holds a lock on its note for the take's whole
// life; the kernel lets go of it when the process dies. Only notes nobody
// holds are left behind: another copy never takes a live take for a crashed one.
class TakeJournal {
public:
    struct Entry {
        std::string journalFile;
        std::string take; // the AVI file; empty for a note that cannot be read
        // The very file of the take, taken when its name was reserved; unknown
        // in a note of an older version.
        FileIdentity file;
        std::string creator;
        bool deinterlace = false;
        // Said when the program ended before the take's drive answered: how
        // long the take was at its stop and how much of its end was still in
        // memory (ms of the take); -1 when the note says nothing of it.
        std::int64_t takenMs = -1;
        std::int64_t heldMs = -1;
        // leftBehind's lock on the note, held while the entry lives.
        std::shared_ptr<const ZqUniqueFd> hold;
    };

    explicit TakeJournal(std::string folder);

    // Writes the note of a take and holds it until end() or release(), or the
    // end of the process; false with error when it could not. The note is
    // named after the take; where something that is no note of ours stands
    // at that name (a link, a folder), a numbered name beside it is used.
    bool begin(const Entry& entry, std::string* error = nullptr) const;
    // Whether this process holds a note of the take.
    bool holds(const std::string& take) const;
    // Whether a note of the take is there, whoever holds it (a recording, the
    // start-up repair) or left for the next start: no new take may have its name.
    bool hasNote(const std::string& take) const;
    // Removes the note of a take that this process holds.
    void end(const std::string& take) const;
    // Lets go of the note of a take but keeps it: the take could not be
    // finished, and the next start repairs it.
    void release(const std::string& take) const;
    // Adds to the note of a take that this process holds what its end left
    // in memory (see Entry); false when the note could not be rewritten, and
    // then it stays as it was.
    bool noteUnwritten(const std::string& take, std::int64_t takenMs, std::int64_t heldMs) const;
    // The notes left behind that no process holds, oldest name first, each
    // held by its entry until the entry goes.
    std::vector<Entry> leftBehind() const;
    void remove(const Entry& entry) const;

    const std::string& folder() const { return m_folder; }

private:
    // The note's name: n = 0 its own, then numbered ones.
    std::string noteName(const std::string& take, int n) const;
    std::string m_folder; // with a trailing '/'
};

} // namespace orvanta::capture
