/*
 * Runs calls on threads of their own, gives up on those that take too long, and finds the mount
 * and disk counters behind a path in the kernel's tables. The mount point found for a path is the
 * key under which overdue calls are counted; while a drive has any, new calls on it still start
 * but are not waited for. Caller and thread share one Call object, whose mutex settles which came
 * first, finishing or giving up. Where both locks are needed, the Call's mutex is taken before
 * HungMutex.
 */
#include "foundation/ZqDriveWait.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// How long a call's thread may take to begin on a busy machine.
constexpr int kStartWaitMs = 2000;

// Never destroyed: a call may still return while the program ends.
std::mutex& HungMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Calls that outlived their wait, by drive.
std::map<std::string, int>& HungCalls()
{
    // The map is used only while HungMutex is held.
    static auto* calls = new std::map<std::string, int>;
    return *calls;
}

void CountHung(const std::string& drive, int delta)
{
    std::lock_guard lock(HungMutex());
    // The other functions test whether a drive is present, not its number, so an entry must go
    // when it reaches zero. Two overdue calls give 2; the first to return leaves 1 and the drive
    // still hung, the second erases it.
    int& n = HungCalls()[drive];
    n += delta;
    if (n <= 0)
        HungCalls().erase(drive);
}

std::string Unescaped(const char* text)
{
    // Spaces and the like come octal-escaped.
    std::string out;
    for (const char* p = text; *p; ++p) {
        // "\040" becomes 0*64 + 4*8 + 0 = 32, a space. The tests stop at the first mismatch, so a
        // backslash near the end is not read past the terminator.
        if (p[0] == '\\' && p[1] >= '0' && p[1] <= '7' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' &&
            p[3] <= '7') {
            out += char((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
            p += 3;
        } else {
            out += *p;
        }
    }
    return out;
}

// Whether path lies on the mount at mountPoint.
bool Inside(const std::string& path, const std::string& mountPoint)
{
    // The character after the prefix must be a slash, or /mnt/usb2 would count as lying on
    // /mnt/usb. The root already ends in one, so any longer absolute path matches it.
    return path == mountPoint ||
           (path.size() > mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
            (mountPoint.back() == '/' || path[mountPoint.size()] == '/'));
}

} // namespace

std::string ZqDriveOf(const std::string& path)
{
    std::string best = "/";
    FILE* mounts = std::fopen("/proc/self/mounts", "re");
    if (!mounts)
        return best;
    char line[8192];
    while (std::fgets(line, sizeof line, mounts)) {
        char device[2048], point[4096];
        if (std::sscanf(line, "%2047s %4095s", device, point) != 2)
            continue;
        const std::string mountPoint = Unescaped(point);
        // The longest match is the innermost mount. Paths are compared as text, so a relative one
        // matches no mount point and yields "/".
        if (Inside(path, mountPoint) && mountPoint.size() > best.size())
            best = mountPoint;
    }
    std::fclose(mounts);
    return best;
}

std::optional<std::uint64_t> ZqDriveRequestsDone(const std::string& path)
{
    // mountinfo: id parent major:minor root mount-point options... - type source super-options
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line, best, bestDevice, bestSource;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (!(fields >> id >> parent >> device >> root >> point))
            continue;
        const std::string mountPoint = Unescaped(point.c_str());
        // An equal length passes, so of several mounts on one point the last listed wins.
        if (!Inside(path, mountPoint) || mountPoint.size() < best.size())
            continue;
        // The optional fields before the dash vary in number, so type and source are located from
        // the dash.
        const std::string::size_type dash = line.find(" - ");
        std::istringstream tail(dash == std::string::npos ? std::string() : line.substr(dash + 3));
        std::string type, source;
        tail >> type >> source;
        best = mountPoint;
        bestDevice = device;
        bestSource = Unescaped(source.c_str());
    }
    if (best.empty())
        return std::nullopt;
    std::string stat = "/sys/dev/block/" + bestDevice + "/stat";
    if (bestDevice.rfind("0:", 0) == 0) {
        // No device number of its own (btrfs, say): the disk it names, if any.
        char real[PATH_MAX];
        // A name such as /dev/mapper/x is resolved to the device node behind it, such as
        // /dev/dm-0, because the last part of that is the folder name in sysfs.
        if (bestSource.rfind("/dev/", 0) != 0 || !::realpath(bestSource.c_str(), real))
            return std::nullopt;
        const std::string name(real);
        stat = "/sys/class/block/" + name.substr(name.rfind('/') + 1) + "/stat";
    }
    std::ifstream counters(stat);
    std::vector<std::uint64_t> values;
    std::uint64_t value = 0;
    while (counters >> value)
        values.push_back(value);
    if (values.size() < 11)
        return std::nullopt;
    // Reads and writes completed, then discards and flushes where counted.
    std::uint64_t done = values[0] + values[4];
    if (values.size() > 11)
        done += values[11];
    if (values.size() > 15)
        done += values[15];
    return done;
}

bool ZqDriveHung(const std::string& path)
{
    // The mount table is read before locking, so other threads do not wait on HungMutex meanwhile.
    const std::string drive = ZqDriveOf(path);
    std::lock_guard lock(HungMutex());
    return HungCalls().count(drive) != 0;
}

bool ZqRunOnDrive(const std::string& path, int waitMs, std::function<void()> fn, std::function<void()> late)
{
    struct Call {
        std::mutex mutex;
        std::condition_variable done;
        bool started = false;
        std::chrono::steady_clock::time_point startedAt;
        bool finished = false;
        bool gaveUp = false;
        std::string drive;
    };
    auto call = std::make_shared<Call>();
    call->drive = ZqDriveOf(path);
    const bool hung = [&] {
        std::lock_guard lock(HungMutex());
        return HungCalls().count(call->drive) != 0;
    }();
    // The thread's own reference keeps the Call alive after the caller has given up and returned.
    // For the same reason fn and late must not refer to the caller's locals.
    std::thread([call, fn = std::move(fn), late = std::move(late)] {
        {
            std::lock_guard lock(call->mutex);
            call->started = true;
            call->startedAt = std::chrono::steady_clock::now();
        }
        call->done.notify_all();
        fn();
        bool gaveUp = false;
        {
            std::lock_guard lock(call->mutex);
            call->finished = true;
            gaveUp = call->gaveUp;
            // The caller raised the count under this same mutex when it set gaveUp, so the
            // lowering always comes second.
            if (gaveUp)
                CountHung(call->drive, -1);
        }
        call->done.notify_all();
        if (gaveUp && late)
            late();
    }).detach();
    std::unique_lock lock(call->mutex);
    // The wait counts from when the call began on its thread: a busy machine
    // that is slow to run the thread is no drive that does not answer.
    if (!hung &&
        call->done.wait_for(lock, std::chrono::milliseconds(kStartWaitMs), [&] { return call->started; }) &&
        call->done.wait_until(lock, call->startedAt + std::chrono::milliseconds(waitMs),
                              [&] { return call->finished; }))
        return true;
    // A call that is done by now counts as finished, even if the drive was hung and no wait took
    // place.
    if (call->finished)
        return true;
    call->gaveUp = true;
    CountHung(call->drive, +1);
    return false;
}
