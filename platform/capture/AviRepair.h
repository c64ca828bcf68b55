#pragma once

#include "platform/capture/FileIdentity.h"

#include <cstdint>
#include <string>

namespace orvanta::capture {

// Finishes an AVI that its muxer could not close (a crash, a kill, a full
// disk): walks the data chunks that are complete, in every RIFF part of a
// take past the first gigabyte, rewrites the sizes and frame counts of the
// headers in place and appends the index when the disk allows (a take of
// several parts keeps the first part's index and is read through).
// Works on the file alone and trusts nothing in it: only a file shaped like
// the ones this program records (one video and/or one audio stream) is
// touched, and the file never grows beyond the index.
class AviRepair {
public:
    enum class Outcome {
        Repaired,      // the headers now describe the complete chunks
        AlreadyWhole,  // closed properly: nothing was written
        NotOurs,       // not an AVI of this program's kind: untouched
        NothingUsable, // our AVI, but no complete frame (no sound for audio-only)
        OtherFile,     // the name leads to another file than the one expected: untouched
        Failed,        // could not be opened or written; error says why
    };

    struct Result {
        Outcome outcome = Outcome::Failed;
        std::int64_t videoFrames = 0;
        std::int64_t audioBytes = 0;
        bool hasVideoStream = false;
        // Data chunks found complete (the entries of the index).
        std::int64_t chunks = 0;
        bool indexWritten = false;
        // Bytes after the last complete chunk that were cut off.
        std::int64_t bytesCut = 0;
        double seconds = 0;
        std::string error;

        // A take worth keeping: it holds frames (or sound when it has no video).
        bool usable() const
        {
            return (outcome == Outcome::Repaired || outcome == Outcome::AlreadyWhole) &&
                   (hasVideoStream ? videoFrames > 0 : audioBytes > 0);
        }
        // Known to hold nothing worth keeping: the only outcome that lets a
        // take be removed. A repair that failed or a file it did not know
        // may still hold frames.
        bool nothingUsable() const
        {
            return outcome == Outcome::NothingUsable || (outcome == Outcome::AlreadyWhole && !usable());
        }
    };

    // With expected known, only that very file is looked at, whatever now
    // stands at its name.
    static Result repair(const std::string& path, const FileIdentity& expected = {});
};

} // namespace orvanta::capture
