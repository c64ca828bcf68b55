#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One typed value of the settings store. Texts are UTF-8.
class TrsValue {
public:
    enum class Type { String, Integer, Int64, Float, Boolean, Currency, DateTime, Point, Binary };

    TrsValue() = default;
    static TrsValue String(std::string text);
    static TrsValue Integer(int32_t value);
    static TrsValue Int64(int64_t value);
    static TrsValue Float(double value);
    static TrsValue Boolean(bool value);
    // Currency and dates keep the text that followed their prefix in the file,
    // so a value the program never interprets is written back as it came.
    static TrsValue Currency(std::string text);
    static TrsValue DateTime(std::string text, bool fixedForm);
    static TrsValue Point(int32_t x, int32_t y);
    static TrsValue Binary(std::string bytes);

    Type GetType() const { return m_type; }
    bool IsFixedDate() const { return m_fixedDate; }
    int64_t IntegerValue() const { return m_integer; } // Integer, Int64, Boolean (0/1), Point x
    int64_t PointY() const { return m_y; }
    double FloatValue() const { return m_float; }
    const std::string& RawText() const { return m_text; } // String, Currency, DateTime, Binary

    // The value as a property of text kind sees it ("True", "12", "1.5", the string itself).
    std::string AsText() const;
    // The value as an integer property sees it: integers, and strings holding a
    // decimal number; nothing for anything else.
    std::optional<int64_t> AsInteger() const;

    bool operator==(const TrsValue& other) const = default;

private:
    Type m_type = Type::String;
    std::string m_text;
    int64_t m_integer = 0;
    int64_t m_y = 0;
    double m_float = 0;
    bool m_fixedDate = false;
};

// Orders names as the settings file does: ASCII letters folded to upper case,
// all other bytes compared as they are. So "_" sorts after the letters.
struct TrsNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// The in-memory settings: sections of typed keys. Section and key names are
// case-insensitive; a name keeps the spelling it was first given.
class TrsStorage {
public:
    using Section = std::map<std::string, TrsValue, TrsNameLess>;

    void Clear() { m_sections.clear(); }
    bool IsEmpty() const { return m_sections.empty(); }

    // Section names, in file order (including sections that hold no key).
    std::vector<std::string> SectionNames() const;
    bool HasSection(const std::string& section) const;
    // Creates the section when missing.
    void AddSection(const std::string& section);
    void DeleteSection(const std::string& section);
    // Key names of a section, in file order.
    std::vector<std::string> KeyNames(const std::string& section) const;
    const Section* FindSection(const std::string& section) const;

    const TrsValue* Find(const std::string& section, const std::string& key) const;
    bool HasKey(const std::string& section, const std::string& key) const
    {
        return Find(section, key) != nullptr;
    }
    // Creates section and key when missing; an existing key keeps its spelling.
    void Set(const std::string& section, const std::string& key, TrsValue value);
    // True when the key existed.
    bool Delete(const std::string& section, const std::string& key);

    // Typed conveniences; a missing or unconvertible key gives the default.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def = {}) const;
    int64_t ReadInteger(const std::string& section, const std::string& key, int64_t def = 0) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def = false) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int64_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    bool operator==(const TrsStorage& other) const = default;

private:
    static std::string NormaliseSectionName(const std::string& section);
    std::map<std::string, Section, TrsNameLess> m_sections;
};
