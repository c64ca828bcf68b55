#pragma once

#include <string>
#include <vector>

namespace orvanta::capture {

// A note for each take being recorded, kept in a folder of the program's own
// (the settings folder): written when the recording starts, removed once the
// take is saved or dropped. A note found at the next start names a take that
// a crash, a kill or a power cut interrupted.
class TakeJournal {
public:
    struct Entry {
        std::string journalFile;
        std::string take; // the AVI file; empty for a note that cannot be read
        std::string creator;
        bool deinterlace = false;
    };

    explicit TakeJournal(std::string folder);

    // Writes the note of a take (atomically); false with error when it could not.
    bool begin(const Entry& entry, std::string* error = nullptr) const;
    // Removes the note of a take, if there is one.
    void end(const std::string& take) const;
    // The notes left behind, oldest name first.
    std::vector<Entry> leftBehind() const;
    void remove(const Entry& entry) const;

    const std::string& folder() const { return m_folder; }

private:
    std::string noteFor(const std::string& take) const;
    std::string m_folder; // with a trailing '/'
};

} // namespace orvanta::capture
