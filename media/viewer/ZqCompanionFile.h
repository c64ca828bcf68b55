#pragma once

#include <cstdint>
#include <string>

class TFieldFile;

// Reads and writes a media file's notes and data companions. Companions may
// be anything on disk (a folder, a named pipe, a huge or garbage file, a link
// someone planted to another of the user's files): only regular files of a
// sane size are read, and writes replace the file atomically (a link itself,
// never what it names), so a failed write keeps the old one.
class ZqCompanionFile {
public:
    static constexpr std::int64_t MaxNotesBytes = 16 * 1024 * 1024;
    static constexpr std::int64_t MaxDataBytes = 1024 * 1024;

    enum class Read { Missing, Loaded, Unreadable, Link };

    // The notes text with LF line ends and no line end after the last line.
    static Read LoadNotes(const std::string& path, std::string& text);
    // Every line ended by CR LF; an empty text writes an empty file. A
    // failure leaves the old file and errno says why.
    static bool SaveNotes(const std::string& path, const std::string& text);
    // Loads data from path when it is a readable data file; otherwise the
    // store is emptied. Either way it is named after path and unmodified.
    static Read LoadData(TFieldFile& data, const std::string& path);

    // path is a regular file of at most maxBytes; a symbolic link is not
    // followed (Link).
    static Read Probe(const std::string& path, std::int64_t maxBytes);
    // A regular file, not a link to one: a companion that may be shown.
    static bool IsPlainFile(const std::string& path);
};
