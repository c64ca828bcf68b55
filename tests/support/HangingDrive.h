#pragma once

#include "tests/support/TempDir.h"

#include <string>
#include <sys/types.h>

namespace orvanta::test {

// A folder on a drive of the tests' own (a FUSE pass-through over a
// temporary folder) whose every call can be held, as a network drive that
// stops answering holds them: stat, statfs, open, readdir, read, write...
//
// Needs /dev/fuse and root; Available() says why not otherwise, for a skip.
// The drive is always released and unmounted: by the destructor, and by the
// helper itself when its owner ends or crashes. A hang also ends by itself
// after its bound, so that a test gone wrong never waits for ever.
class HangingDrive {
public:
    HangingDrive();
    ~HangingDrive();
    HangingDrive(const HangingDrive&) = delete;
    HangingDrive& operator=(const HangingDrive&) = delete;

    // Empty when mounted; else why the drive cannot be had here.
    const std::string& Unavailable() const { return m_unavailable; }
    // The mounted folder, and the same files seen past the drive.
    std::string Path() const { return m_mount.str(); }
    std::string BackingPath() const { return m_backing.str(); }

    // From now on every call on the drive waits, for at most boundMs; with
    // onlyNamesEndingWith, only the calls on such names (and whatever the
    // kernel makes wait behind them, such as others in their folder).
    void Hang(int boundMs = 20000, const std::string& onlyNamesEndingWith = {});
    // Lets the held calls and all later ones go on.
    void Release();
    bool Hung() const;

private:
    bool Command(const std::string& line);
    void Unmount();

    TempDir m_backing, m_mount;
    std::string m_unavailable;
    pid_t m_pid = -1;
    int m_toHelper = -1;
    int m_fromHelper = -1;
    struct Bound;
    Bound* m_bound = nullptr;
};

// Skips the test where no hanging drive can be had.
#define ORVANTA_REQUIRE_HANGING_DRIVE(drive)                                                                 \
    if (!(drive).Unavailable().empty())                                                                      \
    GTEST_SKIP() << "no hanging drive here: " << (drive).Unavailable()

} // namespace orvanta::test
