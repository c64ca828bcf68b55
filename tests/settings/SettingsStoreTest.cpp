/*
 * Checks how typed settings turn into INI text and back, and how they reach disk. A TrsStorage
 * holds values by section and key, and TrsIniData converts between that store and text, either as
 * static calls on strings or as an object bound to one store and a file name. The writer tests
 * compare exact output, the reader tests feed hand-made text in, and the last test runs load and
 * save in a temporary directory. Both directions have to agree, because a value's type is
 * recovered from its text alone.
 */
#include "app/settings/TrsIniData.h"
#include "app/settings/TrsStorage.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

using orvanta::test::TempDir;

namespace {

std::string GoldenPath()
{
    // The expected bytes come from the source tree, so a deliberate change to the output format
    // also needs a change to this data file.
    return std::string(ORVANTA_TEST_SOURCE_DIR) + "/tests/settings/data/golden.ini";
}

TrsStorage ReadStore(const std::string& text)
{
    TrsStorage store;
    TrsIniData::ReadText(store, text);
    return store;
}

} // namespace

// Sections and keys go in out of order, and "Values" gets its keys in descending order. The golden
// text can therefore only match if order comes from sorting names, not from insertion.
TEST(SettingsWriter, WritesGoldenBytes)
{
    TrsStorage store;
    store.Set("zeta", "k", TrsValue::String("v"));
    store.Set("", "Top", TrsValue::Integer(1));
    // Upper-case folding puts "_" after the letters: ab, AC, a_.
    store.Set("Alpha", "a_", TrsValue::Integer(3));
    store.Set("Alpha", "AC", TrsValue::Integer(2));
    store.Set("Alpha", "ab", TrsValue::Integer(1));
    store.Set("A_Sec", "k", TrsValue::Integer(1));
    store.AddSection("Empty"); // a section without keys is not written
    const char* s = "Values";
    store.Set(s, "Utf8", TrsValue::String("Grüße"));
    // The value 7 would fit a plain integer, but it was stored as 64-bit, and the written text has
    // to keep that type.
    store.Set(s, "Small64", TrsValue::Int64(7));
    store.Set(s, "Quoted", TrsValue::String("\"q\""));
    store.Set(s, "Pt", TrsValue::Point(3, -4));
    store.Set(s, "Negative", TrsValue::Integer(-16777211));
    store.Set(s, "Lines", TrsValue::String("a\r\nb\r\n"));
    store.Set(s, "Fx", TrsValue::DateTime("2009-12-31 10:00:00", true));
    store.Set(s, "Float2", TrsValue::Float(-0.25));
    store.Set(s, "Float", TrsValue::Float(2.0));
    store.Set(s, "Empty", TrsValue::String(""));
    store.Set(s, "DollarBreak", TrsValue::String("$\n"));
    store.Set(s, "Dollar", TrsValue::String("$5"));
    store.Set(s, "Date", TrsValue::DateTime("12/31/2009", false));
    store.Set(s, "Curr", TrsValue::Currency("1.5"));
    // This string and the Boolean below share the text True. The string is written with quotes,
    // which is what keeps the two apart on reading.
    store.Set(s, "Checked", TrsValue::String("True"));
    store.Set(s, "Bool", TrsValue::Boolean(true));
    store.Set(s, "Bin", TrsValue::Binary("\x01\xAB"));
    store.Set(s, "Big", TrsValue::Int64(5000000000LL));

    const std::string golden = TempDir::read(GoldenPath());
    // Stop here if the golden file yields nothing, so the comparisons below never run against
    // empty text.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(TrsIniData::WriteText(store), golden);
    // Reading the file and writing it again changes nothing.
    EXPECT_EQ(TrsIniData::WriteText(ReadStore(golden)), golden);
}

TEST(SettingsWriter, ValuesRoundTrip)
{
    struct Case {
        TrsValue value;
        std::string encoded;
    };
    // Strings with line breaks take the text: form, where $ plus two hex digits is one byte and a
    // real $ is doubled: "$\r\n" becomes $$$0D$0A. In the plain quoted form $ has no special
    // meaning. Only the outermost quotes are removed, so inner ones need no escape. Floats keep a
    // ".0" so that -3.0 does not come back as an Integer, and 1e20 is written out in digits
    // because the reader takes exponents as strings.
    const Case cases[] = {
        {TrsValue::String("a\r\nb\r\n"), "text:\"a$0D$0Ab$0D$0A\""},
        {TrsValue::String("$"), "\"$\""},
        {TrsValue::String("$\r\n"), "text:\"$$$0D$0A\""},
        {TrsValue::String("\"in quotes\""), "\"\"in quotes\"\""},
        {TrsValue::String("\"\n\""), "text:\"\"$0A\"\""},
        {TrsValue::String(""), ""},
        {TrsValue::String("True"), "\"True\""},
        {TrsValue::Boolean(true), "True"},
        {TrsValue::Boolean(false), "False"},
        {TrsValue::String("12"), "\"12\""},
        {TrsValue::Integer(std::numeric_limits<int32_t>::max()), "2147483647"},
        {TrsValue::Integer(std::numeric_limits<int32_t>::min()), "-2147483648"},
        {TrsValue::Int64(std::numeric_limits<int64_t>::max()), "int64:9223372036854775807"},
        {TrsValue::Int64(std::numeric_limits<int64_t>::min()), "int64:-9223372036854775808"},
        {TrsValue::Float(0.1), "0.1"},
        {TrsValue::Float(-3.0), "-3.0"},
        {TrsValue::Float(1e20), "100000000000000000000.0"},
        {TrsValue::Binary(""), "hex:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(TrsIniData::EncodeValue(c.value), c.encoded);
        const auto back = TrsIniData::DecodeValue(c.encoded);
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(*back == c.value);
    }
}

TEST(SettingsReader, TypesValuesByTheirText)
{
    using T = TrsValue;
    struct Case {
        std::string raw;
        std::optional<TrsValue> expected; // nothing: the key is left out
    };
    // Text that fits no typed form falls back to a String, but a known prefix with a bad body
    // gives no value at all. Ten digits or fewer give an Integer if they fit 32 bits, otherwise an
    // Int64; 9223372036854775808 is one past the 64-bit maximum and stays a String. A leading dot
    // counts as a number only after a sign. Hex digits must pair up, and may be separated by
    // spaces, commas or backslashes but not tabs.
    const Case cases[] = {
        {"2147483647", T::Integer(2147483647)},
        {"2147483648", T::Int64(2147483648LL)},
        {"-2147483649", T::Int64(-2147483649LL)},
        {"+5", T::Integer(5)},
        {"00000000001", T::Int64(1)}, // more than ten digits
        {"9223372036854775808", T::String("9223372036854775808")},
        {"1.5", T::Float(1.5)},
        {"-.5", T::Float(-0.5)},
        {"1,5", T::String("1,5")},
        {"1.2.3", T::String("1.2.3")},
        {"1e5", T::String("1e5")},
        {"-", T::String("-")},
        {"\"", T::String("\"")},
        {"tRUE", T::Boolean(true)},
        {"INT64:12", T::Int64(12)},
        {"int64:abc", std::nullopt},
        {"curr:x", std::nullopt},
        {"date:yesterday", std::nullopt},
        {"fxdate:31/12/2009", std::nullopt},
        {"point:1", std::nullopt},
        {"hex:0G", std::nullopt},
        {"hex:0", std::nullopt},
        {"hex:01 02,\\03", T::Binary("\x01\x02\x03")},
        {"hex:01\t02", std::nullopt},
        {"1.", T::Float(1.0)},
        {"+.5", T::Float(0.5)},
        {"-0", T::Integer(0)},
        {".5", T::String(".5")},
        {"0x10", T::String("0x10")},
        {"text:\"ab$\"", T::String("ab$")},
        {"text:\"$4\"", T::String("$4")},
        {"text:$", T::String("$")},
        {"text:\"$zz$\"", T::String("$zz$")},
        {"text:plain", T::String("plain")},
        {"text:\"a\"b\"", T::String("a\"b")},
        {"text:\"$E9t$E9\"", T::String("\xC3\xA9t\xC3\xA9")}, // escaped Windows-1252 bytes
        {"just text", T::String("just text")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto v = TrsIniData::DecodeValue(c.raw);
        // Once both sides agree on having a value, reading c.expected below is valid whenever v is
        // set.
        ASSERT_EQ(v.has_value(), c.expected.has_value());
        if (v) {
            EXPECT_TRUE(*v == *c.expected) << v->AsText();
        }
    }
}

TEST(SettingsReader, LinesCommentsSectionsAndDuplicates)
{
    // Line ends are mixed on purpose: LF, CRLF and a lone CR each end a line, and the last line
    // has none. A hex value goes on to the next line after a trailing comma or backslash.
    const TrsStorage store = ReadStore("  top=1  \n"
                                       "[A]\r\n"
                                       "k = v\r"
                                       "#c=1\n/c=1\n;c=1\n\\c=1\n"
                                       "no equals sign\n"
                                       "Key=1\nKEY=2\n"
                                       "[B] ; comment\n"
                                       "after=3\n"
                                       "bad=int64:x\n"
                                       "[b]\n"
                                       "more=\"caf\xE9\"\n"
                                       "bin=hex:01,\r\n"
                                       "  02\\\n"
                                       "03\n"
                                       "last=4");
    EXPECT_EQ(store.ReadInteger("", "top"), 1);
    // Spaces around "=" stay: the key ends with one and the string begins with one.
    ASSERT_NE(store.Find("A", "k "), nullptr);
    EXPECT_EQ(store.Find("A", "k ")->AsText(), " v");
    EXPECT_EQ(store.Find("A", "k"), nullptr);
    // The full list also shows that comment lines, the line without "=" and the undecodable key
    // left nothing behind. "k " sorts before "Key" because a space comes before E.
    EXPECT_EQ(store.KeyNames("A"), (std::vector<std::string>{"after", "k ", "Key"}));
    EXPECT_EQ(store.ReadInteger("a", "key"), 2);   // the last duplicate wins, the first spelling stays
    EXPECT_EQ(store.ReadInteger("A", "after"), 3); // the header with a comment is no header
    EXPECT_FALSE(store.HasKey("A", "bad"));
    EXPECT_FALSE(store.HasSection("B ; comment"));
    // The lone byte E9 is not valid UTF-8, so it is read as Windows-1252 and stored as the two
    // bytes C3 A9.
    EXPECT_EQ(store.ReadString("B", "more"), "caf\xC3\xA9");
    ASSERT_NE(store.Find("b", "bin"), nullptr);
    EXPECT_EQ(store.Find("b", "bin")->RawText(), "\x01\x02\x03");
    EXPECT_EQ(store.ReadInteger("B", "last"), 4);
}

TEST(SettingsReader, AcceptsUtf16WithByteOrderMark)
{
    const std::u16string text = u"[S]\r\nk=\"Gr\u00FC\u00DFe\"\r\n";
    std::string le = "\xFF\xFE";
    std::string be = "\xFE\xFF";
    for (char16_t c : text) {
        // Low byte first for one string, high byte first for the other: "[" is 5B 00 in le and 00
        // 5B in be.
        le += static_cast<char>(c & 0xFF);
        le += static_cast<char>(c >> 8);
        be += static_cast<char>(c >> 8);
        be += static_cast<char>(c & 0xFF);
    }
    // The literal is split because the "e" would otherwise be read as another hex digit of \x9F.
    EXPECT_EQ(ReadStore(le).ReadString("S", "k"), "Gr\xC3\xBC\xC3\x9F"
                                                  "e");
    EXPECT_EQ(ReadStore(be).ReadString("S", "k"), "Gr\xC3\xBC\xC3\x9F"
                                                  "e");
}

TEST(SettingsFile, MissingFileLoadsEmptyAndFailedSaveKeepsOldFile)
{
    TempDir dir;
    TrsStorage store;
    TrsIniData ini(store);
    store.WriteString("S", "k", "old");
    ini.SetFileName(dir.file("absent.ini"));
    EXPECT_TRUE(ini.Load());
    // A missing file counts as a successful load of nothing, so the earlier "old" value has to be
    // gone.
    EXPECT_TRUE(store.IsEmpty());

    const std::string path = dir.write("Orvanta.ini", "[S]\r\nk=\"before\"\r\n\r\n");
    ini.SetFileName(path);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(store.ReadString("S", "k"), "before");
    store.WriteString("S", "k", "after");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(TempDir::read(path), "[S]\r\nk=\"after\"\r\n\r\n");

    // Switching the file for one operation: save elsewhere, then come back.
    const std::string blocked = dir.write("file", "x") + "/named.cfg";
    ini.SetFileName(blocked);
    EXPECT_FALSE(ini.Save());
    EXPECT_FALSE(ini.LastError().empty());
    ini.SetFileName(path);
    EXPECT_EQ(TempDir::read(path), "[S]\r\nk=\"after\"\r\n\r\n");
    // Just Orvanta.ini and "file" remain: the failed save left no partial file, and loading
    // absent.ini did not create it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}
