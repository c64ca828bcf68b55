#pragma once

#include "app/settings/TrsStorage.h"

#include <string>

// Reads and writes a TrsStorage as the settings text file, and remembers which
// file the store currently belongs to (the settings file, or for one operation
// a named configuration or the temporary options copy).
class TrsIniData {
public:
    explicit TrsIniData(TrsStorage& storage) : m_storage(storage) {}

    // The name is used exactly as given; no folder is created.
    void SetFileName(const std::string& fileName) { m_fileName = fileName; }
    const std::string& FileName() const { return m_fileName; }

    // Clears the store, then reads the file when it exists. A missing file is
    // not an error (the store stays empty); one that cannot be read, or is no
    // regular file, gives false and LastError() says why.
    bool Load();
    // Writes the whole store to the file, replacing it atomically. On failure
    // the old file is untouched, false comes back and LastError() says why.
    bool Save();
    const std::string& LastError() const { return m_lastError; }
    // After Load: the file had bytes but not one setting in them (garbage,
    // or the zero bytes a crash leaves).
    bool HeldNoSetting() const { return m_heldNoSetting; }
    // Copies the file to a dated name beside it, "<file>.unreadable-<date>-<time>"
    // (numbered when that is taken), and gives that name; empty on failure,
    // and LastError() says why.
    std::string KeepAside();

    // The format itself, for files and tests. ReadText takes the file's bytes
    // (UTF-8, or Windows-1252 where they are not valid UTF-8) and adds the
    // keys to storage; WriteText gives the exact bytes of the file.
    static void ReadText(TrsStorage& storage, const std::string& bytes);
    static std::string WriteText(const TrsStorage& storage);

    // Encoding of one value as it stands after "=", and the reader's typing of
    // a raw value (nothing when a prefixed value does not decode).
    static std::string EncodeValue(const TrsValue& value);
    static std::optional<TrsValue> DecodeValue(const std::string& raw);

private:
    TrsStorage& m_storage;
    std::string m_fileName;
    std::string m_lastError;
    bool m_heldNoSetting = false;
};
