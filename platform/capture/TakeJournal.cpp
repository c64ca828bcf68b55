#include "platform/capture/TakeJournal.h"

#include "foundation/TFieldFile.h"
#include "foundation/ZqConfigDir.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvanta::capture {

namespace {

const std::string Suffix = ".take";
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

} // namespace

TakeJournal::TakeJournal(std::string folder) : m_folder(std::move(folder))
{
    if (!m_folder.empty() && m_folder.back() != '/')
        m_folder += '/';
}

std::string TakeJournal::noteFor(const std::string& take) const
{
    return m_folder + "take-" + hashName(take) + Suffix;
}

bool TakeJournal::begin(const Entry& entry, std::string* error) const
{
    if (!ZQ_CreateDirectoryPath(m_folder)) {
        if (error)
            *error = "the folder " + m_folder + " cannot be created";
        return false;
    }
    TFieldFile note;
    note.SetFileName(noteFor(entry.take));
    note.SetValue("take", entry.take);
    note.SetValue("comment.creator", entry.creator);
    note.SetValue("playback.deinterlace", entry.deinterlace ? "1" : "0");
    if (note.Save(false))
        return true;
    if (error)
        *error = "the note " + note.GetFileName() + " cannot be written";
    return false;
}

void TakeJournal::end(const std::string& take) const
{
    ::unlink(noteFor(take).c_str());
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
        if (name.size() <= Suffix.size() ||
            name.compare(name.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
            continue;
        Entry e;
        e.journalFile = m_folder + name;
        // Only small plain files are read: a link, a pipe or a huge file is no note of ours.
        struct stat st {};
        if (::lstat(e.journalFile.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MaxNoteSize) {
            TFieldFile note;
            if (note.LoadFromFile(e.journalFile)) {
                e.take = note.GetValue("take");
                e.creator = note.GetValue("comment.creator");
                e.deinterlace = note.GetValue("playback.deinterlace") == "1";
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
