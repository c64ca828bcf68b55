#include "foundation/qt/TZQtlog_Memo.h"

#include "tests/support/TempDir.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <memory>

using orvanta::test::TempDir;

namespace {

QStringList viewLines(const QPlainTextEdit& view)
{
    return view.toPlainText().split('\n');
}

TEST(OperationsLogView, MirrorsReadAndWrittenLinesIntoBothViews)
{
    TempDir tmp;
    const std::string path = tmp.write("log.txt", "first\r\ncaf\xe9\r\n");
    QPlainTextEdit memo;
    auto rich = std::make_unique<QPlainTextEdit>();
    rich->setPlainText("stale");
    {
        TZQtlog_Memo log;
        log.MemoView = &memo;
        log.RichEditView = rich.get();
        ASSERT_TRUE(log.Open(path, true));
        EXPECT_EQ(viewLines(memo), (QStringList{"first", QString::fromUtf8("caf\xc3\xa9")}));
        EXPECT_EQ(viewLines(*rich), viewLines(memo));
        EXPECT_TRUE(rich->updatesEnabled());

        rich.reset();
        log.WriteLine("<b>second</b>");
        EXPECT_EQ(viewLines(memo).last(), "<b>second</b>");

        EXPECT_TRUE(log.ClearLog());
        EXPECT_TRUE(memo.toPlainText().isEmpty());
        log.WriteLine("third");
        log.Shutdown();
        // The end marker is written after the views are let go.
        EXPECT_EQ(viewLines(memo), QStringList{"third"});
    }
    EXPECT_EQ(TempDir::read(path).substr(0, 7), "third\r\n");
}

} // namespace
