#include "foundation/qt/ZqPathText.h"

#include <gtest/gtest.h>

namespace {

TEST(PathText, EveryByteNameSurvivesTheRoundTrip)
{
    const std::string names[] = {
        "/media/plain.jpg",
        "/media/caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xA5.avi", // valid UTF-8 up to four bytes
        "/media/caf\xE9.jpg",                                   // Latin-1
        "/media/cut\xE6\x97",                                   // a sequence cut at the end
        "/media/\xC0\xAF overlong",                             // an overlong slash
        "/media/\xED\xA0\x80 surrogate",                        // an encoded surrogate
        "/media/\xF5\x80\x80\x80 past Unicode",
        "/media/\x80\xFF\xFE",
        "",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const QString text = ZqPathToQString(name);
        EXPECT_EQ(ZqPathFromQString(text), name);
        if (!name.empty()) {
            const QUrl url = ZqPathToFileUrl(name);
            EXPECT_TRUE(url.isLocalFile());
            EXPECT_EQ(ZqPathFromFileUrl(url), name);
            EXPECT_EQ(ZqPathFromFileUrl(QUrl(url.toString())), name) << "through the text of a drag";
        }
    }
}

TEST(PathText, ValidUtf8IsPlainTextAndStrayBytesStayApart)
{
    const std::string valid = "/media/caf\xC3\xA9 \xF0\x9F\x8E\xA5.avi";
    EXPECT_EQ(ZqPathToQString(valid), QString::fromStdString(valid));
    EXPECT_EQ(ZqPathFromQString(QString::fromStdString(valid)), valid);
    // The stray byte is not the replacement character, so two names that a
    // lossy conversion would merge stay two names.
    const QString stray = ZqPathToQString("a\xE9");
    const QString replacement = ZqPathToQString("a\xEF\xBF\xBD");
    EXPECT_NE(stray, replacement);
    EXPECT_EQ(stray.size(), 2);
    EXPECT_EQ(ZqPathToFileUrl(valid), QUrl::fromLocalFile(QString::fromStdString(valid)));
    EXPECT_EQ(ZqPathFromFileUrl(QUrl("https://example.org/a.jpg")), "");
}

} // namespace
