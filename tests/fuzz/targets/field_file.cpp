// The field file ("@key=value" records) and the one-line '|' list form: a file
// read, written, read back and written again gives the same fields and text;
// the fields read from a list line survive the file form too.

#include "foundation/TFieldFile.h"
#include "tests/fuzz/FuzzSupport.h"

using orvanta::fuzz::Quoted;

namespace {

Tstrstrmap withoutFileName(const TFieldFile& file)
{
    Tstrstrmap fields = file.GetFields();
    fields.erase("filename");
    return fields;
}

// Saves store, reads the text back and checks that nothing changed.
void checkRoundTrip(const TFieldFile& store)
{
    const std::string written = store.SaveToString();
    TFieldFile again;
    FUZZ_CHECK(again.LoadFromFile(orvanta::fuzz::ScratchFile("again.dat", written)),
               "written file unreadable");
    FUZZ_CHECK(withoutFileName(again) == withoutFileName(store),
               "fields changed when read back: " + Quoted(written));
    const std::string rewritten = again.SaveToString();
    FUZZ_CHECK(rewritten == written, "written " + Quoted(written) + " but rewritten " + Quoted(rewritten));
}

} // namespace

ORVANTA_FUZZ_TARGET(field_file)
{
    TFieldFile file;
    FUZZ_CHECK(file.LoadFromFile(orvanta::fuzz::ScratchFile("input.dat", input)), "input file unreadable");
    FUZZ_CHECK(!file.IsModified(), "a freshly read file counts as modified");
    checkRoundTrip(file);

    TFieldFile line;
    line.LoadFromString(std::string(input));
    checkRoundTrip(line);
}
