#include "media/viewer/ZqUnsavedNotes.h"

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

std::vector<std::string> ZqUnsavedNotes::retry(const Save& save, const std::string& skip)
{
    std::vector<std::string> saved;
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (it->first != skip && save(it->first, it->second.text, it->second.why)) {
            saved.push_back(it->first);
            it = m_kept.erase(it);
        } else {
            ++it;
        }
    }
    return saved;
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
