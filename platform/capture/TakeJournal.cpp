#include "platform/capture/TakeJournal.h"

#include "foundation/TFieldFile.h"
#include "foundation/ZqConfigDir.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace orvanta::capture {

namespace {

const std::string Suffix = ".take";
// A note being written; it gets its final name only once written and locked.
const std::string TempPrefix = ".take-";
constexpr off_t MaxNoteSize = 64 * 1024;

// Stable from one run to the next, so that a note can be found by its take.
std::string hashName(const std::string& text)
{
    std::uint64_t h = 14695981039346656037ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// How many names a take's note may try: its own, then numbered ones past
// whatever that is no note of ours stands at them.
constexpr int MaxNoteNames = 16;

// The notes this process holds, by journal folder and take: each lock lasts
// as long as its descriptor.
struct HeldNote {
    std::string path;
    int fd = -1;
};
struct HeldNotes {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, HeldNote> notes;
};

HeldNotes& heldNotes()
{
    static HeldNotes notes;
    return notes;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Locked, or on a file system without locks: there a note is still written
// and repaired, though nothing tells a live one from one left behind.
bool lockOrNoLocks(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR);
}

// The plain file at path, locked, when nobody else holds it and it is still
// the file at that name once locked; -1 otherwise, with errno EWOULDBLOCK
// when another holds it. Opened for writing, as a network file system grants
// an exclusive lock only then; never through a link, and a pipe does not block.
int lockIfFree(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && lockOrNoLocks(fd) &&
        ::lstat(path.c_str(), &named) == 0 && sameFile(opened, named))
        return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// Both numbers, or an unknown identity.
FileIdentity identityField(const TFieldFile& note)
{
    const auto number = [&](const char* name, std::uint64_t& value) {
        const std::string text = note.GetValue(name);
        char* end = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
        if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0)
            return false;
        value = n;
        return true;
    };
    FileIdentity id;
    if (!number("take.device", id.device) || !number("take.inode", id.inode))
        return FileIdentity{};
    return id;
}

// A count of ms the note gives, or -1.
std::int64_t millisecondsField(const TFieldFile& note, const char* name)
{
    const std::string text = note.GetValue(name);
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    return text.empty() || *end != '\0' || errno != 0 || n < 0 ? -1 : std::int64_t(n);
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A new temporary note, locked and still at its name; -1 when none can be made.
int lockedTemporary(std::string& path, const std::string& pattern)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        path = pattern;
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat opened {}, named {};
        if (lockOrNoLocks(fd) && ::fstat(fd, &opened) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && sameFile(opened, named))
            return fd;
        // A start-up clearing away temporaries took it first.
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// The last close of a removed note frees its blocks, which on a drive that
// discards them waits for the disk: not on the caller's thread (the window's,
// at the end of a take), where a busy disk would hold it.
void closeRemoved(int fd)
{
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

} // namespace

TakeJournal::TakeJournal(std::string folder) : m_folder(std::move(folder))
{
    if (!m_folder.empty() && m_folder.back() != '/')
        m_folder += '/';
}

std::string TakeJournal::noteName(const std::string& take, int n) const
{
    return m_folder + "take-" + hashName(take) + (n == 0 ? std::string() : "-" + std::to_string(n)) + Suffix;
}

bool TakeJournal::begin(const Entry& entry, std::string* error) const
{
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!ZQ_CreateDirectoryPath(m_folder))
        return fail("the folder " + m_folder + " cannot be created");
    end(entry.take);

    TFieldFile fields;
    fields.SetValue("take", entry.take);
    fields.SetValue("comment.creator", entry.creator);
    fields.SetValue("playback.deinterlace", entry.deinterlace ? "1" : "0");
    if (entry.file.known()) {
        fields.SetValue("take.device", std::to_string(entry.file.device));
        fields.SetValue("take.inode", std::to_string(entry.file.inode));
    }
    // Written and locked under a temporary name, then linked to its own: a
    // start-up never finds the note unlocked or half written.
    std::string temp;
    const int fd = lockedTemporary(temp, m_folder + TempPrefix + hashName(entry.take) + ".XXXXXX");
    if (fd < 0)
        return fail("the note for " + entry.take + " cannot be written in " + m_folder);
    const auto discard = [&](const std::string& why) {
        ::unlink(temp.c_str());
        ::close(fd);
        return fail(why);
    };
    if (!writeAll(fd, fields.SaveToString()) || ::fdatasync(fd) != 0)
        return discard("the note for " + entry.take + " cannot be written in " + m_folder);
    // link(2) never follows what stands at the name. A note of an earlier take
    // of that name that nobody holds gives way, a held one never does; past a
    // link, a folder or the like (no note of ours) the next name is tried.
    std::string note;
    for (int n = 0, attempt = 0;; ++attempt) {
        if (n == MaxNoteNames || attempt == 2 * MaxNoteNames)
            return discard("no free name for the note of " + entry.take + " in " + m_folder);
        note = noteName(entry.take, n);
        if (::link(temp.c_str(), note.c_str()) == 0)
            break;
        if (errno != EEXIST)
            return discard("the note " + note + " cannot be written");
        struct stat st {};
        if (::lstat(note.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return discard("the note " + note + " cannot be written");
            continue; // gone meanwhile
        }
        if (!S_ISREG(st.st_mode)) {
            ++n;
            continue;
        }
        const int old = lockIfFree(note);
        if (old < 0) {
            if (errno == EWOULDBLOCK)
                return discard("the note " + note + " is held by another recording");
            ++n; // a file we may not lock, or no longer the one looked at
            continue;
        }
        ::unlink(note.c_str());
        ::close(old);
    }
    ::unlink(temp.c_str());
    syncFolder(m_folder);
    HeldNotes& held = heldNotes();
    const std::lock_guard<std::mutex> lock(held.mutex);
    held.notes[{m_folder, entry.take}] = HeldNote{note, fd};
    return true;
}

bool TakeJournal::holds(const std::string& take) const
{
    HeldNotes& held = heldNotes();
    const std::lock_guard<std::mutex> lock(held.mutex);
    return held.notes.count({m_folder, take}) != 0;
}

bool TakeJournal::hasNote(const std::string& take) const
{
    // A note stands under one of the take's names, past anything else there.
    for (int n = 0; n < MaxNoteNames; ++n) {
        struct stat st {};
        if (::lstat(noteName(take, n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return true;
    }
    return false;
}

void TakeJournal::end(const std::string& take) const
{
    HeldNotes& held = heldNotes();
    const std::lock_guard<std::mutex> lock(held.mutex);
    const auto it = held.notes.find({m_folder, take});
    if (it == held.notes.end())
        return;
    // Removed while still locked: no start-up can take it for a crashed take.
    ::unlink(it->second.path.c_str());
    closeRemoved(it->second.fd);
    held.notes.erase(it);
}

void TakeJournal::release(const std::string& take) const
{
    HeldNotes& held = heldNotes();
    const std::lock_guard<std::mutex> lock(held.mutex);
    const auto it = held.notes.find({m_folder, take});
    if (it == held.notes.end())
        return;
    ::close(it->second.fd);
    held.notes.erase(it);
}

bool TakeJournal::noteUnwritten(const std::string& take, std::int64_t takenMs, std::int64_t heldMs) const
{
    HeldNotes& held = heldNotes();
    const std::lock_guard<std::mutex> lock(held.mutex);
    const auto it = held.notes.find({m_folder, take});
    if (it == held.notes.end())
        return false;
    TFieldFile fields;
    if (!fields.LoadFromFile(it->second.path))
        return false;
    fields.SetValue("take.taken.ms", std::to_string(takenMs));
    fields.SetValue("take.held.ms", std::to_string(heldMs));
    // Written in full and locked beside it, then put in its place: a crash
    // meanwhile leaves the note as it was, never half of one.
    std::string temp;
    const int fd = lockedTemporary(temp, m_folder + TempPrefix + hashName(take) + ".XXXXXX");
    if (fd < 0)
        return false;
    if (!writeAll(fd, fields.SaveToString()) || ::fdatasync(fd) != 0 ||
        ::rename(temp.c_str(), it->second.path.c_str()) != 0) {
        ::unlink(temp.c_str());
        ::close(fd);
        return false;
    }
    syncFolder(m_folder);
    ::close(it->second.fd);
    it->second.fd = fd;
    return true;
}

void TakeJournal::remove(const Entry& entry) const
{
    ::unlink(entry.journalFile.c_str());
}

std::vector<TakeJournal::Entry> TakeJournal::leftBehind() const
{
    std::vector<Entry> found;
    DIR* dir = ::opendir(m_folder.c_str());
    if (!dir)
        return found;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        const std::string path = m_folder + name;
        if (name.compare(0, TempPrefix.size(), TempPrefix) == 0) {
            // A note that a crash caught while it was being written.
            const int fd = lockIfFree(path);
            if (fd >= 0) {
                ::unlink(path.c_str());
                ::close(fd);
            }
            continue;
        }
        if (name.size() <= Suffix.size() ||
            name.compare(name.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
            continue;
        Entry e;
        e.journalFile = path;
        // Only small plain files are read: a link, a pipe or a huge file is no
        // note of ours, and a folder is not even one to remove.
        struct stat st {};
        const bool looked = ::lstat(path.c_str(), &st) == 0;
        if (looked && S_ISDIR(st.st_mode))
            continue;
        if (looked && S_ISREG(st.st_mode) && st.st_size <= MaxNoteSize) {
            const int fd = lockIfFree(path);
            // Held: its take is being recorded.
            if (fd < 0)
                continue;
            e.hold = std::make_shared<const ZqUniqueFd>(fd);
            TFieldFile note;
            if (note.LoadFromFile(path)) {
                e.take = note.GetValue("take");
                e.creator = note.GetValue("comment.creator");
                e.deinterlace = note.GetValue("playback.deinterlace") == "1";
                e.file = identityField(note);
                e.takenMs = millisecondsField(note, "take.taken.ms");
                e.heldMs = millisecondsField(note, "take.held.ms");
            }
        }
        found.push_back(e);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const Entry& a, const Entry& b) { return a.journalFile < b.journalFile; });
    return found;
}

} // namespace orvanta::capture
