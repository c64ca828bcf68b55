#pragma once

#include <cstdint>
#include <map>
#include <string>

// Key to value, ordered by plain byte comparison of the keys.
using Tstrstrmap = std::map<std::string, std::string>;

// A small key/value store read from and written to the field-file text
// format ("@key=value" records, "@key:value" appends, continuation lines,
// "//" comments), and read from the one-line '|' list format. The path it
// belongs to is kept as the pseudo-field "filename", never written out.
class TFieldFile {
public:
    TFieldFile() = default;
    virtual ~TFieldFile() = default;

    // The value when the key exists (even an empty one), otherwise def.
    std::string GetValue(std::string key, std::string def = std::string()) const;
    // ZQ_SafeAtol of the value when the key exists, otherwise def.
    int GetValueInt(std::string key, int def = 0) const;
    // True when the key exists and its value reads as a number other than 0.
    bool GetValueBool(std::string key, bool def = false) const;

    // With trackChange, storing the value a key already has changes nothing;
    // any other store sets the modified flag. Without it the flag is left alone.
    void SetValue(std::string key, std::string value, bool trackChange = true);
    // Appends text, after separator when the old value is not empty.
    void AppendValue(std::string key, std::string text, std::string separator, bool trackChange = true);
    void SetValueInt(std::string key, std::int32_t value, bool trackChange = true);
    void SetValueBool(std::string key, bool value, bool trackChange = true);

    bool HasField(std::string key) const;
    // The key exists and its value contains text (an empty text always counts).
    bool FieldContains(std::string key, std::string text) const;

    std::string GetFileName() const;
    // The folder of "filename" as ZQ_SplitPath gives it.
    std::string GetFileFolder() const;
    // Sets "filename" without touching the modified flag.
    void SetFileName(std::string path);
    // Removes every field, "filename" too; the modified flag stays as it is.
    void Clear();

    bool IsModified() const { return modified; }
    void SetModified(bool value) { modified = value; }
    const Tstrstrmap& GetFields() const { return fields; }

    // Replaces all fields by those of the file; "filename" becomes path and
    // the modified flag is cleared. False when the file cannot be read.
    bool LoadFromFile(std::string path);
    // Writes all fields to "filename" through a temporary file. With
    // onlyIfModified and an unmodified store nothing is written (false).
    // A failed write, or a store without "filename", returns false and keeps
    // the modified flag, so a later save tries again (errno says why a
    // write failed); success clears it.
    bool Save(bool onlyIfModified);
    // The field-file text of all fields but "filename", lines ended by LF.
    std::string SaveToString() const;
    // Replaces all fields ("filename" too) by the items of one '|' line:
    // "key=value", or "key" alone for an empty value; "//" items are off and a
    // repeated key collects its values one per line. The flag is left alone.
    void LoadFromString(std::string text);

protected:
    Tstrstrmap fields;
    bool modified = false;
};

// text with every occurrence of each key replaced by its value, keys taken in
// map order. Inserted values are never searched again, so a value that holds
// a key (a file named "x%QUANTITY%.avi") stays as it is.
std::string ZQ_ExpandFieldsInText(std::string text, const Tstrstrmap& fields);
