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
    // The reasons kept while a write is out: past its wait but going on, and
    // on a drive that showed no progress for a while.
    static constexpr const char* BeingSaved = "they are being saved";
    static constexpr const char* DriveDoesNotAnswer = "its drive does not answer";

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

    // The errno of looking at path (lstat(2) of a file, or opening a folder
    // to read it), 0 when that works.
    using Look = std::function<int(const std::string& path, bool folder)>;
    static int LookOnDisk(const std::string& path, bool folder);

    struct Retried {
        std::vector<std::string> saved; // written, and forgotten
        // Their media file is gone for good (absent from a folder that can be
        // read): forgotten unsaved, for the operations log.
        std::map<std::string, Kept> gone;
        // Told as being saved, then failed: the operator must hear why.
        std::vector<std::string> failedWhileSaving;
    };
    // Saves every kept text but skip's again. A text whose media file cannot
    // be reached (a drive pulled or not answering) stays kept.
    Retried retry(const Save& save, const std::string& skip = std::string(), const Look& look = LookOnDisk);

    // The same in three steps, so that the one that touches the disk can run
    // on another thread: what to try (a copy), trying one, and applying what
    // came back.
    struct Attempt {
        std::string file;
        std::string text;
    };
    struct Outcome {
        enum class Kind { Saved, Gone, Failed };
        std::string file;
        std::string text; // as tried
        Kind kind = Kind::Failed;
        std::string why;
    };
    std::vector<Attempt> pending(const std::string& skip = std::string()) const;
    // Without look the file is saved without looking at its media file first.
    static Outcome attempt(const Attempt& a, const Save& save, const Look& look);
    // Only an outcome for the very text still kept changes it: a newer text
    // kept meanwhile stays kept until it is written itself.
    Retried apply(std::vector<Outcome> outcomes);
    // What the operator reads while notes could not be saved, "" when none
    // (notes still being saved do not count): "the notes could not be saved
    // to <file> (<why>); they are kept until they can be saved", or "the
    // notes of <n> files could not be saved ...".
    std::string summary() const;
    // "the notes are being saved to <file>" (or "the notes of <n> files are
    // being saved"), "" when no save is under way.
    std::string savingSummary() const;

private:
    std::map<std::string, Kept> m_kept;
};
