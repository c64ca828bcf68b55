#include "media/viewer/ZqUnsavedNotes.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

void ZqUnsavedNotes::keep(const std::string& notesFile, const std::string& text, const std::string& why)
{
    m_kept[notesFile] = Kept{text, why};
}

void ZqUnsavedNotes::forget(const std::string& notesFile)
{
    m_kept.erase(notesFile);
}

const ZqUnsavedNotes::Kept* ZqUnsavedNotes::find(const std::string& notesFile) const
{
    const auto it = m_kept.find(notesFile);
    return it == m_kept.end() ? nullptr : &it->second;
}

int ZqUnsavedNotes::LookOnDisk(const std::string& path, bool folder)
{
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
    static const std::string NotesSuffix = ".txt";
    Retried result;
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        const std::string& file = it->first;
        Kept& kept = it->second;
        if (file == skip) {
            ++it;
            continue;
        }
        const bool suffixed = file.size() > NotesSuffix.size() &&
                              file.compare(file.size() - NotesSuffix.size(), NotesSuffix.size(), NotesSuffix) == 0;
        const std::string media = suffixed ? file.substr(0, file.size() - NotesSuffix.size()) : file;
        const std::string::size_type slash = media.rfind('/');
        const std::string folder =
            slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : media.substr(0, slash);
        if (const int mediaError = look(media, false); mediaError != 0) {
            // A pulled drive or a folder that does not answer looks like a
            // missing file too: only a folder read without it says it is gone.
            const int folderError = mediaError == ENOENT ? look(folder, true) : 0;
            if (mediaError == ENOENT && folderError == 0) {
                result.gone.emplace(file, std::move(kept));
                it = m_kept.erase(it);
                continue;
            }
            kept.why = mediaError == ENOENT
                           ? "its folder cannot be read: " + std::string(std::strerror(folderError))
                           : "its file cannot be reached: " + std::string(std::strerror(mediaError));
            ++it;
            continue;
        }
        if (save(file, kept.text, kept.why)) {
            result.saved.push_back(file);
            it = m_kept.erase(it);
        } else {
            ++it;
        }
    }
    return result;
}

std::string ZqUnsavedNotes::summary() const
{
    if (m_kept.empty())
        return std::string();
    const auto& [file, kept] = *m_kept.begin();
    const std::string what = m_kept.size() == 1
                                 ? "the notes could not be saved to " + file
                                 : "the notes of " + std::to_string(m_kept.size()) + " files could not be saved";
    return what + " (" + kept.why + "); they are kept until they can be saved";
}
