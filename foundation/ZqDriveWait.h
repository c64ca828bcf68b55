#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Calls on a drive that may stop answering (a network drive, a pulled disk),
// made for a caller that must not wait on them for long: the window's thread.
//
// ZqRunOnDrive runs fn on a thread of its own and waits for it at most waitMs
// from when it begins there.
// While a call on a drive has outlived its wait, that drive counts as hung and
// later calls on it are not waited for at all, so that a series of them costs
// the caller one wait, not one each.

// The mount point that holds path, by its name (the kernel's table, never the
// drive itself).
std::string ZqDriveOf(const std::string& path);

// How many requests the disk under path's mount has finished so far (reads,
// writes, flushes), from the kernel's tables: a count that moves is a drive
// that works, however slowly. Empty where no disk is known (a network or
// FUSE drive, a memory file system).
std::optional<std::uint64_t> ZqDriveRequestsDone(const std::string& path);

// Whether a call on path's drive has outlived its wait and not returned yet.
bool ZqDriveHung(const std::string& path);

// true: fn has finished (what it did is visible to the caller). false: fn
// still runs; once it returns, late runs on its thread.
bool ZqRunOnDrive(const std::string& path, int waitMs, std::function<void()> fn,
                  std::function<void()> late = {});
