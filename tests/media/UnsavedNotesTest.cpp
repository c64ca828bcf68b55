#include "media/viewer/ZqUnsavedNotes.h"

#include <gtest/gtest.h>

namespace {

// Kept texts are tried again, all but the viewed one, until each is saved;
// the operator's line names the one file or counts several.
TEST(UnsavedNotes, KeptUntilSavedAndSummedUpForTheOperator)
{
    ZqUnsavedNotes notes;
    EXPECT_EQ(notes.summary(), "");
    notes.keep("/m/a.jpg.txt", "first", "No space left on device");
    EXPECT_EQ(notes.summary(), "the notes could not be saved to /m/a.jpg.txt (No space left on device); they are "
                               "kept until they can be saved");
    notes.keep("/m/a.jpg.txt", "first, longer", "No space left on device");
    notes.keep("/m/b.jpg.txt", "second", "No space left on device");
    EXPECT_EQ(notes.summary(), "the notes of 2 files could not be saved (No space left on device); they are kept "
                               "until they can be saved");

    std::vector<std::string> tried;
    bool room = false;
    const auto save = [&](const std::string& file, const std::string& text, std::string& why) {
        tried.push_back(file + "=" + text);
        why = "Input/output error";
        return room;
    };
    EXPECT_TRUE(notes.retry(save, "/m/b.jpg.txt").empty());
    EXPECT_EQ(tried, std::vector<std::string>{"/m/a.jpg.txt=first, longer"});
    ASSERT_NE(notes.find("/m/a.jpg.txt"), nullptr);
    EXPECT_EQ(notes.find("/m/a.jpg.txt")->why, "Input/output error");

    room = true;
    EXPECT_EQ(notes.retry(save, "/m/b.jpg.txt"), std::vector<std::string>{"/m/a.jpg.txt"});
    EXPECT_EQ(notes.find("/m/a.jpg.txt"), nullptr);
    EXPECT_FALSE(notes.empty());
    notes.forget("/m/b.jpg.txt");
    EXPECT_TRUE(notes.empty());
}

} // namespace
