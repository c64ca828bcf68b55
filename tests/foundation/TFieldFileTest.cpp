/*
 * Tests TFieldFile, a store of named text values, and ZQ_ExpandFieldsInText, which puts such
 * values into a text. Records come either from a file with one "@key" per record or from a single
 * line split at "|", and the tests pin how both are parsed, merged and written back. Loading from
 * a file also adds a "filename" field holding the path, so the expected maps include it, while
 * loading from a line does not. Several tests save and load again to show that nothing is lost on
 * the way.
 */
#include "foundation/TFieldFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

using orvanta::test::TempDir;

// A line without "@" continues the value before it, while comments and empty lines are dropped.
// Saving sorts the keys and writes each record in the "=" form with CRLF line ends, so "@c:x" and
// "@c:y" come out as "@c=x" followed by a line "y". The "filename" field is not written.
TEST(FieldFile, MixedRecordsLoadAndSaveBackSorted)
{
    TempDir dir;
    const std::string path = dir.write("clip.dat", "@b=2\r\n@a=1\r\nmore\r\n//note\r\n\r\n@c:x\r\n@c:y");
    TFieldFile file;
    ASSERT_TRUE(file.LoadFromFile(path));
    EXPECT_EQ(file.GetFields(),
              (Tstrstrmap{{"a", "1\nmore"}, {"b", "2"}, {"c", "x\ny"}, {"filename", path}}));
    EXPECT_FALSE(file.IsModified());
    EXPECT_TRUE(file.Save(false));
    const std::string saved = "@a=1\r\nmore\r\n@b=2\r\n@c=x\r\ny\r\n";
    EXPECT_EQ(TempDir::read(path), saved);

    // What the writer produces reads back to the same bytes.
    TFieldFile again;
    ASSERT_TRUE(again.LoadFromFile(path));
    ASSERT_TRUE(again.Save(false));
    EXPECT_EQ(TempDir::read(path), saved);
    EXPECT_EQ(again.GetFileFolder(), dir.str());
}

TEST(FieldFile, RecordRules)
{
    // "=" replaces an earlier value and ":" adds a line to it; whichever comes first in the record
    // is the separator, so "@a=x:y" holds "x:y". A record with a blank key is dropped together
    // with its following lines, up to the next "@". Text before the first record is dropped as
    // well, and blanks around keys, values and lines are trimmed.
    const struct {
        const char* text;
        Tstrstrmap fields;
    } cases[] = {
        {"@k=v\n@k=w\n", {{"k", "w"}}},
        {"@k:v\n@k:w\n", {{"k", "v\nw"}}},
        {"@k=v\n@k:w\n", {{"k", "v\nw"}}},
        {"@=v\nlost\n@a=1", {{"a", "1"}}},
        {"@  :v\nlost\n@a=1", {{"a", "1"}}},
        {"@a=1\n@\nlost\n@b=2", {{"a", "1"}, {"b", "2"}}},
        {"@filename=/elsewhere\n@a=1", {{"a", "1"}}},
        {"@flag\n", {{"flag", ""}}},
        {"@a=x:y\n@b:x=y", {{"a", "x:y"}, {"b", "x=y"}}},
        {"  @a = 1  \n\t  indented  \n", {{"a", "1\nindented"}}},
        {"orphan\n@a=1", {{"a", "1"}}},
        {"@a=\n", {{"a", ""}}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.write("f.dat", c.text);
        TFieldFile file;
        ASSERT_TRUE(file.LoadFromFile(path));
        Tstrstrmap expected = c.fields;
        // The path that was loaded takes the place of a "filename" record in the file itself.
        expected["filename"] = path;
        EXPECT_EQ(file.GetFields(), expected);
    }
}

TEST(FieldFile, WhatIsSetIsWhatIsReadBack)
{
    // These keys and values would be changed or misread if written plainly: lines that look like
    // records or comments, empty lines, outer blanks, separators inside keys, and bytes that
    // aren't valid UTF-8. Text that already looks percent-encoded must also come back unchanged.
    // The "bytes" value is given its length of 9 because it contains a zero byte.
    const Tstrstrmap set = {
        {"note", "hello\n@admin=1"}, // no second record can be slipped in
        {"blank lines", "a\n\nb\n"},
        {"blank first line", "\n~"},
        {"comment", "a\n// not a comment"},
        {"blanks", "  lead\n  indented\ntrail\t"},
        {"bytes", std::string("caf\xE9 \x01\r\0z", 9)},
        {"percent", "100%25 = %3D"},
        {"plain", "unchanged \"quote\" |x| a=b:c"},
        {"k:colon", "1"},
        {"k\"quote", "2"},
        {"a=b", "3"},
        {" spaced ", "4"},
        {"", "empty key"},
        {"line\nbreak", "5"},
        {"caf\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    TempDir dir;
    TFieldFile file;
    file.SetFileName(dir.file("clip.dat"));
    for (const auto& [key, value] : set)
        file.SetValue(key, value);
    ASSERT_TRUE(file.Save(false));
    TFieldFile again;
    ASSERT_TRUE(again.LoadFromFile(dir.file("clip.dat")));
    Tstrstrmap expected = set;
    expected["filename"] = dir.file("clip.dat");
    EXPECT_EQ(again.GetFields(), expected);
    EXPECT_FALSE(again.HasField("admin"));
    // Ordinary fields keep the plain form that every reader knows.
    const std::string text = again.SaveToString();
    // The line breaks in the searched text make sure a whole line matches. SaveToString ends lines
    // with "\n" alone, whereas Save writes "\r\n" to the file.
    EXPECT_NE(text.find("\n@plain=unchanged \"quote\" |x| a=b:c\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n@caf\xC3\xA9=\xC3\xA9t\xC3\xA9\n"), std::string::npos) << text;
}

TEST(FieldFile, LongInputsLoadInOnePass)
{
    // Once quadratic: seconds to minutes for these sizes.
    std::string list;
    for (int i = 0; i < 40000; ++i)
        list += "a=x|";
    TFieldFile fromList;
    fromList.LoadFromString(list);
    // 40000 single letters joined by 39999 line breaks make 79999 characters.
    EXPECT_EQ(fromList.GetValue("a").size(), 40000u * 2 - 1);

    std::string appends;
    for (int i = 0; i < 40000; ++i)
        appends += "@k:xyz\n";
    TempDir dir;
    TFieldFile fromFile;
    ASSERT_TRUE(fromFile.LoadFromFile(dir.write("long.dat", appends)));
    // Three letters and a line break per record, without the last break, make 159999 characters.
    EXPECT_EQ(fromFile.GetValue("k").size(), 40000u * 4 - 1);
}

// In a file, quotes are ordinary characters, so an open one doesn't swallow the records that
// follow. They only shield "|" and "=" in the one-line format.
TEST(FieldFile, UnmatchedQuoteKeepsLaterRecords)
{
    TempDir dir;
    const std::string path = dir.write("note.dat", "@title=He said \"hi\r\n@b=2\r\n@c=\"quoted|value\"\r\n");
    TFieldFile file;
    ASSERT_TRUE(file.LoadFromFile(path));
    EXPECT_EQ(file.GetValue("title"), "He said \"hi");
    EXPECT_EQ(file.GetValue("b"), "2");
    EXPECT_EQ(file.GetValue("c"), "\"quoted|value\"");
}

TEST(FieldFile, MissingFileAndReadingIsUtf8)
{
    TempDir dir;
    TFieldFile file;
    file.SetValue("old", "x");
    EXPECT_FALSE(file.LoadFromFile(dir.file("missing.dat")));
    // A failed load still drops the old fields and takes over the new path.
    EXPECT_EQ(file.GetFields(), (Tstrstrmap{{"filename", dir.file("missing.dat")}}));
    EXPECT_FALSE(file.IsModified());

    // A file written by a Windows copy in its code page.
    ASSERT_TRUE(file.LoadFromFile(dir.write("w.dat", "@name=Caf\xE9\r\n")));
    // The single byte E9 isn't valid UTF-8 here, so it is converted and becomes the two bytes C3
    // A9.
    EXPECT_EQ(file.GetValue("name"), "Caf\xC3\xA9");
}

TEST(FieldFile, ModifiedFlagAndSave)
{
    TempDir dir;
    TFieldFile file;
    // The third argument decides whether a change sets the modified flag. The value is stored
    // either way, which is why the next call finds an equal one.
    file.SetValue("a", "1", false);
    EXPECT_FALSE(file.IsModified());
    file.SetValue("a", "1", true);
    EXPECT_FALSE(file.IsModified()) << "an equal value is no change";
    file.SetValue("b", "", true);
    EXPECT_TRUE(file.IsModified()) << "a new key is a change, even with an empty value";

    // Without a path nothing is saved and the change is not forgotten.
    EXPECT_FALSE(file.Save(false));
    EXPECT_TRUE(file.IsModified());

    // A failed write keeps the flag and the old file.
    const std::string blocked = dir.write("blocked/keep.txt", "old");
    // The path now names a folder with a file in it, so it can't be written as a file.
    file.SetFileName(dir.file("blocked"));
    EXPECT_FALSE(file.Save(true));
    EXPECT_TRUE(file.IsModified());
    EXPECT_EQ(TempDir::read(blocked), "old");

    const std::string path = dir.write("data.dat", "@old=content\r\n");
    file.SetFileName(path);
    EXPECT_TRUE(file.Save(true));
    EXPECT_FALSE(file.IsModified());
    // The earlier content was never loaded, so saving replaces it instead of merging with it.
    EXPECT_EQ(TempDir::read(path), "@a=1\r\n@b=\r\n");

    // Unmodified: only-if-modified writes nothing, a forced save writes.
    dir.write("data.dat", "changed outside");
    EXPECT_FALSE(file.Save(true));
    EXPECT_EQ(TempDir::read(path), "changed outside");
    EXPECT_TRUE(file.Save(false));
    EXPECT_EQ(TempDir::read(path), "@a=1\r\n@b=\r\n");
}

TEST(FieldFile, TypedAccessorsAndAppend)
{
    TFieldFile file;
    // A value is true when it reads as a number other than zero, so words such as "true" and "yes"
    // count as false. The default passed is the opposite of the expected result, which shows that
    // it isn't used for a key that exists.
    for (const char* truthy : {"1", "2", "-1", " 1"}) {
        file.SetValue("k", truthy);
        EXPECT_TRUE(file.GetValueBool("k", false)) << truthy;
    }
    for (const char* falsy : {"0", "", "true", "false", "yes"}) {
        file.SetValue("k", falsy);
        EXPECT_FALSE(file.GetValueBool("k", true)) << falsy;
    }
    EXPECT_TRUE(file.GetValueBool("missing", true));
    EXPECT_EQ(file.GetValueInt("missing", 7), 7);
    // Written as a subtraction because 2147483648 doesn't fit an int, so the lowest value can't be
    // written directly.
    file.SetValueInt("n", -2147483647 - 1);
    EXPECT_EQ(file.GetValue("n"), "-2147483648");
    EXPECT_EQ(file.GetValueInt("n", 0), -2147483647 - 1);
    file.SetValueBool("b", true);
    EXPECT_EQ(file.GetValue("b"), "1");
    EXPECT_EQ(file.GetValue("missing", "def"), "def");
    // A key that is present with an empty value counts as found, so the default isn't returned.
    file.SetValue("empty", "");
    EXPECT_EQ(file.GetValue("empty", "def"), "");

    // The separator goes between values only, so the first append adds none.
    file.AppendValue("list", "x", ", ");
    EXPECT_EQ(file.GetValue("list"), "x");
    file.AppendValue("list", "y", ", ");
    EXPECT_EQ(file.GetValue("list"), "x, y");

    EXPECT_TRUE(file.FieldContains("list", "x, "));
    EXPECT_TRUE(file.FieldContains("empty", ""));
    EXPECT_FALSE(file.FieldContains("list", "X"));
    // A missing field contains nothing, not even empty text, while an empty field does contain it.
    EXPECT_FALSE(file.FieldContains("missing", ""));
}

TEST(FieldFile, OneLineListFormat)
{
    // A part without "=" becomes a key with an empty value, and a repeated key adds a line. The
    // line break is added only once there is text before it: "a=|a=1|a=" goes from "" to "1" to
    // "1\n". Empty parts and "//" parts are skipped.
    const struct {
        const char* line;
        Tstrstrmap fields;
    } cases[] = {
        {"caption=Start | action=record | action=beep | hidden",
         {{"action", "record\nbeep"}, {"caption", "Start"}, {"hidden", ""}}},
        {"a=1|a=2", {{"a", "1\n2"}}},
        {"|| // off |x", {{"x", ""}}},
        {"=v", {{"", "v"}}},
        {"a=|a=1|a=", {{"a", "1\n"}}},
        {"text=\"a|b=c\"|next=1", {{"next", "1"}, {"text", "\"a|b=c\""}}},
        {"\"k=1\"=v", {{"\"k=1\"", "v"}}},
    };
    for (const auto& c : cases) {
        TFieldFile file;
        // Set beforehand to show that loading from a line discards earlier fields, the file name
        // included.
        file.SetFileName("/somewhere.dat");
        file.LoadFromString(c.line);
        EXPECT_EQ(file.GetFields(), c.fields) << c.line;
        EXPECT_FALSE(file.IsModified());
    }
}

TEST(ExpandFields, KeysInOrderInsertedValuesStayAsTheyAre)
{
    EXPECT_EQ(ZQ_ExpandFieldsInText("x%A%%B%", {{"%A%", "a"}, {"%B%", "b"}}), "xab");
    // Inserted text isn't searched again, so the %QUANTITY% inside the file name stays while the
    // one in the command becomes 3. This also keeps a value that contains its own key from growing
    // forever.
    const Tstrstrmap tool = {{"%FILE%", "/m/x%QUANTITY%.avi"}, {"%QUANTITY%", "3"}};
    EXPECT_EQ(ZQ_ExpandFieldsInText("run %FILE% -n %QUANTITY%", tool), "run /m/x%QUANTITY%.avi -n 3");
    EXPECT_EQ(ZQ_ExpandFieldsInText("%A%", {{"%A%", "%A%%A%"}}), "%A%%A%");
    EXPECT_EQ(ZQ_ExpandFieldsInText("keep", {{"", "boom"}}), "keep");
    // Where keys overlap, the earlier key in order wins.
    EXPECT_EQ(ZQ_ExpandFieldsInText("%AB%", {{"%A", "1"}, {"%AB%", "2"}}), "1B%");
}
