/*
 * Checks the message shown when files or folders could not be opened. The paths are split by
 * whether they exist as the expected kind: the missing ones come first, and the rest follow under
 * the reason that no program is registered. The tests compare whole texts, as the wording changes
 * between singular and plural with the size of each group.
 */
#include "platform/ZqDesktopOpenFailure.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using orvanta::test::TempDir;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string Text(const QStringList& paths, bool folders)
{
    return ZqDesktopOpenFailureText(paths, folders).toStdString();
}

// Several paths of one run: grouped by reason, each named once, the list cut
// short when it grows long.
TEST(DesktopOpenFailure, GroupsThePathsByReason)
{
    TempDir dir;
    // Only a and b are created below; gone stays a path without anything behind it.
    const QString a = Q(dir.file("a")), b = Q(dir.file("b")), gone = Q(dir.file("gone"));
    std::filesystem::create_directories(a.toStdString());
    std::filesystem::create_directories(b.toStdString());
    const QString file = Q(dir.write("notes.txt", "x"));

    // Five paths go in and four come out: the second a is dropped, and each group keeps the order
    // of the input.
    EXPECT_EQ(Text({a, gone, b, a, gone + "2"}, true),
              ("These folders could not be opened because they do not exist:\n\n" + gone + "\n" + gone + "2" +
               "\n\nThe folders could not be opened: this desktop has no file manager registered for "
               "folders.\n\nYou can open them yourself, they are:\n\n" +
               a + "\n" + b)
                  .toStdString());
    // A file where a folder was expected is no folder.
    EXPECT_TRUE(ZqDesktopOpenFailureText({file}, true)
                    .startsWith("The folder could not be opened because it does not exist:"));
    EXPECT_EQ(Text({file, gone}, false),
              ("The file could not be opened because it does not exist:\n\n" + gone +
               "\n\nThe file could not be opened: this desktop has no program registered for files of this "
               "kind.\n\nYou can open it yourself, it is:\n\n" +
               file)
                  .toStdString());

    QStringList many;
    for (int i = 0; i < 13; ++i)
        many << gone + QString::number(i);
    // Of the 13 paths, gone0 to gone9 are listed, and gone10 to gone12 are only counted as the 3
    // more.
    const QString text = ZqDesktopOpenFailureText(many, false);
    EXPECT_TRUE(text.contains(gone + "9\n... and 3 more"));
    EXPECT_FALSE(text.contains(gone + "10"));
    EXPECT_TRUE(ZqDesktopOpenFailureText({}, true).isEmpty());
}

} // namespace
