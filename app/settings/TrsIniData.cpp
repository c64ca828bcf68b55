/*
 * Reads a settings file into m_storage and writes it back as typed INI text. Load fetches the
 * bytes, ReadText turns them into UTF-8 lines and sections, and DecodeValue gives each value a
 * type from its quotes, digits or prefix; Save goes the other way through WriteText and
 * EncodeValue. Only decoded values are stored, so comment lines and values that fail to decode are
 * missing from what Save writes. Load, Save and KeepAside leave the reason for a failure in
 * m_lastError.
 */
#include "app/settings/TrsIniData.h"

#include "app/settings/TrsNumberText.h"
#include "foundation/ZqAtomicFile.h"
#include "foundation/ZqClock.h"
#include "foundation/ZqFileCopy.h"
#include "foundation/ZqFileIo.h"
#include "foundation/ZqTextEncoding.h"

#include <QStringDecoder>
#include <algorithm>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// Far beyond any real settings file; a bigger one is not read into memory.
constexpr size_t kMaxSettingsFileBytes = 64u << 20;

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// prefix has to be lower case, since only text is folded. Folding covers A to Z alone and so does
// not depend on the locale.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i])
            return false;
    }
    return true;
}

// Trims what Delphi's Trim removes: every byte up to and including the space.
std::string TrimControls(const std::string& s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // CR LF, a lone CR and a lone LF each end one line, so "a", CR LF, CR, "b" gives three
        // lines: "a", an empty one and "b".
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

// A sign, digits and at most one "." with at least one digit.
bool IsDecimalNumber(const std::string& s, bool* hasSeparator)
{
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    bool digit = false;
    bool separator = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            digit = true;
        } else if (s[i] == '.' && !separator) {
            separator = true;
        } else {
            return false;
        }
    }
    if (hasSeparator)
        *hasSeparator = separator;
    return digit;
}

std::optional<TrsValue> DecodeNumber(const std::string& raw)
{
    bool separator = false;
    if (!IsDecimalNumber(raw, &separator))
        return std::nullopt;
    if (separator) {
        const char* first = raw.data() + (raw[0] == '+' ? 1 : 0);
        double value = 0;
        const auto res = std::from_chars(first, raw.data() + raw.size(), value, std::chars_format::fixed);
        if (res.ec != std::errc())
            return std::nullopt;
        return TrsValue::Float(value);
    }
    const std::optional<int64_t> value = ZQ_ParseSettingsInteger(raw);
    if (!value)
        return std::nullopt; // beyond 64 bits: kept as a string
    // 2147483647 becomes an Integer and 2147483648 an Int64. More than ten digits also give an
    // Int64, whatever the value.
    const size_t digits = raw.size() - ((raw[0] == '+' || raw[0] == '-') ? 1 : 0);
    if (digits <= 10 && *value >= std::numeric_limits<int32_t>::min() &&
        *value <= std::numeric_limits<int32_t>::max())
        return TrsValue::Integer(static_cast<int32_t>(*value));
    return TrsValue::Int64(*value);
}

std::string DecodeText(const std::string& body)
{
    size_t i = 0;
    size_t end = body.size();
    if (i < end && body[i] == '"')
        ++i;
    if (end > i && body[end - 1] == '"')
        --end;
    std::string out;
    out.reserve(end - i);
    while (i < end) {
        const char c = body[i];
        // Undoes EncodeValue's escapes: $$ is a dollar sign and $09 the byte 9. Taking $$ as a
        // pair keeps a literal $09 intact, since it is written as $$09.
        if (c == '$' && i + 1 < end && body[i + 1] == '$') {
            out += '$';
            i += 2;
        } else if (c == '$' && i + 2 < end && HexDigitValue(body[i + 1]) >= 0 &&
                   HexDigitValue(body[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(body[i + 1]) * 16 + HexDigitValue(body[i + 2]));
            i += 3;
        } else {
            // A lone "$" (at the end, or before something that is no escape) stays as it is.
            out += c;
            ++i;
        }
    }
    // An escaped byte above 127 comes from a Windows copy of the program.
    return ZQ_IsValidUtf8(out) ? out : ZQ_DecodeTextToUtf8(out);
}

std::optional<TrsValue> DecodeHex(const std::string& body)
{
    std::string bytes;
    // high holds the first digit of a pair, or -1 between pairs. Separators may stand anywhere, so
    // "0A,1F" and "0A1F" both give the bytes 10 and 31.
    int high = -1;
    for (char c : body) {
        if (c == ' ' || c == ',' || c == '\\' || c == '\r' || c == '\n')
            continue;
        const int v = HexDigitValue(c);
        if (v < 0)
            return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            bytes += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    // An odd number of digits leaves half a byte, and the whole value is refused.
    if (high >= 0)
        return std::nullopt;
    return TrsValue::Binary(std::move(bytes));
}

std::optional<TrsValue> DecodePoint(const std::string& body)
{
    const size_t comma = body.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    const auto x = ZQ_ParseSettingsInteger(TrimControls(body.substr(0, comma)));
    const auto y = ZQ_ParseSettingsInteger(TrimControls(body.substr(comma + 1)));
    auto fits = [](int64_t v) {
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    };
    if (!x || !y || !fits(*x) || !fits(*y))
        return std::nullopt;
    return TrsValue::Point(static_cast<int32_t>(*x), static_cast<int32_t>(*y));
}

// Consumes a run of 1..maxDigits digits at pos.
bool TakeDigits(const std::string& s, size_t& pos, size_t minDigits, size_t maxDigits)
{
    size_t n = 0;
    // Stops at maxDigits even if more digits follow; the caller then finds a digit where it wants
    // a separator or the end and refuses the text. pos has moved even when the result is false, so
    // callers give up at once instead of trying again.
    while (pos < s.size() && n < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        ++pos;
        ++n;
    }
    return n >= minDigits;
}

bool TakeTime(const std::string& s, size_t& pos)
{
    if (!TakeDigits(s, pos, 1, 2) || pos >= s.size() || s[pos] != ':')
        return false;
    ++pos;
    if (!TakeDigits(s, pos, 2, 2))
        return false;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!TakeDigits(s, pos, 2, 2))
            return false;
    }
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        if (!TakeDigits(s, pos, 1, 3))
            return false;
    }
    // An am or pm mark counts only as the last three characters, as in "9:05 PM". Anything else is
    // left for the caller, whose end check refuses it.
    if (pos + 3 == s.size() && s[pos] == ' ' &&
        (StartsWithNoCase(s.substr(pos + 1), "am") || StartsWithNoCase(s.substr(pos + 1), "pm")))
        pos += 3;
    return true;
}

// A short date as Windows writes it in any of its usual orders and separators,
// optionally followed by a time.
bool IsShortDate(const std::string& s)
{
    size_t pos = 0;
    if (!TakeDigits(s, pos, 1, 4) || pos >= s.size())
        return false;
    const char sep = s[pos];
    if (sep != '/' && sep != '.' && sep != '-')
        return false;
    ++pos;
    // The second separator has to equal the first: "1/2/2024" passes and "1/2.2024" does not. Only
    // the shape is tested, because day, month and year may come in different orders.
    if (!TakeDigits(s, pos, 1, 2) || pos >= s.size() || s[pos] != sep)
        return false;
    ++pos;
    if (!TakeDigits(s, pos, 1, 4))
        return false;
    if (pos < s.size()) {
        if (s[pos] != ' ')
            return false;
        ++pos;
        if (!TakeTime(s, pos))
            return false;
    }
    return pos == s.size();
}

// The fixed form: yyyy-mm-dd, optionally followed by " " or "T" and a time.
bool IsFixedDate(const std::string& s)
{
    size_t pos = 0;
    // Each length test comes before the s[pos++] beside it, so a text cut short, such as
    // "2024-03", is refused without reading past its end.
    if (!TakeDigits(s, pos, 4, 4) || pos >= s.size() || s[pos++] != '-' || !TakeDigits(s, pos, 2, 2) ||
        pos >= s.size() || s[pos++] != '-' || !TakeDigits(s, pos, 2, 2))
        return false;
    if (pos < s.size()) {
        if (s[pos] != ' ' && s[pos] != 'T')
            return false;
        ++pos;
        if (!TakeTime(s, pos))
            return false;
    }
    return pos == s.size();
}

// EncodeValue uses this to pick the escaped form; a line break inside a quoted value would split
// it over two lines of the file.
bool HasControlByte(const std::string& s)
{
    for (char c : s) {
        if (static_cast<unsigned char>(c) < 32)
            return true;
    }
    return false;
}

} // namespace

// The order of the tests decides the type. Quotes come first, so a quoted 5 stays a string, and a
// bare 5 is taken as a number before booleans are tried. Text that starts like a number but is
// none, such as 12 apples, goes on to the later tests and ends as a string. nullopt comes only
// from a recognised prefix whose body does not fit, and ReadText then skips the key.
std::optional<TrsValue> TrsIniData::DecodeValue(const std::string& raw)
{
    if (raw.empty())
        return TrsValue::String({});
    // Only the outermost pair of quotes goes and inner ones are kept, which matches how
    // EncodeValue writes them without escaping.
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
        return TrsValue::String(raw.substr(1, raw.size() - 2));
    const char first = raw[0];
    if (first == '+' || first == '-' || (first >= '0' && first <= '9')) {
        if (auto number = DecodeNumber(raw))
            return number;
    }
    if (StartsWithNoCase(raw, "curr:")) {
        const std::string body = raw.substr(5);
        if (!IsDecimalNumber(body, nullptr))
            return std::nullopt;
        return TrsValue::Currency(body);
    }
    if (StartsWithNoCase(raw, "date:")) {
        const std::string body = raw.substr(5);
        if (!IsShortDate(body))
            return std::nullopt;
        return TrsValue::DateTime(body, false);
    }
    if (StartsWithNoCase(raw, "fxdate:")) {
        const std::string body = raw.substr(7);
        if (!IsFixedDate(body))
            return std::nullopt;
        return TrsValue::DateTime(body, true);
    }
    if (StartsWithNoCase(raw, "hex:"))
        return DecodeHex(raw.substr(4));
    if (StartsWithNoCase(raw, "int64:")) {
        const auto value = ZQ_ParseSettingsInteger(raw.substr(6));
        if (!value)
            return std::nullopt;
        return TrsValue::Int64(*value);
    }
    if (StartsWithNoCase(raw, "point:"))
        return DecodePoint(raw.substr(6));
    if (StartsWithNoCase(raw, "text:"))
        return TrsValue::String(DecodeText(raw.substr(5)));
    if (const auto b = ZQ_ParseVclBoolean(raw))
        return TrsValue::Boolean(*b);
    return TrsValue::String(raw);
}

std::string TrsIniData::EncodeValue(const TrsValue& value)
{
    switch (value.GetType()) {
    case TrsValue::Type::String: {
        const std::string& s = value.RawText();
        // Written as the key and "=" with nothing after it, which DecodeValue reads back as an
        // empty string.
        if (s.empty())
            return {};
        if (!HasControlByte(s))
            return "\"" + s + "\"";
        // Only the text: form is unescaped on reading, so a dollar sign is doubled here but left
        // alone in the quoted form. A tab between a and b gives text:"a$09b".
        std::string out = "text:\"";
        for (char c : s) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '$') {
                out += "$$";
            } else if (u < 32) {
                out += '$';
                out += kHexDigits[u >> 4];
                out += kHexDigits[u & 15];
            } else {
                out += c;
            }
        }
        return out + "\"";
    }
    case TrsValue::Type::Integer:
        return std::to_string(value.IntegerValue());
    case TrsValue::Type::Int64: {
        const int64_t v = value.IntegerValue();
        // A value that fits 32 bits is written bare and so comes back as an Integer; 5000000000 is
        // written as int64:5000000000.
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
            return std::to_string(v);
        return "int64:" + std::to_string(v);
    }
    case TrsValue::Type::Float:
        return ZQ_FormatSettingsFloat(value.FloatValue());
    case TrsValue::Type::Boolean:
        return value.IntegerValue() ? "True" : "False";
    case TrsValue::Type::Currency:
        return "curr:" + value.RawText();
    case TrsValue::Type::DateTime:
        return (value.IsFixedDate() ? "fxdate:" : "date:") + value.RawText();
    case TrsValue::Type::Point:
        return "point:" + value.AsText();
    case TrsValue::Type::Binary: {
        std::string out = "hex:";
        for (char c : value.RawText()) {
            const auto u = static_cast<unsigned char>(c);
            out += kHexDigits[u >> 4];
            out += kHexDigits[u & 15];
        }
        return out;
    }
    }
    return {};
}

void TrsIniData::ReadText(TrsStorage& storage, const std::string& bytes)
{
    std::string text;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        // Windows tools may save the file as UTF-16 with a byte-order mark.
        QStringDecoder utf16(bytes[0] == '\xFF' ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QString decoded =
            utf16(QByteArrayView(bytes.data() + 2, static_cast<qsizetype>(bytes.size() - 2)));
        text = decoded.toStdString();
    } else {
        text = ZQ_DecodeTextToUtf8(bytes);
        // A UTF-8 mark left in place would stick to the first line, and a header there would no
        // longer begin with "[".
        if (text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
    }
    const std::vector<std::string> lines = SplitLines(text);
    std::string section; // keys before the first header go to the nameless section
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = TrimControls(lines[i]);
        if (line.empty())
            continue;
        // "[]" is accepted and names the nameless section, so keys that WriteText puts under that
        // header return to where they were.
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            section = line.substr(1, line.size() - 2);
            storage.AddSection(section);
            continue;
        }
        const char first = line.front();
        if (first == '#' || first == '/' || first == ';' || first == '\\')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Only the ends of the whole line were trimmed: "a = 5" has the key "a " with its space
        // and the value " 5", which the number test does not take.
        const std::string key = line.substr(0, eq);
        std::string raw = line.substr(eq + 1);
        // Lines are joined before decoding: "hex:0A,\" followed by "0B" becomes one value of two
        // bytes, as DecodeHex skips the comma and the backslash. Each joined line moves i on, so
        // it is not read again as a key.
        if (StartsWithNoCase(raw, "hex:")) {
            // A binary value continues while its line ends in "\" or ",".
            while (!raw.empty() && (raw.back() == '\\' || raw.back() == ',') && i + 1 < lines.size())
                raw += TrimControls(lines[++i]);
        }
        // A value that does not decode as its prefix claims is left out.
        if (std::optional<TrsValue> value = DecodeValue(raw))
            storage.Set(section, key, std::move(*value));
    }
}

std::string TrsIniData::WriteText(const TrsStorage& storage)
{
    std::string out;
    for (const std::string& name : storage.SectionNames()) {
        const TrsStorage::Section* keys = storage.FindSection(name);
        // A section without keys gets no header, so it is gone after saving and loading.
        if (!keys || keys->empty())
            continue;
        out += "[" + name + "]\r\n";
        for (const auto& [key, value] : *keys)
            out += key + "=" + EncodeValue(value) + "\r\n";
        out += "\r\n";
    }
    return out;
}

bool TrsIniData::Load()
{
    // Emptied before anything can fail, so after a false result the storage holds nothing of an
    // earlier load.
    m_storage.Clear();
    m_lastError.clear();
    m_heldNoSetting = false;
    if (m_fileName.empty())
        return true;
    // A named pipe or a device in the file's place can neither hang nor flood
    // us: only a regular file is opened, and the open never blocks.
    const int fd = ZqOpenRegularFile(m_fileName, O_RDONLY);
    if (fd < 0) {
        // A missing file, or a path that runs through something that is no directory, counts as
        // success with empty storage.
        if (errno == ENOENT || errno == ENOTDIR)
            return true; // no file: nothing to load
        m_lastError =
            "cannot read " + m_fileName + ": " +
            (errno == EISDIR || errno == EINVAL ? std::string("not a regular file") : std::strerror(errno));
        return false;
    }
    std::string bytes;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_lastError = "cannot read " + m_fileName + ": " + std::strerror(errno);
    } else if (st.st_size > static_cast<off_t>(kMaxSettingsFileBytes)) {
        m_lastError = "cannot read " + m_fileName + ": the file is too large to be a settings file";
    } else {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // The limit is tested again here because the file may grow after fstat has given its
            // size.
            if (n > 0 && bytes.size() + static_cast<size_t>(n) <= kMaxSettingsFileBytes) {
                bytes.append(buffer, static_cast<size_t>(n));
            } else if (n > 0) {
                m_lastError = "cannot read " + m_fileName + ": the file is too large to be a settings file";
                break;
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                m_lastError = "cannot read " + m_fileName + ": " + std::strerror(errno);
                break;
            }
        }
    }
    ::close(fd);
    // Bytes read before an error are dropped, so a half-read file does not show up as settings.
    if (!m_lastError.empty())
        return false;
    ReadText(m_storage, bytes);
    const auto holdsKey = [this](const std::string& name) {
        const TrsStorage::Section* keys = m_storage.FindSection(name);
        return keys && !keys->empty();
    };
    const std::vector<std::string> sections = m_storage.SectionNames();
    // Set for a file that has content yet gave no key, for instance one holding just "[A]"; a file
    // of blanks and line ends does not count.
    m_heldNoSetting = bytes.find_first_not_of(" \t\r\n") != std::string::npos &&
                      std::none_of(sections.begin(), sections.end(), holdsKey);
    return true;
}

// Returns the name of the copy, or an empty string with the reason in m_lastError.
std::string TrsIniData::KeepAside()
{
    m_lastError.clear();
    const std::string stamp = ZQ_FormatLocalTimeC("%Y%m%d-%H%M%S", ZQ_CurrentTime(), 64).value_or("0");
    const std::string base = m_fileName + ".unreadable-" + stamp;
    // Tries the plain dated name first, then the same name with -2 up to -99.
    for (int n = 1; n < 100; ++n) {
        const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (ZQ_PathEntryExists(aside))
            continue;
        if (ZQ_CopyFileContents(m_fileName, aside, true))
            return aside;
        // EEXIST means the name was taken after the check above, so the next number is tried;
        // another error ends the search.
        if (errno != EEXIST) {
            m_lastError = "cannot keep " + m_fileName + " aside as " + aside + ": " + std::strerror(errno);
            return {};
        }
    }
    m_lastError = "cannot keep " + m_fileName + " aside: every dated name is taken";
    return {};
}

bool TrsIniData::Save()
{
    m_lastError.clear();
    // Load accepts an empty name as nothing to do, but here the settings would be lost unnoticed,
    // so it is an error.
    if (m_fileName.empty()) {
        m_lastError = "no settings file name";
        return false;
    }
    // Cleared so that a failure which sets no errno is not reported with the reason of an earlier
    // call.
    errno = 0;
    if (!ZQ_WriteFileAtomic(m_fileName, WriteText(m_storage), nullptr, true)) {
        m_lastError = "cannot write " + m_fileName + (errno ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    return true;
}
