/*
 * Keeps the table of fuzz targets and the helpers they share for reporting failures, splitting
 * input and writing scratch files. The table, the scratch folder and the Qt application are each
 * created on first use and then kept for the whole process. Trouble with the scratch folder or its
 * files aborts the run, so targets need not check for it.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace orvanta::fuzz {

namespace {

// A function-local static is built on the first call, so targets that register during static
// initialisation never meet an unconstructed vector.
std::vector<Target>& targetTable()
{
    static std::vector<Target> table;
    return table;
}

std::string makeScratchFolder()
{
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(ScratchFolder(), ignored);
    });
    return pattern;
}

} // namespace

// The result exists so that a static variable can be initialised with it, which makes the
// registration run without an explicit call.
bool RegisterTarget(const char* name, TargetFunction run)
{
    targetTable().push_back({name, run});
    return true;
}

const std::vector<Target>& Targets()
{
    return targetTable();
}

void Fail(const char* condition, const char* file, int line, const std::string& detail)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n%s\n", file, line, condition, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string Quoted(std::string_view bytes, std::size_t max)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
        // A plain char may be signed, and byte E9 would then print as FFFFFFE9 and overflow the
        // four-character form.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    out += bytes.size() > max ? "\"..." : "\"";
    return out;
}

std::vector<std::string> SplitInput(std::string_view input, std::size_t count)
{
    std::vector<std::string> parts;
    // With count 3, "a NUL b NUL c NUL d" gives "a", "b" and "c NUL d"; a lone "a" gives "a" and
    // two empty parts.
    while (parts.size() + 1 < count) {
        const std::size_t nul = input.find('\0');
        if (nul == std::string_view::npos)
            break;
        parts.emplace_back(input.substr(0, nul));
        input.remove_prefix(nul + 1);
    }
    parts.emplace_back(input);
    parts.resize(count);
    return parts;
}

const std::string& ScratchFolder()
{
    // Never destroyed: the exit handler that removes the folder needs it.
    static const std::string* folder = new std::string(makeScratchFolder());
    return *folder;
}

std::string ScratchFile(const std::string& name, std::string_view bytes)
{
    const std::string path = ScratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    // Checked after close, which flushes, so a late write error is caught too.
    if (!out) {
        std::fprintf(stderr, "cannot write the scratch file %s\n", path.c_str());
        std::abort();
    }
    return path;
}

void EnsureQtApplication()
{
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "orvanta-fuzz";
    static char* argv[] = {name, nullptr};
    // Never destroyed: it must outlive every target's static objects.
    [[maybe_unused]] static QCoreApplication* app = new QCoreApplication(argc, argv);
}

} // namespace orvanta::fuzz
