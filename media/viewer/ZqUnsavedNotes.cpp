/*
 * Keeps, per notes file, the latest text that could not be saved and the reason. A retry has three
 * steps: pending() copies the kept texts, attempt() tries one without touching the map, and
 * apply() brings the outcomes back into it. retry() runs them in a row on the calling thread, but
 * the split lets attempt() run on another thread while the map changes. Outcomes are therefore
 * matched by text as well as by file.
 */
#include "media/viewer/ZqUnsavedNotes.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

void ZqUnsavedNotes::keep(const std::string& notesFile, const std::string& text, const std::string& why)
{
    // Replaces an earlier text of the same file, so only the newest one is ever retried.
    m_kept[notesFile] = Kept{text, why};
}

void ZqUnsavedNotes::forget(const std::string& notesFile)
{
    m_kept.erase(notesFile);
}

const ZqUnsavedNotes::Kept* ZqUnsavedNotes::find(const std::string& notesFile) const
{
    const auto it = m_kept.find(notesFile);
    // The pointer leads into the map and is good only until that entry is erased; a later keep()
    // changes what it points to.
    return it == m_kept.end() ? nullptr : &it->second;
}

int ZqUnsavedNotes::LookOnDisk(const std::string& path, bool folder)
{
    // A folder counts as readable only if it can be opened, whereas for a file lstat() is enough,
    // so a symbolic link counts as present even when its target is missing.
    if (folder) {
        DIR* dir = ::opendir(path.c_str());
        if (dir == nullptr)
            return errno;
        ::closedir(dir);
        return 0;
    }
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? 0 : errno;
}

ZqUnsavedNotes::Retried ZqUnsavedNotes::retry(const Save& save, const std::string& skip, const Look& look)
{
    std::vector<Outcome> outcomes;
    for (const Attempt& a : pending(skip))
        outcomes.push_back(attempt(a, save, look));
    return apply(std::move(outcomes));
}

std::vector<ZqUnsavedNotes::Attempt> ZqUnsavedNotes::pending(const std::string& skip) const
{
    std::vector<Attempt> result;
    for (const auto& [file, kept] : m_kept)
        if (file != skip)
            result.push_back(Attempt{file, kept.text});
    return result;
}

ZqUnsavedNotes::Outcome ZqUnsavedNotes::attempt(const Attempt& a, const Save& save, const Look& look)
{
    static const std::string NotesSuffix = ".txt";
    Outcome result{a.file, a.text, Outcome::Kind::Failed, std::string()};
    const std::string& file = a.file;
    if (look) {
        const bool suffixed =
            file.size() > NotesSuffix.size() &&
            file.compare(file.size() - NotesSuffix.size(), NotesSuffix.size(), NotesSuffix) == 0;
        // The notes of "/m/a.mp4" are in "/m/a.mp4.txt", so cutting the suffix gives the media
        // file, and "/m" is its folder. A bare "a.mp4" gives "." and "/a.mp4" gives "/".
        const std::string media = suffixed ? file.substr(0, file.size() - NotesSuffix.size()) : file;
        const std::string::size_type slash = media.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : media.substr(0, slash);
        if (const int mediaError = look(media, false); mediaError != 0) {
            // A pulled drive or a folder that does not answer looks like a
            // missing file too: only a folder read without it says it is gone.
            const int folderError = mediaError == ENOENT ? look(folder, true) : 0;
            // Gone needs both: the media file is missing and its folder can be read. Any other
            // error leaves the outcome Failed, so the text stays kept.
            if (mediaError == ENOENT && folderError == 0) {
                result.kind = Outcome::Kind::Gone;
                return result;
            }
            result.why = mediaError == ENOENT
                             ? "its folder cannot be read: " + std::string(std::strerror(folderError))
                             : "its file cannot be reached: " + std::string(std::strerror(mediaError));
            return result;
        }
    }
    // save() writes its reason straight into result.why.
    if (save(file, a.text, result.why))
        result.kind = Outcome::Kind::Saved;
    return result;
}

ZqUnsavedNotes::Retried ZqUnsavedNotes::apply(std::vector<Outcome> outcomes)
{
    Retried result;
    for (Outcome& o : outcomes) {
        const auto it = m_kept.find(o.file);
        // The note may have been forgotten, or kept again with newer text, while the attempt was
        // out. An outcome for "A" then says nothing about a kept "B", which stays.
        if (it == m_kept.end() || it->second.text != o.text)
            continue;
        switch (o.kind) {
        case Outcome::Kind::Saved:
            result.saved.push_back(o.file);
            m_kept.erase(it);
            break;
        case Outcome::Kind::Gone:
            // The text is moved out to the caller before the entry goes, as this is its last copy
            // in the map.
            result.gone.emplace(o.file, std::move(it->second));
            m_kept.erase(it);
            break;
        case Outcome::Kind::Failed:
            // Tested before why is overwritten: a file is listed on the failure that ends its
            // BeingSaved state, and not on later failed retries.
            if (it->second.why == BeingSaved)
                result.failedWhileSaving.push_back(o.file);
            it->second.why = std::move(o.why);
            break;
        }
    }
    return result;
}

namespace {

// How many kept notes are (or are not) being saved, and the first of them.
struct Share {
    std::size_t count = 0;
    // Points into the map passed to ShareOf(), so it must not outlive a change to that map.
    const std::pair<const std::string, ZqUnsavedNotes::Kept>* first = nullptr;
};

Share ShareOf(const std::map<std::string, ZqUnsavedNotes::Kept>& kept, bool beingSaved)
{
    Share share;
    for (const auto& entry : kept) {
        // Skips the entries of the other group: beingSaved picks those whose reason is BeingSaved,
        // or else all the rest.
        if ((entry.second.why == ZqUnsavedNotes::BeingSaved) != beingSaved)
            continue;
        if (!share.first)
            share.first = &entry;
        ++share.count;
    }
    return share;
}

} // namespace

std::string ZqUnsavedNotes::summary() const
{
    const Share failed = ShareOf(m_kept, false);
    if (!failed.first)
        return std::string();
    const std::string what =
        failed.count == 1 ? "the notes could not be saved to " + failed.first->first
                          : "the notes of " + std::to_string(failed.count) + " files could not be saved";
    // With several files, the reason shown is that of the first one in the map's order.
    return what + " (" + failed.first->second.why + "); they are kept until they can be saved";
}

std::string ZqUnsavedNotes::savingSummary() const
{
    const Share saving = ShareOf(m_kept, true);
    if (!saving.first)
        return std::string();
    return saving.count == 1 ? "the notes are being saved to " + saving.first->first
                             : "the notes of " + std::to_string(saving.count) + " files are being saved";
}
