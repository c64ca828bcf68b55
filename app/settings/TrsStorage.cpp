/*
 * Builds typed settings values and keeps them in a two-level sorted map, from section name to key
 * name to value. Methods that take a section name pass it through NormaliseSectionName, directly
 * or by way of FindSection, so both slash styles reach the same entry. The typed reads go through
 * Find and then convert, while the typed writes wrap their argument in a TrsValue and hand it to
 * Set. Each factory fills the fields its type uses and leaves the rest at their defaults, so the
 * member-wise equality compares like with like.
 */
#include "app/settings/TrsStorage.h"

#include "app/settings/TrsNumberText.h"

#include <algorithm>
#include <limits>

TrsValue TrsValue::String(std::string text)
{
    TrsValue v;
    v.m_type = Type::String;
    v.m_text = std::move(text);
    return v;
}

TrsValue TrsValue::Integer(int32_t value)
{
    TrsValue v;
    v.m_type = Type::Integer;
    v.m_integer = value;
    return v;
}

TrsValue TrsValue::Int64(int64_t value)
{
    TrsValue v;
    v.m_type = Type::Int64;
    v.m_integer = value;
    return v;
}

TrsValue TrsValue::Float(double value)
{
    TrsValue v;
    v.m_type = Type::Float;
    v.m_float = value;
    return v;
}

// Shares m_integer with the integer types as 0 or 1. AsInteger still returns nothing for it, so
// ReadInteger on a Boolean key gives the default.
TrsValue TrsValue::Boolean(bool value)
{
    TrsValue v;
    v.m_type = Type::Boolean;
    v.m_integer = value ? 1 : 0;
    return v;
}

TrsValue TrsValue::Currency(std::string text)
{
    TrsValue v;
    v.m_type = Type::Currency;
    v.m_text = std::move(text);
    return v;
}

TrsValue TrsValue::DateTime(std::string text, bool fixedForm)
{
    TrsValue v;
    v.m_type = Type::DateTime;
    v.m_text = std::move(text);
    v.m_fixedDate = fixedForm;
    return v;
}

// x goes into m_integer and y into m_y; both must be set for AsText to print the pair.
TrsValue TrsValue::Point(int32_t x, int32_t y)
{
    TrsValue v;
    v.m_type = Type::Point;
    v.m_integer = x;
    v.m_y = y;
    return v;
}

// The bytes share m_text with the text types, and std::string keeps zero bytes, so the length
// survives.
TrsValue TrsValue::Binary(std::string bytes)
{
    TrsValue v;
    v.m_type = Type::Binary;
    v.m_text = std::move(bytes);
    return v;
}

// Numbers are formatted on demand, so Point(3, -4) gives "3,-4". The types held in m_text leave
// the switch and return it unchanged, which for Binary means the raw bytes.
std::string TrsValue::AsText() const
{
    switch (m_type) {
    case Type::Integer:
    case Type::Int64:
        return std::to_string(m_integer);
    case Type::Float:
        return ZQ_FormatSettingsFloat(m_float);
    case Type::Boolean:
        return m_integer ? "True" : "False";
    case Type::Point:
        return std::to_string(m_integer) + "," + std::to_string(m_y);
    case Type::String:
    case Type::Currency:
    case Type::DateTime:
    case Type::Binary:
        break;
    }
    return m_text;
}

std::optional<int64_t> TrsValue::AsInteger() const
{
    switch (m_type) {
    case Type::Integer:
    case Type::Int64:
        return m_integer;
    case Type::String:
        return ZQ_ParseSettingsInteger(m_text);
    default:
        return std::nullopt;
    }
}

namespace {

// Folds only a to z, independent of the locale, so the bytes of multi-byte UTF-8 characters pass
// unchanged.
unsigned char FoldUpper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

} // namespace

bool TrsNameLess::operator()(const std::string& a, const std::string& b) const
{
    // Two names are the same map key when neither sorts before the other, as with "Font" and
    // "FONT". The casts to unsigned char place bytes from 0x80 up after ASCII even where char is
    // signed.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return FoldUpper(static_cast<unsigned char>(x)) < FoldUpper(static_cast<unsigned char>(y));
    });
}

// "A/B" and "A\B" become one name. Case is left alone here because TrsNameLess ignores it during
// lookup.
std::string TrsStorage::NormaliseSectionName(const std::string& section)
{
    // Nested sections are written with "\" between the levels.
    std::string name = section;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::vector<std::string> TrsStorage::SectionNames() const
{
    std::vector<std::string> names;
    names.reserve(m_sections.size());
    for (const auto& [name, keys] : m_sections)
        names.push_back(name);
    return names;
}

bool TrsStorage::HasSection(const std::string& section) const
{
    return m_sections.contains(NormaliseSectionName(section));
}

void TrsStorage::AddSection(const std::string& section)
{
    // try_emplace leaves a section that already exists untouched, keys included.
    m_sections.try_emplace(NormaliseSectionName(section));
}

// The map is flat, so deleting "A" leaves a nested section "A\B" in place.
void TrsStorage::DeleteSection(const std::string& section)
{
    m_sections.erase(NormaliseSectionName(section));
}

std::vector<std::string> TrsStorage::KeyNames(const std::string& section) const
{
    std::vector<std::string> names;
    if (const Section* keys = FindSection(section)) {
        for (const auto& [name, value] : *keys)
            names.push_back(name);
    }
    return names;
}

// The pointer refers into the map and stays valid while other sections come and go, until this
// section is erased or the store is cleared.
const TrsStorage::Section* TrsStorage::FindSection(const std::string& section) const
{
    auto it = m_sections.find(NormaliseSectionName(section));
    return it == m_sections.end() ? nullptr : &it->second;
}

const TrsValue* TrsStorage::Find(const std::string& section, const std::string& key) const
{
    const Section* keys = FindSection(section);
    if (!keys)
        return nullptr;
    // Only section names are normalised; a "/" in a key name is kept as it is.
    auto it = keys->find(key);
    return it == keys->end() ? nullptr : &it->second;
}

void TrsStorage::Set(const std::string& section, const std::string& key, TrsValue value)
{
    Section& keys = m_sections[NormaliseSectionName(section)];
    // Assigning through the iterator replaces value and type together but not the map key, which
    // is how the first spelling survives.
    auto it = keys.find(key);
    if (it != keys.end())
        it->second = std::move(value);
    else
        keys.emplace(key, std::move(value));
}

// Removing the last key leaves an empty section behind, which SectionNames still lists.
bool TrsStorage::Delete(const std::string& section, const std::string& key)
{
    auto it = m_sections.find(NormaliseSectionName(section));
    return it != m_sections.end() && it->second.erase(key) > 0;
}

std::string TrsStorage::ReadString(const std::string& section, const std::string& key,
                                   const std::string& def) const
{
    const TrsValue* v = Find(section, key);
    return v ? v->AsText() : def;
}

int64_t TrsStorage::ReadInteger(const std::string& section, const std::string& key, int64_t def) const
{
    const TrsValue* v = Find(section, key);
    if (!v)
        return def;
    return v->AsInteger().value_or(def);
}

bool TrsStorage::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    const TrsValue* v = Find(section, key);
    if (!v)
        return def;
    // A stored Boolean is answered directly; other types are parsed from their text, and the
    // default applies when that parse yields nothing.
    if (v->GetType() == TrsValue::Type::Boolean)
        return v->IntegerValue() != 0;
    return ZQ_ParseVclBoolean(v->AsText()).value_or(def);
}

void TrsStorage::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    Set(section, key, TrsValue::String(value));
}

void TrsStorage::WriteInteger(const std::string& section, const std::string& key, int64_t value)
{
    // Picks the narrowest type that holds the value: 2147483647 is stored as Integer, 2147483648
    // as Int64. The type of an existing key can therefore change with its value.
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        Set(section, key, TrsValue::Integer(static_cast<int32_t>(value)));
    else
        Set(section, key, TrsValue::Int64(value));
}

void TrsStorage::WriteBool(const std::string& section, const std::string& key, bool value)
{
    Set(section, key, TrsValue::Boolean(value));
}
