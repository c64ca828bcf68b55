#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

// Notes whose save failed (a full disk, a folder gone read-only): the text
// is kept by the notes file it belongs in until a save succeeds, so that
// moving on to another file never loses what was typed.
class ZqUnsavedNotes {
public:
    struct Kept {
        std::string text;
        std::string why;
    };
    // Saves text to file; false with why filled when it could not.
    using Save = std::function<bool(const std::string& file, const std::string& text, std::string& why)>;

    void keep(const std::string& notesFile, const std::string& text, const std::string& why);
    void forget(const std::string& notesFile);
    const Kept* find(const std::string& notesFile) const;
    bool empty() const { return m_kept.empty(); }
    const std::map<std::string, Kept>& all() const { return m_kept; }

    // Saves every kept text but skip's again; those saved are forgotten and
    // returned.
    std::vector<std::string> retry(const Save& save, const std::string& skip = std::string());
    // What the operator reads while notes are kept, "" when none are:
    // "the notes could not be saved to <file> (<why>); they are kept until
    // they can be saved", or "the notes of <n> files could not be saved ...".
    std::string summary() const;

private:
    std::map<std::string, Kept> m_kept;
};
