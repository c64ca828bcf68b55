// The settings text file: any bytes read, written, read back and written again
// give the same text, the same keys and values, and every value read decodes
// from its own encoding to itself.

#include "app/settings/TrsIniData.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>

using orvanta::fuzz::Quoted;

namespace {

bool isWholeNumber(const TrsValue& value)
{
    return value.GetType() == TrsValue::Type::Integer || value.GetType() == TrsValue::Type::Int64;
}

bool sameValue(const TrsValue& a, const TrsValue& b)
{
    if (a == b)
        return true;
    // A 64-bit number that fits 32 bits is written plain and read back as an
    // integer of the same value, as the file format has it.
    if (isWholeNumber(a) && isWholeNumber(b))
        return a.IntegerValue() == b.IntegerValue();
    // NaN never equals itself; its encoding must still survive.
    return a.GetType() == TrsValue::Type::Float && b.GetType() == TrsValue::Type::Float &&
           std::isnan(a.FloatValue()) && std::isnan(b.FloatValue());
}

// Sections without keys are not written, so they are not compared.
std::vector<std::string> sectionsWithKeys(const TrsStorage& storage)
{
    std::vector<std::string> names;
    for (const std::string& section : storage.SectionNames())
        if (!storage.KeyNames(section).empty())
            names.push_back(section);
    return names;
}

std::string sectionList(const TrsStorage& storage)
{
    std::string list;
    for (const std::string& section : sectionsWithKeys(storage))
        list += Quoted(section) + " ";
    return list;
}

void checkSameStore(const TrsStorage& first, const TrsStorage& second, const std::string& written)
{
    FUZZ_CHECK(sectionsWithKeys(first) == sectionsWithKeys(second),
               "sections " + sectionList(first) + "read back as " + sectionList(second) + "from " +
                   Quoted(written));
    for (const std::string& section : sectionsWithKeys(first)) {
        FUZZ_CHECK(first.KeyNames(section) == second.KeyNames(section),
                   "keys of [" + section + "] changed when read back: " + Quoted(written));
        for (const std::string& key : first.KeyNames(section)) {
            const TrsValue* a = first.Find(section, key);
            const TrsValue* b = second.Find(section, key);
            FUZZ_CHECK(a && b && sameValue(*a, *b),
                       "value of " + section + "/" + key + " changed when read back: " + Quoted(written));
        }
    }
}

} // namespace

ORVANTA_FUZZ_TARGET(settings_file)
{
    TrsStorage first;
    TrsIniData::ReadText(first, std::string(input));
    const std::string written = TrsIniData::WriteText(first);

    TrsStorage second;
    TrsIniData::ReadText(second, written);
    checkSameStore(first, second, written);
    const std::string rewritten = TrsIniData::WriteText(second);
    FUZZ_CHECK(rewritten == written, "written " + Quoted(written) + " but rewritten " + Quoted(rewritten));

    for (const std::string& section : first.SectionNames()) {
        for (const std::string& key : first.KeyNames(section)) {
            const TrsValue& value = *first.Find(section, key);
            const std::string encoded = TrsIniData::EncodeValue(value);
            const std::optional<TrsValue> decoded = TrsIniData::DecodeValue(encoded);
            FUZZ_CHECK(decoded && sameValue(*decoded, value),
                       section + "/" + key + " encoded as " + Quoted(encoded) + " does not decode to itself");
        }
    }
}
